// Script methods called on the class rather than on an object:
//    ConsoleStaticMethod(BanList, add, void, 4, 4, "(...)") { ... }
// is called from script as BanList::add(id, address, length). The body sees
// argc and argv as a global function does (argv[0] is the method name, the
// arguments follow); it never sees an object.
#pragma once

#include "console/console.h"

class ConsoleStaticRegistration : public ConsoleRegistration
{
public:
   template <class Callback>
   ConsoleStaticRegistration(const char* className, const char* name, Callback cb, const char* usage, S32 minArgs,
                             S32 maxArgs)
      : ConsoleRegistration(className, name, cb, usage, minArgs, maxArgs)
   {
      mNextStatic = smFirstStatic;
      smFirstStatic = this;
   }

   // Marks the namespace entries of every static method made so far; called
   // once the registrations are applied.
   static void markStaticEntries();

private:
   ConsoleStaticRegistration* mNextStatic = nullptr;
   static ConsoleStaticRegistration* smFirstStatic;
};

#define ConsoleStaticMethod(className, name, returnType, minArgs, maxArgs, usage)                  \
   static returnType csm_##className##_##name(SimObject*, S32, const char**);                      \
   static ConsoleStaticRegistration gConsoleStaticMethod_##className##_##name(                     \
      #className, #name, csm_##className##_##name, usage, minArgs, maxArgs);                       \
   static returnType csm_##className##_##name([[maybe_unused]] SimObject*,                         \
                                              [[maybe_unused]] S32 argc,                           \
                                              [[maybe_unused]] const char** argv)
