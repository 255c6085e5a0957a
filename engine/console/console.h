// The console: the one channel through which every subsystem prints and logs,
// reads and writes script variables, and calls script and native functions.
#pragma once

#include "platform/types.h"

#include <cstdarg>

class SimObject;
class Namespace;
struct EnumTable;

// Level of a console message.
enum ConsoleLevel
{
   ConsoleLevelNormal = 0,
   ConsoleLevelWarning = 1,
   ConsoleLevelError = 2,
};

// Message types carried beside the level.
enum ConsoleMessageType
{
   ConsoleTypeGeneral = 0,
   ConsoleTypeAssert = 1,
   ConsoleTypeScript = 2,
};

typedef void (*ConsoleOutputFn)(ConsoleLevel level, const char* text);

// One line of the in-memory log buffer.
struct ConsoleLogLine
{
   ConsoleLevel level;
   S32 type;
   const char* text;
};

// Native callback signatures, by result kind. argv[0] is the function or
// method name; for a method argv[1] is the object's id text.
typedef const char* (*StringCallback)(SimObject* object, S32 argc, const char** argv);
typedef S32 (*IntCallback)(SimObject* object, S32 argc, const char** argv);
typedef F32 (*FloatCallback)(SimObject* object, S32 argc, const char** argv);
typedef void (*VoidCallback)(SimObject* object, S32 argc, const char** argv);
typedef bool (*BoolCallback)(SimObject* object, S32 argc, const char** argv);

namespace Con
{
   // ---- printing and logging
   void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warnOfType(S32 type, const char* format, ...) __attribute__((format(printf, 2, 3)));
   void errorOfType(S32 type, const char* format, ...) __attribute__((format(printf, 2, 3)));
   void emitMessage(const char* format, va_list args, ConsoleLevel level, S32 type);

   void attachOutput(ConsoleOutputFn fn);
   void detachOutput(ConsoleOutputFn fn);
   void setLogMode(S32 mode);
   S32 getLogMode();
   void takeLogBuffer(ConsoleLogLine** entries, U32* count);
   void releaseLogBuffer();
   // Empties the log buffer unless a reader holds it (the script function cls).
   void clearLogBuffer();
   // Removes, in place, every byte 1-17 except 8, 9, 10 and 13.
   char* stripControlCodes(char* text);

   // ---- evaluating and calling
   const char* evalString(const char* text, bool echo = false, const char* fileName = nullptr);
   const char* evalFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
   const char* execute(S32 argc, const char** argv);
   const char* execute(SimObject* object, S32 argc, const char** argv);
   const char* executeArgs(S32 argc, ...);
   const char* executeArgs(SimObject* object, S32 argc, ...);
   bool isMainThread();

   const char* withDollarPrefix(const char* name);
   const char* withPercentPrefix(const char* name);
   bool expandScriptPath(char* out, U32 outSize, const char* fileName);
   // The file of the game a path from a script names, as every reader,
   // writer and finder of files takes it: expanded from the running script
   // where it can be (expandScriptPath), else as given, then resolved by
   // ResourceManager::gamePath. False (out "") only when it does not fit.
   bool expandGamePath(char* out, U32 outSize, const char* fileName);
   U32 completeInput(char* buffer, U32 cursor, U32 maxLength, bool forward);

   // Escape writer and reader of script string literals.
   // addEscapes writes the escaped form of src into dst (size bytes, always
   // terminated); escapedLength is the size the whole escaped text needs.
   void addEscapes(char* dst, U32 size, const char* src);
   U32 escapedLength(const char* src);
   // Resolves escapes in place; false when an escape was malformed.
   bool resolveEscapes(char* text);

   // ---- start and stop
   void startConsole();
   void stopConsole();
   bool isRunning();

   // The flag behind setEchoFileLoads: the resource manager logs every file
   // access while it is set.
   void setEchoFileLoads(bool echo);
   bool getEchoFileLoads();

   // ---- global variables (a name without '$' gets one)
   void writeVariable(const char* name, const char* value);
   void writeBoolVariable(const char* name, bool value);
   void writeIntVariable(const char* name, S32 value);
   void writeFloatVariable(const char* name, F32 value);
   const char* readVariable(const char* name);
   bool readBoolVariable(const char* name, bool defaultValue = false);
   S32 readIntVariable(const char* name, S32 defaultValue = 0);
   F32 readFloatVariable(const char* name, F32 defaultValue = 0.0f);
   bool bindVariable(const char* name, S32 consoleTypeId, void* data);
   void setLocalVariable(const char* name, const char* value);

   void writeTypedValue(S32 typeId, void* data, S32 elementIndex, S32 argc, const char** argv,
                        const EnumTable* enumTable = nullptr, U32 flags = 0);
   const char* readTypedValue(S32 typeId, void* data, S32 elementIndex,
                              const EnumTable* enumTable = nullptr, U32 flags = 0);

   // ---- native result space (valid until the next string operation)
   char* resultBuffer(U32 size);
   char* scratchBuffer(U32 size);
   const char* intResult(S32 value);
   const char* floatResult(F32 value);

   // ---- native functions and namespaces
   void addNativeFunction(const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeFunction(const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeFunction(const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeFunction(const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeFunction(const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeMethod(const char* className, const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeMethod(const char* className, const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeMethod(const char* className, const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeMethod(const char* className, const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addNativeMethod(const char* className, const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addGroupMarker(const char* className, const char* groupName, const char* documentation);
   // Applies every static ConsoleRegistration once (console start-up).
   void applyRegistrations();

   Namespace* namespaceByName(InternedString name);
   Namespace* globalNamespace();
   bool linkParent(Namespace* parent, Namespace* child);
   bool linkParentByName(const char* parentName, const char* childName);
   bool unlinkParentByName(const char* parentName, const char* childName);
   bool functionExists(const char* name);
   bool isFunction(const char* name);

   void activatePackage(const char* name);
   void deactivatePackage(const char* name);
   bool isPackage(const char* name);
   void unlinkAllPackages();
   void relinkAllPackages();

   // Hash of an interned name: its pointer shifted right by 2.
   inline U32 hashInterned(InternedString name)
   {
      return U32(reinterpret_cast<std::uintptr_t>(name) >> 2);
   }
}

// One static record per native script function or method, built before the
// main entry and applied when the console starts.
class ConsoleRegistration
{
public:
   ConsoleRegistration(const char* className, const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* className, const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* className, const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* className, const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* className, const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   // A documentation-group marker.
   ConsoleRegistration(const char* className, const char* groupName, const char* documentation);

   static void applyRegistrations();
   static ConsoleRegistration* first() { return smFirst; }
   ConsoleRegistration* next() const { return mNext; }

   StringCallback stringCallback = nullptr;
   IntCallback intCallback = nullptr;
   FloatCallback floatCallback = nullptr;
   VoidCallback voidCallback = nullptr;
   BoolCallback boolCallback = nullptr;
   bool groupMarker = false;
   S32 minArgs = 0;
   S32 maxArgs = 0;
   const char* usage = "";
   const char* name = nullptr;
   const char* className = nullptr;

private:
   void setup(const char* cls, const char* nm, const char* use, S32 mn, S32 mx);

   ConsoleRegistration* mNext = nullptr;
   static ConsoleRegistration* smFirst;
};

// Declares a global script function:
//    ConsoleFunction(strlen, S32, 2, 2, "(string str)...") { return strLength(argv[1]); }
// The body sees argc and argv.
#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage)                                 \
   static returnType cf_##name(SimObject*, S32, const char**);                                     \
   static ConsoleRegistration gConsoleFunction_##name(nullptr, #name, cf_##name, usage, minArgs,  \
                                                      maxArgs);                                    \
   static returnType cf_##name([[maybe_unused]] SimObject*, [[maybe_unused]] S32 argc,             \
                               [[maybe_unused]] const char** argv)

// Declares a script method of className; the body sees object (className*),
// argc and argv (argv[1] is the object's id text).
#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage)                        \
   static inline returnType cm_##className##_##name(className*, S32, const char**);                \
   static returnType cm_##className##_##name##_caller(SimObject* object, S32 argc,                 \
                                                      const char** argv)                           \
   {                                                                                               \
      return cm_##className##_##name(static_cast<className*>(object), argc, argv);                \
   }                                                                                               \
   static ConsoleRegistration gConsoleMethod_##className##_##name(                                 \
      #className, #name, cm_##className##_##name##_caller, usage, minArgs, maxArgs);               \
   static inline returnType cm_##className##_##name([[maybe_unused]] className* object,            \
                                                    [[maybe_unused]] S32 argc,                     \
                                                    [[maybe_unused]] const char** argv)

// Documentation-group markers around a group of functions.
#define ConsoleFunctionGroupBegin(groupName, documentation)                                        \
   static ConsoleRegistration gConsoleGroupBegin_##groupName(nullptr, #groupName, documentation)
#define ConsoleFunctionGroupEnd(groupName)                                                         \
   static ConsoleRegistration gConsoleGroupEnd_##groupName(nullptr, #groupName, nullptr)
