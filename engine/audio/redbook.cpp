/*
 * Keeps the list of CD devices and forwards playback calls to the one that is current. Devices
 * enter through installDevice and belong to the list until shutDown deletes them; openDevice makes
 * one current, and close clears it again. Without a current device the playback calls fail through
 * noDevice, which records the reason for getLastError. The script functions at the end are thin
 * wrappers that turn string arguments into numbers and failures into plain return values.
 */
#include "audio/redbook.h"

#include "console/console.h"
#include "core/tVector.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdlib>
#include <cstring>

namespace
{
   Vector<RedBookDevice*> gDevices;
   RedBookDevice* gCurrent = nullptr;
   // One byte more than the longest message, for the terminator.
   char gLastError[RedBook::MaxErrorLength + 1] = "";

   // Returns false so that the forwarding functions can use it as the other branch of their
   // conditional.
   bool noDevice()
   {
      RedBook::setLastError("No device is currently open");
      return false;
   }
}

RedBookDevice::~RedBookDevice()
{
   if (mDeviceName)
      V_FREE(mDeviceName);
}

void RedBookDevice::setDeviceName(const char* name)
{
   if (mDeviceName)
      V_FREE(mDeviceName);
   mDeviceName = nullptr;
   if (!name)
      return;
   size_t len = strLength(name);
   // The extra byte takes the terminator, which the memcpy copies along with the text.
   mDeviceName = static_cast<char*>(V_ALLOC(U32(len + 1)));
   std::memcpy(mDeviceName, name, len + 1);
}

void RedBook::startUp()
{
   // The platform's CD drives join the list as the program starts.
   installRedBookDevices();
}

void RedBook::shutDown()
{
   // The current device is closed while its object still exists; gCurrent points into the list
   // deleted next.
   if (gCurrent)
      RedBook::close();
   for (U32 i = 0; i < gDevices.size(); i++)
      delete gDevices[i];
   gDevices.clear();
   gCurrent = nullptr;
}

// Takes ownership: shutDown deletes the device, so it must come from new and must not be deleted
// elsewhere. Null is ignored.
void RedBook::installDevice(RedBookDevice* device)
{
   if (device)
      gDevices.push_back(device);
}

U32 RedBook::getDeviceCount()
{
   return gDevices.size();
}

const char* RedBook::getDeviceName(U32 index)
{
   if (index >= gDevices.size())
   {
      setLastError("Invalid device index");
      return "";
   }
   return gDevices[index]->mDeviceName ? gDevices[index]->mDeviceName : "";
}

RedBookDevice* RedBook::getCurrentDevice()
{
   return gCurrent;
}

bool RedBook::openDevice(RedBookDevice* device)
{
   if (!device)
   {
      setLastError("Invalid device passed");
      return false;
   }
   // Keeps at most one device open: the previous one is closed before the new one takes its place,
   // even if both are the same.
   if (gCurrent)
      RedBook::close();
   gCurrent = device;
   return device->open();
}

bool RedBook::openByName(const char* name)
{
   if (!name)
   {
      setLastError("Invalid device name");
      return false;
   }
   // Case is ignored, the first match wins, and devices without a name are passed over.
   for (U32 i = 0; i < gDevices.size(); i++)
      if (gDevices[i]->mDeviceName && strCompareNoCase(gDevices[i]->mDeviceName, name) == 0)
         return openDevice(gDevices[i]);
   setLastError("Failed to find device");
   return false;
}

bool RedBook::close()
{
   if (!gCurrent)
      return noDevice();
   bool result = gCurrent->close();
   gCurrent = nullptr;
   return result;
}

bool RedBook::play(U32 track)
{
   return gCurrent ? gCurrent->play(track) : noDevice();
}

bool RedBook::stop()
{
   return gCurrent ? gCurrent->stop() : noDevice();
}

bool RedBook::getTrackCount(U32* count)
{
   return gCurrent ? gCurrent->getTrackCount(count) : noDevice();
}

bool RedBook::getVolume(F32* volume)
{
   return gCurrent ? gCurrent->getVolume(volume) : noDevice();
}

bool RedBook::setVolume(F32 volume)
{
   // A negative volume means silence (devices take 0..1).
   if (!(volume > 0.0f))
      volume = 0.0f;
   // The negated comparison above also turns NaN into 0, which a plain "volume < 0" would let
   // through. Values over 1 are passed on unchanged.
   return gCurrent ? gCurrent->setVolume(volume) : noDevice();
}

void RedBook::setLastError(const char* text)
{
   // Text that is too long is replaced as a whole, not cut: 1023 characters still fit, 1024 do
   // not.
   if (!text || strLength(text) > MaxErrorLength)
      text = "Invalid error string passed";
   strCopyN(gLastError, text, MaxErrorLength);
   gLastError[MaxErrorLength] = 0;
}

const char* RedBook::getLastError()
{
   return gLastError;
}

void RedBook::handleCallback(U32 kind)
{
   // Other kinds are ignored. The 2 counts the function name and its one argument.
   if (kind == PlayFinished)
      Con::executeArgs(2, "RedBookCallback", "PlayFinished");
}

// ---------------------------------------------------------------------------
// script functions

ConsoleFunctionGroupBegin(Redbook, "Control functions for Redbook audio (ie, CD audio).");

ConsoleFunction(redbookOpen, bool, 1, 2, "(string device=NULL)")
{
   // argc includes the function's own name, so 1 means no device was given and the first in the
   // list is tried. With an empty list the error left behind is "Failed to find device", as
   // openByName overwrites the one about the index.
   if (argc == 1)
      return RedBook::openByName(RedBook::getDeviceName(0));
   return RedBook::openByName(argv[1]);
}

ConsoleFunction(redbookClose, bool, 1, 1, "Close the current Redbook device.")
{
   return RedBook::close();
}

ConsoleFunction(redbookPlay, bool, 2, 2, "(int track) Play the selected track.")
{
   return RedBook::play(U32(strToWhole(argv[1])));
}

ConsoleFunction(redbookStop, bool, 1, 1, "Stop playing.")
{
   return RedBook::stop();
}

ConsoleFunction(redbookGetTrackCount, S32, 1, 1, "Return the number of tracks.")
{
   U32 count = 0;
   // A failure also yields 0, so a script cannot tell it from a count of zero by the result alone.
   if (!RedBook::getTrackCount(&count))
      return 0;
   return S32(count);
}

ConsoleFunction(redbookGetVolume, F32, 1, 1, "Get the volume.")
{
   F32 volume = 0.0f;
   if (!RedBook::getVolume(&volume))
      return 0.0f;
   return volume;
}

ConsoleFunction(redbookSetVolume, bool, 2, 2, "(float volume) Set playback volume.")
{
   return RedBook::setVolume(F32(std::atof(argv[1])));
}

ConsoleFunction(redbookGetDeviceCount, S32, 1, 1, "get the number of redbook devices.")
{
   return S32(RedBook::getDeviceCount());
}

ConsoleFunction(redbookGetDeviceName, const char*, 2, 2, "(int index) Get name of specified Redbook device.")
{
   // A negative index wraps to a huge unsigned one, which the range check in getDeviceName turns
   // away.
   return RedBook::getDeviceName(U32(strToWhole(argv[1])));
}

ConsoleFunction(redbookGetLastError, const char*, 1, 1, "Get a string explaining the last redbook error.")
{
   return RedBook::getLastError();
}

ConsoleFunctionGroupEnd(Redbook);
