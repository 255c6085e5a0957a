// CD ("Redbook") audio: the list of CD devices found at start-up, at most
// one open device, and the text of the last error. Devices implement
// RedBookDevice; when a track has played to its end, the script function
// RedBookCallback is called with "PlayFinished".
#pragma once

#include "platform/types.h"

class RedBookDevice
{
public:
   RedBookDevice() = default;
   virtual ~RedBookDevice();

   virtual bool open() = 0;
   virtual bool close() = 0;
   virtual bool play(U32 track) = 0;
   virtual bool stop() = 0;
   virtual bool getTrackCount(U32* count) = 0;
   virtual bool getVolume(F32* volume) = 0;
   virtual bool setVolume(F32 volume) = 0;

   // Takes a copy of the name.
   void setDeviceName(const char* name);

   bool mAcquired = false;
   char* mDeviceName = nullptr;

   RedBookDevice(const RedBookDevice&) = delete;
   RedBookDevice& operator=(const RedBookDevice&) = delete;
};

namespace RedBook
{
   enum
   {
      PlayFinished = 0,
      MaxErrorLength = 1023,
   };

   void startUp();
   void shutDown();

   void installDevice(RedBookDevice* device);
   U32 getDeviceCount();
   const char* getDeviceName(U32 index);
   RedBookDevice* getCurrentDevice();

   bool openDevice(RedBookDevice* device);
   bool openByName(const char* name);
   bool close();
   bool play(U32 track);
   bool stop();
   bool getTrackCount(U32* count);
   bool getVolume(F32* volume);
   bool setVolume(F32 volume);

   void setLastError(const char* text);
   const char* getLastError();

   void handleCallback(U32 kind);
}

// Platform part: installs a device for every CD drive found (none on this
// platform), and turns a device's end-of-play notice into the callback.
void installRedBookDevices();
void handleRedBookNotify(U32 flags, RedBookDevice* device);
