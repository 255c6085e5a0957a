// The input manager and its devices on SDL's keyboard, mouse, joystick and
// game-controller interfaces (see linuxInputManager.h), the direct-input
// switch and its script functions.
#include "platformLinux/linuxInputManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "platformLinux/linuxKeys.h"
#include "platformLinux/linuxSdl.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace
{
   // Created by startUp and deleted by shutDown, or by startUp itself when enabling fails. Null
   // means there is no manager, so each use outside those two tests it first.
   DInputManager* gManager = nullptr;
   // The switch over all device activity: the activate functions acquire nothing and process()
   // reads nothing while it is false.
   bool gDirectInputLive = false;
   // Which devices were active when direct input was last switched off. They start true so that
   // the first activation takes each device whose preference is on.
   bool gKeyboardWasActive = true;
   bool gMouseWasActive = true;
   bool gJoystickWasActive = true;

   // The devices' view of the keyboard: key states by scan code (cleared
   // once per run) and the modifier bits.
   U8 gKeyStates[256];
   // Kept across a rebuild of the device list, so the next keyboard sync still compares with the
   // last state the engine was told.
   bool gKeyStatesCleared = false;
   U8 gModifierBits = 0;

   // The user's preferences, bound to console variables by startUp and also written by the enable
   // and disable script functions. They permit a device to be acquired but do not show that it is.
   bool gKeyboardEnabled = true;
   bool gMouseEnabled = false;
   bool gJoystickEnabled = false;
   bool gPreferencesBound = false;

   // Together these two mark an object without a range. buildEvent passes the value of such an
   // axis on unscaled.
   const S32 NoRangeMinimum = S32(0x80000000u);
   const S32 NoRangeMaximum = 0x7FFFFFFF;
   // Its low 16 bits are all set, which no real angle up to 31500 has. povDirection tests just
   // those bits.
   const U32 PovCentred = 0xFFFFFFFFu;

   // SDL delivers keyboard and mouse events through its video subsystem, so acquire() refuses
   // those two devices without it.
   bool videoRunning()
   {
      return LinuxSDL::wasInit(SDL_INIT_VIDEO);
   }

   // Turns SDL's hat bits into an angle in hundredths of a degree, clockwise from up. A centred
   // hat, or a combination not listed, gives PovCentred.
   U32 povOfHat(U8 hat)
   {
      switch (hat)
      {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return PovCentred;
      }
   }

   // 0 up, 1 right, 2 down, 3 left, 5 none.
   U32 povDirection(U32 value)
   {
      if ((value & 0xFFFF) == 0xFFFF)
         return 5;
      // Diagonals go to the next direction clockwise. For 4500, 36000 / 9000 is 4, plus 1 is 5,
      // and modulo 4 gives 1, right. For 31500, 63000 / 9000 is 7, plus 1 is 8, giving 0, up.
      return ((value + 31500) / 9000 + 1) % 4;
   }

   // The direction must be 0 to 3, so callers filter out 5 first. Hat 0 uses the first set of
   // codes and any higher hat the second, which has to be laid out in the same order for the added
   // distance to hold.
   U16 povCode(U32 direction, U16 hat)
   {
      static const U16 codes[4] = {SI_UPOV, SI_RPOV, SI_DPOV, SI_LPOV};
      return U16(codes[direction] + (hat > 0 ? SI_UPOV2 - SI_UPOV : 0));
   }

   // Events are dropped while there is no game to queue them.
   void postEvent(InputEventData& event)
   {
      if (gGame)
         gGame->queueEvent(&event.header);
   }

   // A result of 0 tells buildEvent that the key is an ordinary one.
   U8 modifierBitOfKey(U16 code)
   {
      switch (code)
      {
      case KEY_LCONTROL: return SI_LCTRL;
      case KEY_RCONTROL: return SI_RCTRL;
      case KEY_LALT: return SI_LALT;
      case KEY_RALT: return SI_RALT;
      case KEY_LSHIFT: return SI_LSHIFT;
      case KEY_RSHIFT: return SI_RSHIFT;
      default: return 0;
      }
   }

}

// ---------------------------------------------------------------------------
// Devices

DInputDevice::DInputDevice(DeviceType type, U8 instance, S32 sdlJoystickIndex)
   : mSdlJoystickIndex(sdlJoystickIndex), mDeviceType(type), mInstance(instance)
{
   const char* base = type == KeyboardType ? "keyboard"
                      : type == MouseType  ? "mouse"
                      : type == JoystickType ? "joystick"
                                             : "unknown";
   strFormat(mName, sizeof(mName), "%s%d", base, S32(instance));
}

DInputDevice::~DInputDevice()
{
   // Must come before the lock is destroyed: it takes the event watch off, and the watch locks
   // mBufferLock on each call.
   destroy();
   if (mBufferLock)
      Mutex::destroy(mBufferLock);
}

// Builds the object list and decides where each object's data lies in a state buffer. On failure
// the joystick may already be open; the destructor closes it when addDevice deletes the device.
bool DInputDevice::create()
{
   mObjects.clear();
   U32 offset = 0;
   auto addObject = [&](ObjectType type, U16 kind, U16 code, S32 minimum, S32 maximum, S32 source) {
      ObjectInfo info;
      info.type = type;
      info.controlKind = kind;
      info.controlCode = code;
      info.minimum = minimum;
      info.maximum = maximum;
      info.source = source;
      if (type == ButtonObject || type == KeyObject)
         info.offset = offset++;
      else
      {
         // Axes and hats take four bytes on a four-byte boundary, buttons and keys one byte. After
         // five buttons, offset 5 is rounded up to 8 and the next object starts at 12.
         offset = (offset + 3) & ~3u;
         info.offset = offset;
         offset += 4;
      }
      mObjects.push_back(info);
   };

   switch (mDeviceType)
   {
   case KeyboardType:
      // One key object per scan code with a key; its data is at its scan code.
      for (U32 scan = 1; scan < 256; scan++)
      {
         U16 code = LinuxKeys::keyCodeOfScan(scan);
         S32 sdl = LinuxKeys::sdlScancodeOfScan(scan);
         // Scan codes without a key code or without an SDL counterpart get no object, so events
         // for them find no match and are dropped.
         if (!code || sdl < 0)
            continue;
         // Filled in directly instead of through addObject, because the offset has to be the scan
         // code: buildEvent and syncKeyboard use it as the index into gKeyStates.
         ObjectInfo info = {KeyObject, SI_KEY, code, NoRangeMinimum, NoRangeMaximum, scan, sdl};
         mObjects.push_back(info);
         mButtonCount++;
      }
      offset = 256;
      mPolled = false;
      break;
   case MouseType:
      // The sources 0, 1 and 2, and 0 to 4 for the buttons, are the numbers bufferWatch looks up.
      // Change them in both places together.
      addObject(AxisObject, SI_XAXIS, 0, NoRangeMinimum, NoRangeMaximum, 0);
      addObject(AxisObject, SI_YAXIS, 0, NoRangeMinimum, NoRangeMaximum, 1);
      addObject(AxisObject, SI_ZAXIS, 0, NoRangeMinimum, NoRangeMaximum, 2);
      for (U32 i = 0; i < 5; i++)
         addObject(ButtonObject, SI_BUTTON, U16(KEY_BUTTON0 + i), NoRangeMinimum, NoRangeMaximum, S32(i));
      mAxisCount = 3;
      mButtonCount = 5;
      mPolled = false;
      break;
   case JoystickType:
   {
      mJoystick = SDL_JoystickOpen(mSdlJoystickIndex);
      if (!mJoystick)
      {
         Con::print("  CreateDevice failed for the %s input device!", mName);
         return false;
      }
      S32 axes = SDL_JoystickNumAxes(mJoystick);
      S32 hats = SDL_JoystickNumHats(mJoystick);
      S32 buttons = SDL_JoystickNumButtons(mJoystick);
      if (axes < 0 || hats < 0 || buttons < 0)
      {
         Con::error("  Failed to get the capabilities of the %s input device.", mName);
         return false;
      }
      static const U16 axisKinds[6] = {SI_XAXIS, SI_YAXIS, SI_ZAXIS, SI_RXAXIS, SI_RYAXIS, SI_RZAXIS};
      for (S32 i = 0; i < axes; i++)
      {
         // The first six axes have kinds of their own and the rest become sliders numbered from 0,
         // so axis 7 is slider 1.
         U16 kind = i < 6 ? axisKinds[i] : U16(SI_SLIDER);
         U16 code = i < 6 ? 0 : U16(i - 6);
         // This is the full range of SDL's axis values; buildEvent uses it to scale them to -1 to
         // 1.
         addObject(AxisObject, kind, code, -32768, 32767, i);
      }
      for (S32 i = 0; i < hats; i++)
         addObject(PovObject, SI_POV, U16(i), NoRangeMinimum, NoRangeMaximum, i);
      for (S32 i = 0; i < buttons; i++)
         addObject(ButtonObject, SI_BUTTON, U16(KEY_BUTTON0 + i), NoRangeMinimum, NoRangeMaximum, i);
      mAxisCount = U32(axes);
      mPovCount = U32(hats);
      mButtonCount = U32(buttons);
      mPolled = true;
      break;
   }
   default:
      break;
   }
   // Rounded up to whole four-byte units. Two axes, one hat and ten buttons take 8 + 4 + 10 = 22
   // bytes, so the size is 24.
   mDataSize = (offset + 3) & ~3u;
   if (mPolled)
   {
      // Two buffers, so that processPolled can compare the new state with the previous one.
      // Buffered devices need neither.
      mState[0].setSize(mDataSize);
      mState[1].setSize(mDataSize);
   }
   // -1 means that no earlier state has been read.
   mLastState = -1;
   mCreated = true;
   Con::print("   %s input device created.", mName);
   return true;
}

void DInputDevice::destroy()
{
   // Let go first, while mCreated is still true; unacquire() does nothing once it is false.
   unacquire();
   if (mJoystick)
   {
      SDL_JoystickClose(mJoystick);
      mJoystick = nullptr;
   }
   mObjects.clear();
   mState[0].clear();
   mState[1].clear();
   mCreated = false;
}

bool DInputDevice::acquire()
{
   if (!mCreated)
      return false;
   // Returning early keeps a second call from adding the event watch twice and from throwing away
   // buffered input.
   if (mAcquired)
      return true;
   const char* reason = nullptr;
   // A joystick must be open and still plugged in, whereas keyboard and mouse depend on SDL's
   // video subsystem.
   if (mDeviceType == JoystickType)
   {
      if (!mJoystick || !SDL_JoystickGetAttached(mJoystick))
         reason = "Not initialized";
   }
   else if (!videoRunning())
      reason = "Not initialized";
   if (reason)
   {
      Con::warn("%s input device NOT acquired: %s", mName, reason);
      return false;
   }
   if (!mPolled)
   {
      // Made on the first acquire and then kept until the destructor, so it exists before the
      // watch can be called.
      if (!mBufferLock)
         mBufferLock = Mutex::create();
      MutexLocker lock(mBufferLock);
      // Items left from an earlier acquisition must not be replayed as new input.
      mBuffer.clear();
      mBufferOverflowed = false;
      SDL_AddEventWatch(bufferWatch, this);
   }
   Con::print("%s input device acquired.", mName);
   mAcquired = true;
   // Whatever changed while the device was not held is unknown, so a polled device starts without
   // a previous state and a buffered one asks for a sync.
   mLastState = -1;
   if (!mPolled)
      mNeedSync = true;
   return true;
}

// Returns whether the device was held. The recorded key states are left alone, so after the next
// acquire the sync sends breaks for keys released in the meantime.
bool DInputDevice::unacquire()
{
   if (!mCreated || !mAcquired)
      return false;
   // Once the watch is removed SDL no longer calls bufferWatch with this device, which matters
   // before the device is deleted.
   if (!mPolled)
      SDL_DelEventWatch(bufferWatch, this);
   Con::print("%s input device unacquired.", mName);
   mAcquired = false;
   return true;
}

// Finds an object by its type and SDL number and returns its index in mObjects, or -1, which
// bufferItem ignores. The type is needed because axis 0 and button 0 share a source number.
S32 DInputDevice::objectOfSource(ObjectType type, S32 source) const
{
   for (U32 i = 0; i < mObjects.size(); i++)
      if (mObjects[i].type == type && mObjects[i].source == source)
         return S32(i);
   return -1;
}

// The caller must hold mBufferLock. When the buffer is full the new item is lost and only the flag
// records it; processBuffered then asks for a sync.
void DInputDevice::bufferItem(S32 object, U32 data)
{
   if (object < 0)
      return;
   if (mBuffer.size() >= BufferSize)
   {
      mBufferOverflowed = true;
      return;
   }
   mBuffer.push_back(BufferedItem{object, data});
}

// Called by SDL as events arrive, possibly on another thread than the one that runs process(), so
// it only stores items under the lock and leaves the events to processBuffered. SDL ignores the
// result of a watch.
int DInputDevice::bufferWatch(void* context, SDL_Event* event)
{
   DInputDevice* device = static_cast<DInputDevice*>(context);
   MutexLocker lock(device->mBufferLock);
   if (device->mDeviceType == KeyboardType)
   {
      // Automatic repeats are left out, so an item stands for a real press or release. Bit 0x80
      // means down, the bit buildEvent tests.
      if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && !event->key.repeat)
         device->bufferItem(device->objectOfSource(KeyObject, event->key.keysym.scancode),
                            event->type == SDL_KEYDOWN ? 0x80 : 0);
      return 0;
   }
   switch (event->type)
   {
   case SDL_MOUSEMOTION:
      // A motion event may concern one axis only, and an axis that did not move gets no item.
      // Negative motion survives the trip through U32 because buildEvent casts it back to S32.
      if (event->motion.xrel)
         device->bufferItem(device->objectOfSource(AxisObject, 0), U32(event->motion.xrel));
      if (event->motion.yrel)
         device->bufferItem(device->objectOfSource(AxisObject, 1), U32(event->motion.yrel));
      break;
   case SDL_MOUSEWHEEL:
   {
      S32 notches = event->wheel.y;
      // With a flipped wheel SDL reports the opposite sign, so it is turned back here.
      if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
         notches = -notches;
      // Each notch counts as 120, so two notches down are stored as -240.
      if (notches)
         device->bufferItem(device->objectOfSource(AxisObject, 2), U32(notches * 120));
      break;
   }
   case SDL_MOUSEBUTTONDOWN:
   case SDL_MOUSEBUTTONUP:
   {
      S32 button = -1;
      // SDL numbers the middle button before the right one, while here right is 1 and middle is 2,
      // so the numbers are mapped one by one. Other buttons stay at -1 and are skipped.
      switch (event->button.button)
      {
      case SDL_BUTTON_LEFT: button = 0; break;
      case SDL_BUTTON_RIGHT: button = 1; break;
      case SDL_BUTTON_MIDDLE: button = 2; break;
      case SDL_BUTTON_X1: button = 3; break;
      case SDL_BUTTON_X2: button = 4; break;
      default: break;
      }
      if (button >= 0)
         device->bufferItem(device->objectOfSource(ButtonObject, button),
                            event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
      break;
   }
   default:
      break;
   }
   return 0;
}

// Writes each object's present value at the offset create() gave it. The buffer must hold
// mDataSize bytes, and the device must be an open joystick.
void DInputDevice::readState(U8* buffer)
{
   std::memset(buffer, 0, mDataSize);
   for (const ObjectInfo& object : mObjects)
   {
      switch (object.type)
      {
      case AxisObject:
      {
         S32 value = SDL_JoystickGetAxis(mJoystick, object.source);
         std::memcpy(buffer + object.offset, &value, 4);
         break;
      }
      case PovObject:
      {
         U32 value = povOfHat(SDL_JoystickGetHat(mJoystick, object.source));
         std::memcpy(buffer + object.offset, &value, 4);
         break;
      }
      default:
         buffer[object.offset] = SDL_JoystickGetButton(mJoystick, object.source) ? 0x80 : 0;
         break;
      }
   }
}

bool DInputDevice::process()
{
   return mPolled ? processPolled() : processBuffered();
}

// Reads the whole joystick state, compares it with the previous one and builds events from the
// differences. It returns false when there was no state to read.
bool DInputDevice::processPolled()
{
   if (!mAcquired)
   {
      Con::error("DInputDevice::processPolled -- GetDeviceState called when %s input device is not acquired!",
                 mName);
      return false;
   }
   // Refreshes SDL's joystick values; without it the reads below could return stale ones.
   SDL_JoystickUpdate();
   if (!mJoystick || !SDL_JoystickGetAttached(mJoystick))
   {
      // Input lost: let go and try to take it again.
      mAcquired = false;
      // acquire() checks the attachment again. If the joystick is unplugged it warns and the
      // device stays released, so DInputManager::process skips it until something acquires it
      // anew.
      acquire();
      return false;
   }
   // The buffers take turns: -1 leads to 0, 0 to 1 and 1 to 0, so the previous state is not
   // overwritten.
   S32 current = mLastState == 0 ? 1 : 0;
   U8* state = mState[current].address();
   readState(state);
   const U8* previous = mLastState >= 0 ? mState[mLastState].address() : nullptr;
   for (const ObjectInfo& object : mObjects)
   {
      if (object.type == AxisObject)
      {
         // Axes send an event on every poll, moved or not, and need no previous state.
         U32 value;
         std::memcpy(&value, state + object.offset, 4);
         buildEvent(object, value, value);
         continue;
      }
      // On the first poll after an acquire, buttons and hats are only recorded. A button already
      // held then sends no make, but its release later sends a break.
      if (!previous)
         continue;
      U32 newValue, oldValue;
      if (object.type == PovObject)
      {
         std::memcpy(&newValue, state + object.offset, 4);
         std::memcpy(&oldValue, previous + object.offset, 4);
      }
      else
      {
         newValue = state[object.offset];
         oldValue = previous[object.offset];
      }
      // The low 16 bits are enough: buttons are 0 or 0x80, angles reach 31500 and a centred hat
      // gives 0xFFFF.
      if ((newValue & 0xFFFF) != (oldValue & 0xFFFF))
         buildEvent(object, newValue, oldValue);
   }
   mLastState = current;
   return true;
}

void DInputDevice::syncKeyboard()
{
   // The keys whose recorded state differs from the keyboard's get a make
   // or break, so the engine's view of pressed keys matches again.
   S32 count = 0;
   // SDL's array is indexed by its own scancodes, held in object.source, while gKeyStates is
   // indexed by object.offset.
   const U8* keys = SDL_GetKeyboardState(&count);
   for (const ObjectInfo& object : mObjects)
   {
      // A key beyond the end of SDL's array counts as up.
      bool down = object.source < count && keys[object.source];
      U32 value = down ? 0x80 : 0;
      // buildEvent writes the new value to gKeyStates, so a second sync with nothing changed sends
      // nothing.
      if (value != gKeyStates[object.offset])
         buildEvent(object, value, value);
   }
}

// Turns the items stored by bufferWatch into events, in the order they arrived. After an acquire
// or an overflow, one call syncs instead.
bool DInputDevice::processBuffered()
{
   if (!mAcquired)
      return false;
   Vector<BufferedItem> items;
   bool overflowed;
   {
      MutexLocker lock(mBufferLock);
      // The items are copied and the lock released before any event is built, so the watch is not
      // held up while the game receives them.
      items = mBuffer;
      mBuffer.clear();
      overflowed = mBufferOverflowed;
      mBufferOverflowed = false;
   }
   if (mNeedSync)
   {
      // What was buffered before the sync is in the state it reads.
      mNeedSync = false;
      if (mDeviceType == KeyboardType)
         syncKeyboard();
      return true;
   }
   for (const BufferedItem& item : items)
      buildEvent(mObjects[U32(item.object)], item.data, item.data);
   // The items that did fit have been sent. What was lost cannot be recovered one by one, so the
   // next call syncs and drops what is buffered by then.
   if (overflowed)
   {
      Con::error("DInputDevice::processAsync -- %s input device's event buffer overflowed!", mName);
      mNeedSync = true;
   }
   return true;
}

// Turns one object's value into engine events, for polled and buffered devices alike. For keys it
// also updates the shared key states and modifier bits. Only hats look at oldValue.
void DInputDevice::buildEvent(const ObjectInfo& object, U32 newValue, U32 oldValue)
{
   if (object.controlKind == 1)
      return;
   InputEventData event;
   event.deviceIndex = mInstance;
   event.deviceKind = mDeviceType;
   event.controlKind = object.controlKind;
   event.controlCode = object.controlCode;
   event.modifiers = gModifierBits;
   // Bit 0x80 means down for buttons and keys. Axes and hats overwrite the action and value set
   // here.
   bool make = (newValue & 0x80) != 0;
   event.action = make ? SI_MAKE : SI_BREAK;
   event.value = make ? 1.0f : 0.0f;

   switch (object.controlKind)
   {
   case SI_BUTTON:
      postEvent(event);
      break;
   case SI_KEY:
   {
      U32 scan = object.offset;
      gKeyStates[scan] = make ? 0x80 : 0;
      U8 bit = modifierBitOfKey(object.controlCode);
      if (bit)
      {
         // The shared bits change before the event is posted, and the modifier's own event carries
         // none. Left shift followed by another key gives a shift event with modifiers 0, then a
         // key event with SI_LSHIFT.
         if (make)
            gModifierBits |= bit;
         else
            gModifierBits &= U8(~bit);
         Platform::setModifierBits(gModifierBits);
         event.modifiers = 0;
      }
      else
         event.modifiers = gModifierBits;
      // Shift wins over control and alt, so control and shift together give 1. The bits already
      // include the key being handled.
      U32 kind = (gModifierBits & (SI_LSHIFT | SI_RSHIFT))                      ? 1
                 : (gModifierBits & (SI_LCTRL | SI_RCTRL | SI_LALT | SI_RALT)) ? 2
                                                                                 : 0;
      event.character = Input::getAscii(object.controlCode, kind);
      postEvent(event);
      break;
   }
   case SI_POV:
   {
      if (!mPolled)
      {
         oldValue = mLastPov;
         mLastPov = newValue;
      }
      U32 oldDirection = povDirection(oldValue);
      U32 newDirection = povDirection(newValue);
      // Movement within one direction sends nothing: 4500 and 9000 are both right.
      if (oldDirection == newDirection)
         break;
      // The old direction is released before the new one is pressed. Going from 0 to 9000 on hat 0
      // sends a break of SI_UPOV, then a make of SI_RPOV; going from 9000 to centred sends only
      // the break of SI_RPOV.
      if (oldDirection != 5)
      {
         event.action = SI_BREAK;
         event.value = 0.0f;
         event.controlCode = povCode(oldDirection, object.controlCode);
         postEvent(event);
      }
      if (newDirection != 5)
      {
         event.action = SI_MAKE;
         event.value = 1.0f;
         event.controlCode = povCode(newDirection, object.controlCode);
         postEvent(event);
      }
      break;
   }
   case SI_XAXIS:
   case SI_YAXIS:
   case SI_ZAXIS:
   case SI_RXAXIS:
   case SI_RYAXIS:
   case SI_RZAXIS:
   case SI_SLIDER:
   {
      event.action = SI_MOVE;
      S32 value = S32(newValue);
      bool ranged = !(object.minimum == NoRangeMinimum && object.maximum == NoRangeMaximum);
      // Mouse motion and axes without a range go out as they are. The last test avoids a division
      // by zero.
      if (mDeviceType == MouseType || !ranged || object.maximum == object.minimum)
         event.value = F32(value);
      else
         event.value = F32((2.0 * value - F64(object.minimum) - F64(object.maximum)) /
                           (F64(object.maximum) - F64(object.minimum)));
      postEvent(event);
      break;
   }
   default:
      break;
   }
}

// Writes the axis count, then a tab and a letter for each axis. Seven axes give 7, X, Y, Z, R, U,
// V, S with tabs between them.
void DInputDevice::axesText(char* buffer, U32 size) const
{
   U32 length = U32(strFormat(buffer, size, "%d", S32(mAxisCount)));
   for (const ObjectInfo& object : mObjects)
   {
      char letter = 0;
      switch (object.controlKind)
      {
      case SI_XAXIS: letter = 'X'; break;
      case SI_YAXIS: letter = 'Y'; break;
      case SI_ZAXIS: letter = 'Z'; break;
      case SI_RXAXIS: letter = 'R'; break;
      case SI_RYAXIS: letter = 'U'; break;
      case SI_RZAXIS: letter = 'V'; break;
      case SI_SLIDER: letter = 'S'; break;
      default: break;
      }
      if (!letter)
         continue;
      // The text is cut where the buffer ends.
      if (length + 3 > size)
         break;
      buffer[length++] = '\t';
      buffer[length++] = letter;
      buffer[length] = 0;
   }
}

// ---------------------------------------------------------------------------
// The manager

DInputManager::~DInputManager()
{
   // Deletes the devices and releases SDL's joystick support even if nobody called disable()
   // before.
   disable();
}

namespace
{
   // Whether a name in the folder starts with either prefix; the second may be null. A folder that
   // cannot be opened counts as having none.
   bool folderHasEntry(const char* folder, const char* prefix1, const char* prefix2)
   {
      DIR* dir = opendir(folder);
      if (!dir)
         return false;
      bool found = false;
      size_t length1 = std::strlen(prefix1);
      size_t length2 = prefix2 ? std::strlen(prefix2) : 0;
      while (dirent* entry = readdir(dir))
         if (std::strncmp(entry->d_name, prefix1, length1) == 0 ||
             (prefix2 && std::strncmp(entry->d_name, prefix2, length2) == 0))
         {
            found = true;
            break;
         }
      closedir(dir);
      return found;
   }

   // Whether SDL could list any joystick: it finds them among the input event
   // devices, the raw HID devices the system lists, a device named in
   // SDL_JOYSTICK_DEVICE, and the virtual joysticks made through SDL's own
   // joystick support. With none of these there is nothing to enumerate, and
   // starting that support (a scan of the system's devices that takes
   // milliseconds) is skipped.
   bool joysticksPossible()
   {
      // If the support is already running there is no start-up cost to avoid, and virtual
      // joysticks may exist that the folders do not show.
      if (LinuxSDL::wasInit(SDL_INIT_JOYSTICK))
         return true;
      const char* named = std::getenv("SDL_JOYSTICK_DEVICE");
      return (named && named[0]) || folderHasEntry("/dev/input", "event", "js") ||
             folderHasEntry("/sys/class/hidraw", "hidraw", nullptr);
   }
}

bool DInputManager::enable()
{
   // Starting from nothing keeps a repeated call from listing devices twice, and balances the
   // earlier start of SDL's joystick support with a quit.
   disable();
   // Without a possible joystick the manager still comes up with keyboard and mouse, and
   // mLibraryLoaded stays false.
   if (joysticksPossible())
   {
      // Set before the joystick support starts, so that joysticks keep reporting while the window
      // lacks the focus.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
      {
         disable();
         return false;
      }
      // Records that a matching SDL_QuitSubSystem is owed, and lets enumerateDevices ask SDL for
      // joysticks.
      mLibraryLoaded = true;
   }
   enumerateDevices();
   mEnabled = true;
   return true;
}

void DInputManager::disable()
{
   // Each device is detached and then deleted, from the end, until the list is empty. This has to
   // finish before SDL's joystick support is quit below, since deleting a joystick device closes
   // its SDL handle.
   while (!empty())
   {
      SimObject* member = last();
      if (DInputDevice* device = dynamic_cast<DInputDevice*>(member))
         device->unacquire();
      detachObject(member);
      delete member;
   }
   if (mLibraryLoaded)
   {
      SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
      mLibraryLoaded = false;
   }
   mKeyboardActive = mMouseActive = mJoystickActive = false;
   mEnabled = false;
}

// The manager owns the devices in its list and deletes them in disable(). A device whose create()
// fails is removed at once, so the list holds only usable ones.
void DInputManager::addDevice(DInputDevice::DeviceType type, U8 instance, S32 sdlIndex)
{
   DInputDevice* device = V_NEW DInputDevice(type, instance, sdlIndex);
   addObject(device);
   if (!device->create())
   {
      detachObject(device);
      delete device;
   }
}

void DInputManager::enumerateDevices()
{
   if (!gKeyStatesCleared)
   {
      std::memset(gKeyStates, 0, sizeof(gKeyStates));
      gKeyStatesCleared = true;
   }
   gModifierBits = 0;
   addDevice(DInputDevice::KeyboardType, 0, -1);
   addDevice(DInputDevice::MouseType, 0, -1);
   // Joysticks, then game pads; instances counted over both.
   U8 joysticks = 0;
   S32 count = mLibraryLoaded ? SDL_NumJoysticks() : 0;
   // A pad at SDL index 0 and a plain joystick at index 1 become joystick1 and joystick0. The
   // instance number is used up even when creating the device fails, so numbers can have gaps.
   for (S32 pass = 0; pass < 2; pass++)
      for (S32 i = 0; i < count; i++)
         if ((SDL_IsGameController(i) == SDL_TRUE) == (pass == 1))
            addDevice(DInputDevice::JoystickType, joysticks++, i);
}

// Returns the first device of the type with this instance; a negative instance matches any. The
// cast relies on the list holding only input devices, as addDevice puts there.
DInputDevice* DInputManager::findDevice(U8 type, S32 instance)
{
   for (SimObject* member : *this)
   {
      DInputDevice* device = static_cast<DInputDevice*>(member);
      if (device->getDeviceType() == type && (instance < 0 || device->getInstance() == instance))
         return device;
   }
   return nullptr;
}

bool DInputManager::hasJoystick()
{
   return findDevice(DInputDevice::JoystickType, -1) != nullptr;
}

bool DInputManager::acquire(U8 type, S32 instance)
{
   bool any = false;
   for (SimObject* member : *this)
   {
      DInputDevice* device = static_cast<DInputDevice*>(member);
      // acquire() stands first in the expression so that it runs for every match; the other way
      // round, one success would skip the remaining devices.
      if (device->getDeviceType() == type && (instance < 0 || device->getInstance() == instance))
         any = device->acquire() || any;
   }
   return any;
}

void DInputManager::unacquire(U8 type, S32 instance)
{
   for (SimObject* member : *this)
   {
      DInputDevice* device = static_cast<DInputDevice*>(member);
      if (device->getDeviceType() == type && (instance < 0 || device->getInstance() == instance))
         device->unacquire();
   }
}

bool DInputManager::activateKeyboard()
{
   // When one of these switches is off nothing is tried, and the present flag is returned
   // unchanged.
   if (mEnabled && gDirectInputLive && gKeyboardEnabled)
      mKeyboardActive = acquire(DInputDevice::KeyboardType, 0);
   return mKeyboardActive;
}

void DInputManager::deactivateKeyboard()
{
   if (mEnabled && mKeyboardActive)
   {
      unacquire(DInputDevice::KeyboardType, -1);
      mKeyboardActive = false;
   }
}

bool DInputManager::activateMouse()
{
   if (mEnabled && gDirectInputLive && gMouseEnabled)
      mMouseActive = acquire(DInputDevice::MouseType, -1);
   return mMouseActive;
}

void DInputManager::deactivateMouse()
{
   if (mEnabled && mMouseActive)
   {
      unacquire(DInputDevice::MouseType, -1);
      mMouseActive = false;
   }
}

// One acquired joystick is enough to count as active, even if others failed.
bool DInputManager::activateJoystick()
{
   if (mEnabled && gDirectInputLive && gJoystickEnabled)
      mJoystickActive = acquire(DInputDevice::JoystickType, -1);
   return mJoystickActive;
}

void DInputManager::deactivateJoystick()
{
   if (mEnabled && mJoystickActive)
   {
      unacquire(DInputDevice::JoystickType, -1);
      mJoystickActive = false;
   }
}

void DInputManager::process()
{
   if (!mEnabled || !gDirectInputLive)
      return;
   // A device may be removed while the list is walked: walk a copy.
   Vector<SimObject*> devices;
   for (SimObject* member : *this)
      devices.push_back(member);
   for (SimObject* member : devices)
   {
      DInputDevice* device = static_cast<DInputDevice*>(member);
      // Released devices are skipped here, so an unplugged joystick does not report an error on
      // every call.
      if (device->isAcquired())
         device->process();
   }
}

// ---------------------------------------------------------------------------
// Input-level operations

void InputManagerControl::startUp()
{
   // Must come before gManager is overwritten below.
   Input::shutDown();
   gDirectInputLive = false;
   gKeyboardWasActive = gMouseWasActive = gJoystickWasActive = true;
   gManager = V_NEW DInputManager;
   if (gManager->enable())
   {
      // The console variables point at globals that outlive the manager, so binding once serves
      // later restarts too.
      if (!gPreferencesBound)
      {
         Con::bindVariable("pref::Input::KeyboardEnabled", TypeBool, &gKeyboardEnabled);
         Con::bindVariable("pref::Input::MouseEnabled", TypeBool, &gMouseEnabled);
         Con::bindVariable("pref::Input::JoystickEnabled", TypeBool, &gJoystickEnabled);
         gPreferencesBound = true;
      }
      Con::print("   DirectInput enabled.");
   }
   else
   {
      Con::print("   DirectInput not enabled.");
      delete gManager;
      gManager = nullptr;
   }
}

void InputManagerControl::shutDown()
{
   if (gManager)
   {
      if (gManager->isEnabled())
         gManager->disable();
      delete gManager;
      gManager = nullptr;
   }
   gDirectInputLive = false;
}

InputManager* Input::getManager()
{
   return gManager;
}

bool Input::isManagerEnabled()
{
   return gManager && gManager->isEnabled();
}

// Rebuilds the device list. The new devices are not acquired, so they send nothing until they are
// activated.
void Input::enableManager()
{
   if (gManager)
      gManager->enable();
}

void Input::disableManager()
{
   if (gManager)
      gManager->disable();
}

bool Input::directInputOwnsKeyboard()
{
   return gManager && gManager->isKeyboardActive();
}

bool Input::directInputOwnsMouse()
{
   return gManager && gManager->isMouseActive();
}

void Input::activateDirectInput()
{
   // Done even when the call returns just below, so a modifier released while input was off does
   // not stay set.
   gModifierBits = 0;
   Platform::setModifierBits(0);
   if (!Con::readBoolVariable("enableDirectInput") || !gManager || !gManager->isEnabled() || gDirectInputLive)
      return;
   Con::print("Activating DirectInput...");
   // Has to be set before the activate calls, which acquire nothing while it is false.
   gDirectInputLive = true;
   if (gKeyboardEnabled && gKeyboardWasActive)
      gManager->activateKeyboard();
   // The mouse is taken only in full-screen mode; in a window it is let go.
   if (Con::readBoolVariable("pref::Video::fullScreen"))
   {
      if (gMouseEnabled && gMouseWasActive)
         gManager->activateMouse();
   }
   else
      gManager->deactivateMouse();
   if (gJoystickEnabled && gJoystickWasActive)
      gManager->activateJoystick();
}

void Input::deactivateDirectInput()
{
   if (!gManager || !gManager->isEnabled() || !gDirectInputLive)
      return;
   // Noted before the deactivate calls, which clear these flags. activateDirectInput uses them to
   // take back just the devices that were in use.
   gKeyboardWasActive = gManager->isKeyboardActive();
   gMouseWasActive = gManager->isMouseActive();
   gJoystickWasActive = gManager->isJoystickActive();
   gManager->deactivateKeyboard();
   gManager->deactivateMouse();
   gManager->deactivateJoystick();
   gDirectInputLive = false;
   Con::print("DirectInput deactivated.");
}

bool Input::isDirectInputLive()
{
   return gDirectInputLive;
}

void Input::pollDevices()
{
   if (gManager && gManager->isEnabled() && gDirectInputLive)
      gManager->process();
}

// ---------------------------------------------------------------------------
// Script functions

namespace
{
   // Gives the script functions a single pointer to test: null when there is no manager or it is
   // disabled.
   DInputManager* enabledManager()
   {
      return gManager && gManager->isEnabled() ? gManager : nullptr;
   }
}

ConsoleFunction(activateKeyboard, bool, 1, 1, "activateKeyboard()")
{
   DInputManager* manager = enabledManager();
   return manager ? manager->activateKeyboard() : false;
}

ConsoleFunction(deactivateKeyboard, void, 1, 1, "deactivateKeyboard()")
{
   if (DInputManager* manager = enabledManager())
      manager->deactivateKeyboard();
}

ConsoleFunction(enableMouse, bool, 1, 1, "enableMouse()")
{
   DInputManager* manager = enabledManager();
   if (!manager)
      return false;
   if (gMouseEnabled && manager->isMouseActive())
      return true;
   // The preference goes on first because activateMouse() refuses without it. If the device then
   // cannot be acquired, it goes back to off. While direct input is not live, only the preference
   // changes and the call succeeds.
   gMouseEnabled = true;
   if (gDirectInputLive)
      gMouseEnabled = manager->activateMouse();
   if (gMouseEnabled)
      Con::print("DirectInput mouse enabled.");
   else
      Con::warn("DirectInput mouse failed to enable!");
   return gMouseEnabled;
}

ConsoleFunction(disableMouse, void, 1, 1, "disableMouse()")
{
   DInputManager* manager = enabledManager();
   if (!manager || !gMouseEnabled)
      return;
   manager->deactivateMouse();
   gMouseEnabled = false;
   Con::print("DirectInput mouse disabled.");
}

ConsoleFunction(enableJoystick, bool, 1, 1, "enableJoystick()")
{
   DInputManager* manager = enabledManager();
   if (!manager)
      return false;
   if (gJoystickEnabled && manager->isJoystickActive())
      return true;
   // Same order as for the mouse: activateJoystick() needs the preference on, and a failure turns
   // it off again.
   gJoystickEnabled = true;
   if (gDirectInputLive)
      gJoystickEnabled = manager->activateJoystick();
   if (gJoystickEnabled)
      Con::print("DirectInput joystick enabled.");
   else
      Con::warn("DirectInput joystick failed to enable!");
   return gJoystickEnabled;
}

ConsoleFunction(disableJoystick, void, 1, 1, "disableJoystick()")
{
   DInputManager* manager = enabledManager();
   if (!manager || !gJoystickEnabled)
      return;
   // Lets go of all joysticks; with the preference off, a later activateDirectInput leaves them
   // alone.
   manager->deactivateJoystick();
   gJoystickEnabled = false;
   Con::print("DirectInput joystick disabled.");
}

ConsoleFunction(echoInputState, void, 1, 1, "echoInputState()")
{
   DInputManager* manager = enabledManager();
   if (!manager)
   {
      Con::print("DirectInput is not enabled.");
      return;
   }
   Con::print("DirectInput is enabled %s.", gDirectInputLive ? "and active" : "but inactive");
   Con::print("- Keyboard is %sabled and %sactive.", gKeyboardEnabled ? "en" : "dis",
              manager->isKeyboardActive() ? "" : "in");
   Con::print("- Mouse is %sabled and %sactive.", gMouseEnabled ? "en" : "dis",
              manager->isMouseActive() ? "" : "in");
   Con::print("- Joystick is %sabled and %sactive.", gJoystickEnabled ? "en" : "dis",
              manager->isJoystickActive() ? "" : "in");
}

// Tells whether a joystick is listed, acquired or not. Devices are listed when the manager is
// enabled, so one plugged in later does not count until then.
ConsoleFunction(isJoystickDetected, bool, 1, 1, "isJoystickDetected()")
{
   return gManager && gManager->hasJoystick();
}

ConsoleFunction(getJoystickAxes, const char*, 2, 2, "getJoystickAxes( instance )")
{
   if (!gManager)
      return "";
   DInputDevice* device = gManager->findDevice(DInputDevice::JoystickType, strToInt(argv[1]));
   // findDevice takes a negative instance to mean any joystick, so it is refused here and gives an
   // empty string.
   if (!device || strToInt(argv[1]) < 0)
      return "";
   // The size must match the one passed to axesText, which cuts the list to fit.
   char* buffer = Con::resultBuffer(64);
   device->axesText(buffer, 64);
   return buffer;
}
