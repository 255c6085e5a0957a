// Start-up: the program's writable data (its .data and .bss) is brought into
// memory with one request before the first static constructor runs. The
// registration records, class representatives and other static objects that
// start-up builds are spread over most of those pages, and a virtual machine
// takes several microseconds for each page first touched by a fault; one
// request does the same work without a fault per page. Where the kernel does
// not know the request (before Linux 5.14) the pages come in by faults as
// before.
#include <algorithm>
#include <cstdint>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
   int populateWritableData(dl_phdr_info* info, std::size_t, void*)
   {
#ifdef MADV_POPULATE_WRITE
      long pageSize = sysconf(_SC_PAGESIZE);
      std::uintptr_t page = pageSize > 0 ? std::uintptr_t(pageSize) : 4096;
      auto down = [page](std::uintptr_t at) { return at & ~(page - 1); };
      auto up = [page](std::uintptr_t at) { return (at + page - 1) & ~(page - 1); };

      // The part of the writable segment made read-only after relocation is
      // protected by now: writing starts on the page where it ends.
      std::uintptr_t relroEnd = 0;
      for (int i = 0; i < info->dlpi_phnum; i++)
         if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO)
            relroEnd = down(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
      for (int i = 0; i < info->dlpi_phnum; i++)
      {
         const ElfW(Phdr)& segment = info->dlpi_phdr[i];
         if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
            continue;
         std::uintptr_t start = std::max(down(info->dlpi_addr + segment.p_vaddr), relroEnd);
         std::uintptr_t end = up(info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
         if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
      }
#else
      (void)info;
#endif
      return 1;   // the first object listed is the program itself
   }

   [[gnu::constructor(101)]] void populateWritableDataAtStart()
   {
      dl_iterate_phdr(populateWritableData, nullptr);
   }
}
