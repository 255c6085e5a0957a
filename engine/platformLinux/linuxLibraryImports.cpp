// Libraries bound on first use.
//
// Loading a shared library at process start costs its mapping, its
// relocations and those of everything it depends on; the media, font, crypto
// and SDL libraries with their dependencies are more than sixty objects,
// most of which a run touches late or never. So the executable is not linked
// against them: each function the engine calls from them is defined here as
// a small entry that jumps through a slot. A slot first points at a resolver
// that opens the library (dlopen by its versioned name), fills the slots of
// all its functions and continues into the real function with the caller's
// registers as they were. Every later call is one indirect jump.
//
// The functions are listed in linuxLibraryImports.h. A function missing there
// shows up as an undefined reference when the executable is linked.
#if defined(VELMIRA_LAZY_LIBRARIES)

#include <dlfcn.h>
#include <pthread.h>
#include <cstdio>
#include <unistd.h>

namespace
{
   enum Library : unsigned
   {
#define VELMIRA_IMPORT_LIBRARY(id, soname) Library_##id,
#define VELMIRA_IMPORT(id, function)
#include "platformLinux/linuxLibraryImports.h"
#undef VELMIRA_IMPORT_LIBRARY
#undef VELMIRA_IMPORT
      LibraryCount
   };

   const char* const kLibraryNames[LibraryCount] = {
#define VELMIRA_IMPORT_LIBRARY(id, soname) soname,
#define VELMIRA_IMPORT(id, function)
#include "platformLinux/linuxLibraryImports.h"
#undef VELMIRA_IMPORT_LIBRARY
#undef VELMIRA_IMPORT
   };

   struct Import
   {
      Library library;
      const char* name;
   };

   const Import kImports[] = {
#define VELMIRA_IMPORT_LIBRARY(id, soname)
#define VELMIRA_IMPORT(id, function) {Library_##id, #function},
#include "platformLinux/linuxLibraryImports.h"
#undef VELMIRA_IMPORT_LIBRARY
#undef VELMIRA_IMPORT
   };
   const unsigned kImportCount = sizeof(kImports) / sizeof(kImports[0]);

   // Recursive: a library's constructors, run inside dlopen, may call into
   // another library of the list on the same thread.
   pthread_mutex_t gLoadLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
   void* gHandles[LibraryCount];
   bool gFound[kImportCount];

   [[noreturn]] void fail(const char* what, const char* name)
   {
      const char* reason = dlerror();
      std::fprintf(stderr, "velmira: %s %s: %s\n", what, name, reason ? reason : "not found");
      std::fflush(stderr);
      _exit(127);
   }
}

// One slot per function, in the order of the list: where its entry jumps.
extern "C" void* velmiraImportSlots[];

// Opens the library of the import whose slot is given (once), fills the
// slots of all its functions and returns the address of the one asked for.
// A library or a function the system lacks ends the process, as a missing
// library at start-up would have.
extern "C" __attribute__((visibility("hidden"), used)) void* velmiraResolveImport(void** slot)
{
   unsigned index = unsigned(slot - velmiraImportSlots);
   if (index >= kImportCount)
      fail("cannot resolve", "an import");
   pthread_mutex_lock(&gLoadLock);
   Library library = kImports[index].library;
   if (!gHandles[library])
   {
      void* handle = dlopen(kLibraryNames[library], RTLD_LAZY | RTLD_GLOBAL);
      if (!handle)
         fail("cannot load", kLibraryNames[library]);
      for (unsigned i = 0; i < kImportCount; i++)
      {
         if (kImports[i].library != library)
            continue;
         if (void* address = dlsym(handle, kImports[i].name))
         {
            gFound[i] = true;
            __atomic_store_n(&velmiraImportSlots[i], address, __ATOMIC_RELEASE);
         }
      }
      gHandles[library] = handle;
   }
   bool found = gFound[index];
   pthread_mutex_unlock(&gLoadLock);
   if (!found)
      fail("cannot find", kImports[index].name);
   return __atomic_load_n(&velmiraImportSlots[index], __ATOMIC_ACQUIRE);
}

// The entries, the slots and the first-call path, for x86-64 System V. The
// entry of a function jumps through its slot; the slot starts at the
// function's first-call stub, which puts the slot's address in r11 (free at
// a call) and goes to the common path. That one keeps every argument
// register (rdi, rsi, rdx, rcx, r8, r9, rax for variadic calls, xmm0-7)
// across the resolver and then jumps to the real function, so the call goes
// on as if made directly.
asm(R"(
   .pushsection .data.velmiraImportSlots,"aw",@progbits
   .p2align 3
   .globl velmiraImportSlots
   .hidden velmiraImportSlots
velmiraImportSlots:
   .popsection

   .text
   .p2align 4
   .type velmiraImportFirstCall, @function
velmiraImportFirstCall:
   pushq %rbp
   movq %rsp, %rbp
   pushq %rdi
   pushq %rsi
   pushq %rdx
   pushq %rcx
   pushq %r8
   pushq %r9
   pushq %rax
   pushq %r10
   subq $128, %rsp
   movdqu %xmm0, 0(%rsp)
   movdqu %xmm1, 16(%rsp)
   movdqu %xmm2, 32(%rsp)
   movdqu %xmm3, 48(%rsp)
   movdqu %xmm4, 64(%rsp)
   movdqu %xmm5, 80(%rsp)
   movdqu %xmm6, 96(%rsp)
   movdqu %xmm7, 112(%rsp)
   movq %r11, %rdi
   call velmiraResolveImport
   movq %rax, %r11
   movdqu 0(%rsp), %xmm0
   movdqu 16(%rsp), %xmm1
   movdqu 32(%rsp), %xmm2
   movdqu 48(%rsp), %xmm3
   movdqu 64(%rsp), %xmm4
   movdqu 80(%rsp), %xmm5
   movdqu 96(%rsp), %xmm6
   movdqu 112(%rsp), %xmm7
   addq $128, %rsp
   popq %r10
   popq %rax
   popq %r9
   popq %r8
   popq %rcx
   popq %rdx
   popq %rsi
   popq %rdi
   popq %rbp
   jmp *%r11
   .size velmiraImportFirstCall, .-velmiraImportFirstCall
)");

// Each function's slot, entry and first-call stub.
#define VELMIRA_IMPORT_LIBRARY(id, soname)
#define VELMIRA_IMPORT(id, function)                                                               \
   asm("   .pushsection .data.velmiraImportSlots,\"aw\",@progbits\n"                               \
       "velmiraSlot_" #function ":\n"                                                              \
       "   .quad velmiraFirst_" #function "\n"                                                     \
       "   .popsection\n"                                                                          \
       "   .text\n"                                                                                \
       "   .p2align 4\n"                                                                           \
       "   .globl " #function "\n"                                                                 \
       "   .type " #function ", @function\n" #function ":\n"                                       \
       "   jmp *velmiraSlot_" #function "(%rip)\n"                                                 \
       "   .size " #function ", .-" #function "\n"                                                 \
       "velmiraFirst_" #function ":\n"                                                             \
       "   leaq velmiraSlot_" #function "(%rip), %r11\n"                                           \
       "   jmp velmiraImportFirstCall\n");
#include "platformLinux/linuxLibraryImports.h"
#undef VELMIRA_IMPORT_LIBRARY
#undef VELMIRA_IMPORT

#endif
