// Global allocation operators. Every form of new and delete goes to the
// process-wide memory manager; the tagged forms ("new (__FILE__, __LINE__)")
// record their allocation site in the block. Over-aligned forms (alignment
// above 16, which the manager's payloads do not promise) use the system's
// aligned allocation and its free.
//
// This file is linked into every executable as an object, so these
// definitions replace the C++ runtime's for the whole process.
//
// With VELMIRA_SYSTEM_ALLOCATOR (the sanitizer build) only the tagged forms
// are defined; they forward to the runtime's own operators, so the address
// sanitizer sees every allocation and pairs it with the matching delete.
#include "platform/platformMemory.h"

#include <cstdlib>

#ifdef VELMIRA_SYSTEM_ALLOCATOR

void* operator new(std::size_t size, const char*, U32)
{
   return ::operator new(size);
}

void* operator new[](std::size_t size, const char*, U32)
{
   return ::operator new[](size);
}

void operator delete(void* ptr, const char*, U32) noexcept
{
   ::operator delete(ptr);
}

void operator delete[](void* ptr, const char*, U32) noexcept
{
   ::operator delete[](ptr);
}

#else

namespace
{
   const std::size_t kManagerAlignment = 16;

   // C++ wants a distinct, non-null pointer even for a zero-byte new, so those
   // take the smallest block. The manager ends the process when the system
   // refuses memory, so nothing here returns null.
   inline void* managedNew(std::size_t size, bool array, const char* file = nullptr, U32 line = 0)
   {
      return MemoryManager::global()->allocate(size ? size : 1, array, file, line);
   }

   inline void managedDelete(void* ptr) noexcept
   {
      MemoryManager::global()->release(ptr);
   }

   inline void* alignedNew(std::size_t size, std::align_val_t alignment, bool array)
   {
      std::size_t a = std::size_t(alignment);
      if (a <= kManagerAlignment)
         return managedNew(size, array);
      void* ptr = nullptr;
      if (posix_memalign(&ptr, a, size ? size : 1) != 0)
         MemoryManager::global()->outOfMemory();
      return ptr;
   }

   inline void alignedDelete(void* ptr, std::align_val_t alignment) noexcept
   {
      if (std::size_t(alignment) <= kManagerAlignment)
         managedDelete(ptr);
      else
         std::free(ptr);
   }
}

// Tagged forms.
void* operator new(std::size_t size, const char* file, U32 line)
{
   return managedNew(size, false, file, line);
}

void* operator new[](std::size_t size, const char* file, U32 line)
{
   return managedNew(size, true, file, line);
}

void operator delete(void* ptr, const char*, U32) noexcept
{
   managedDelete(ptr);
}

void operator delete[](void* ptr, const char*, U32) noexcept
{
   managedDelete(ptr);
}

// Plain forms.
void* operator new(std::size_t size)
{
   return managedNew(size, false);
}

void* operator new[](std::size_t size)
{
   return managedNew(size, true);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
   return managedNew(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
   return managedNew(size, true);
}

void operator delete(void* ptr) noexcept
{
   managedDelete(ptr);
}

void operator delete[](void* ptr) noexcept
{
   managedDelete(ptr);
}

void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
   managedDelete(ptr);
}

void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
   managedDelete(ptr);
}

void operator delete(void* ptr, std::size_t) noexcept
{
   managedDelete(ptr);
}

void operator delete[](void* ptr, std::size_t) noexcept
{
   managedDelete(ptr);
}

// Over-aligned forms.
void* operator new(std::size_t size, std::align_val_t alignment)
{
   return alignedNew(size, alignment, false);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
   return alignedNew(size, alignment, true);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return alignedNew(size, alignment, false);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return alignedNew(size, alignment, true);
}

void operator delete(void* ptr, std::align_val_t alignment) noexcept
{
   alignedDelete(ptr, alignment);
}

void operator delete[](void* ptr, std::align_val_t alignment) noexcept
{
   alignedDelete(ptr, alignment);
}

void operator delete(void* ptr, std::size_t, std::align_val_t alignment) noexcept
{
   alignedDelete(ptr, alignment);
}

void operator delete[](void* ptr, std::size_t, std::align_val_t alignment) noexcept
{
   alignedDelete(ptr, alignment);
}

void operator delete(void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   alignedDelete(ptr, alignment);
}

void operator delete[](void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   alignedDelete(ptr, alignment);
}

#endif
