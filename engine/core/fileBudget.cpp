/*
 * Keeps two running totals, bytes and work, against limits worked out afresh from the console
 * variable at each check. Each charge either adds to its total or goes through refuse, which
 * latches the refusal until open starts over.
 */
#include "core/fileBudget.h"

#include "console/console.h"

U64 FileBudget::pixels()
{
   const S32 budget = Con::readIntVariable("$pref::Bitmap::maxPixels", 0);
   return budget > 0 ? U64(budget) : U64(DefaultPixels);
}

void FileBudget::open(const char* name)
{
   mName = name && *name ? name : "a stream";
   mBytes = mReserved = mWork = 0;
   mRefused = false;
}

U64 FileBudget::bytesLeft() const
{
   // Comparing before subtracting keeps the unsigned result from wrapping if the variable is
   // lowered below what is already charged.
   const U64 limit = byteLimit();
   return mRefused || mBytes >= limit ? 0 : limit - mBytes;
}

U64 FileBudget::workLeft() const
{
   const U64 limit = workLimit();
   return mRefused || mWork >= limit ? 0 : limit - mWork;
}

bool FileBudget::refuse(const char* what, U64 asked, U64 left, const char* measure)
{
   if (!mRefused)
      Con::error("FileBudget - '%s' is refused: %s would take %llu %s, past the %llu left of what one file may "
                 "cost ($pref::Bitmap::maxPixels).",
                 mName, what ? what : "reading it", (unsigned long long)asked, measure, (unsigned long long)left);
   mRefused = true;
   return false;
}

bool FileBudget::allocate(U64 bytes, const char* what)
{
   // Reserved bytes are already counted in mBytes, so only the rest is charged: with 100 reserved,
   // a request for 150 draws 100 and charges 50.
   const U64 drawn = bytes < mReserved ? bytes : mReserved;
   const U64 rest = bytes - drawn, left = bytesLeft();
   // mRefused is tested by itself because a charge of zero would pass the comparison.
   if (mRefused || rest > left)
      return refuse(what, rest, left, "bytes");
   mReserved -= drawn;
   mBytes += rest;
   return true;
}

bool FileBudget::reserve(U64 bytes, const char* what)
{
   const U64 left = bytesLeft();
   if (mRefused || bytes > left)
      return refuse(what, bytes, left, "bytes");
   mBytes += bytes;
   mReserved += bytes;
   return true;
}

bool FileBudget::work(U64 units, const char* what)
{
   const U64 left = workLeft();
   if (mRefused || units > left)
      return refuse(what, units, left, "units of work");
   mWork += units;
   return true;
}
