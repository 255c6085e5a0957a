// Action maps bind input events (a device, optional modifier keys and a key,
// button or axis) to script: a function that receives the event's value, or
// a pair of script texts run on press and release. Every input event goes
// first to "GlobalActionMap" (the first member of "ActiveActionMapSet"), then
// to the canvas, then to the other active maps, most recently pushed first.
#pragma once

#include "console/simObject.h"
#include "core/tVector.h"
#include "platform/types.h"

struct InputEventData;
class Stream;

class ActionMap : public SimObject
{
   typedef SimObject Parent;

public:
   // Node flags.
   enum NodeFlags : U32
   {
      Ranged = 0x01,
      HasScale = 0x02,
      HasDeadZone = 0x04,
      Inverted = 0x08,
      BindCmd = 0x10,
   };

   struct Node
   {
      U32 modifiers = 0;   // whole pairs: 0x03 shift, 0x0C ctrl, 0x30 alt, 0xC0 opt
      U32 action = 0;      // key, button, axis or POV code; 0xFFFE any key
      U32 flags = 0;
      F32 deadZoneBegin = 0.0f;
      F32 deadZoneEnd = 0.0f;
      F32 scaleFactor = 1.0f;
      InternedString consoleFunction = nullptr;
      char* makeConsoleCommand = nullptr;
      char* breakConsoleCommand = nullptr;
   };

   struct DeviceMap
   {
      U32 deviceType = 0;
      U32 deviceInst = 0;
      Vector<Node> nodeMap;
   };

   ActionMap();
   ~ActionMap() override;

   DECLARE_CONOBJECT(ActionMap);
   bool onAdd() override;

   // ---- binding
   bool processBind(S32 argc, const char** argv);
   bool processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd);
   bool processUnbind(const char* device, const char* action);
   // Writes the bindings as script (fileName null: to the console).
   void dumpActionMap(const char* fileName, bool append);

   // ---- queries
   const char* getBinding(const char* command);
   const char* getCommand(const char* device, const char* action);
   bool isInverted(const char* device, const char* action);
   F32 getScale(const char* device, const char* action);
   const char* getDeadZone(const char* device, const char* action);
   const Vector<DeviceMap*>& deviceMaps() const { return mDeviceMaps; }

   // ---- events
   bool processAction(const InputEventData* event);
   static bool handleEventGlobal(const InputEventData* event);
   static bool handleEvent(const InputEventData* event);

   // ---- texts
   static bool getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInstance);
   static bool getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer);   // 16 bytes
   static bool getKeyString(U32 action, char* buffer);                           // 64 bytes
   static bool parseEventDescriptor(const char* text, U32& modifiers, U32& kind, U32& action);
   static const char* modifierPrefix(U32 modifiers);
   // The modifier prefix and key name of an event.
   static const char* describeBinding(const InputEventData* event);
   // Forgets every pending release (the table lives for the program).
   static void clearBreakTable();

private:
   const Node* findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action) const;
   Node* getNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action);
   void removeNode(DeviceMap* map, U32 index);
   bool writeBindingLine(char* buffer, U32 size, const DeviceMap& map, const Node& node);
   const Node* nodeFor(const char* device, const char* action);

   Vector<DeviceMap*> mDeviceMaps;
};
