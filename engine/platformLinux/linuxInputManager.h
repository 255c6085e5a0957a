// The input manager and its devices: the keyboard, the mouse and every
// joystick or game pad, read through SDL while direct input is live and
// posting input events with the same codes as window-message input.
#pragma once

#include "console/simSet.h"
#include "platform/types.h"

struct _SDL_Joystick;
union SDL_Event;

// The input manager: a group whose members are the devices.
class InputManager : public SimGroup
{
   typedef SimGroup Parent;

public:
   InputManager() = default;
   bool isEnabled() const { return mEnabled; }
   virtual bool enable() = 0;
   virtual void disable() = 0;
   virtual void process() = 0;

protected:
   bool mEnabled = false;
};

class InputDevice : public SimObject
{
   typedef SimObject Parent;

public:
   virtual bool process() = 0;
};

class DInputDevice : public InputDevice
{
   typedef InputDevice Parent;

public:
   // Device types (the deviceKind of the events).
   enum DeviceType : U8
   {
      OtherType = 0,
      MouseType = 1,
      KeyboardType = 2,
      JoystickType = 3,
   };

   // Object types, by the kind of control.
   enum ObjectType : U8
   {
      ButtonObject,
      KeyObject,
      PovObject,
      AxisObject,
   };

   struct ObjectInfo
   {
      ObjectType type;
      U16 controlKind;
      U16 controlCode;
      S32 minimum;
      S32 maximum;
      U32 offset;     // in the device's data record
      S32 source;     // SDL's index of the control (axis, hat, button, scancode)
   };

   // sdlJoystickIndex: the device index of a joystick or game pad, else -1.
   DInputDevice(DeviceType type, U8 instance, S32 sdlJoystickIndex);
   ~DInputDevice() override;

   const char* getDeviceName() const { return mName; }
   DeviceType getDeviceType() const { return mDeviceType; }
   U8 getInstance() const { return mInstance; }
   bool isAcquired() const { return mAcquired; }
   bool isPolled() const { return mPolled; }
   U32 getAxisCount() const { return mAxisCount; }
   const Vector<ObjectInfo>& objects() const { return mObjects; }

   bool create();
   void destroy();
   bool acquire();
   bool unacquire();
   bool process() override;
   // The joystick's axes: their number, then a letter per axis object.
   void axesText(char* buffer, U32 size) const;

   // Builds and posts the event of one object's new value.
   void buildEvent(const ObjectInfo& object, U32 newValue, U32 oldValue);

private:
   bool processPolled();
   bool processBuffered();
   void readState(U8* buffer);
   void syncKeyboard();
   // Collects the keyboard's or mouse's changes as they arrive (the
   // device's buffered data), at most BufferSize items between reads.
   static int bufferWatch(void* device, SDL_Event* event);
   void bufferItem(S32 object, U32 data);
   S32 objectOfSource(ObjectType type, S32 source) const;

   char mName[30];
   _SDL_Joystick* mJoystick = nullptr;
   S32 mSdlJoystickIndex;
   bool mCreated = false;
   DeviceType mDeviceType;
   U8 mInstance;
   bool mAcquired = false;
   bool mNeedSync = false;
   bool mPolled = false;
   U32 mAxisCount = 0;
   U32 mButtonCount = 0;
   U32 mPovCount = 0;
   Vector<ObjectInfo> mObjects;
   Vector<U8> mState[2];
   S32 mLastState = -1;      // the state buffer read last, -1 before the first read
   U32 mLastPov = 0xFFFFFFFF;
   U32 mDataSize = 0;
   struct BufferedItem
   {
      S32 object;   // index into mObjects
      U32 data;
   };
   static const U32 BufferSize = 128;
   Vector<BufferedItem> mBuffer;   // guarded by mBufferLock
   bool mBufferOverflowed = false;
   void* mBufferLock = nullptr;
};

class DInputManager : public InputManager
{
   typedef InputManager Parent;

public:
   DInputManager() = default;
   ~DInputManager() override;

   bool enable() override;
   void disable() override;
   void process() override;

   // instance -1: every device of the type. True when any acquired.
   bool acquire(U8 type, S32 instance);
   void unacquire(U8 type, S32 instance);

   bool activateKeyboard();
   void deactivateKeyboard();
   bool activateMouse();
   void deactivateMouse();
   bool activateJoystick();
   void deactivateJoystick();

   bool isKeyboardActive() const { return mKeyboardActive; }
   bool isMouseActive() const { return mMouseActive; }
   bool isJoystickActive() const { return mJoystickActive; }

   DInputDevice* findDevice(U8 type, S32 instance);
   bool hasJoystick();

private:
   void enumerateDevices();
   void addDevice(DInputDevice::DeviceType type, U8 instance, S32 sdlIndex);

   bool mLibraryLoaded = false;
   bool mKeyboardActive = false;
   bool mMouseActive = false;
   bool mJoystickActive = false;
};

// Start-up and shutdown of the manager (input start-up).
namespace InputManagerControl
{
   void startUp();
   void shutDown();
}
