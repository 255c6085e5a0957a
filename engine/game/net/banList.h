// The server's ban list: the players a server has banned, by unique id (the
// address they came from is kept beside it), until a time or for good. Scripts add,
// test and remove bans through methods called on the class
// (BanList::add(...)), and save the list as a script that re-creates it.
#pragma once

#include "console/simObject.h"
#include "core/tVector.h"

class BanList : public SimObject
{
   typedef SimObject Parent;

public:
   enum
   {
      AddressSize = 128,   // the address field, terminator included
   };

   struct BanInfo
   {
      S32 uniqueId;
      char transportAddress[AddressSize];
      S32 bannedUntil;   // seconds since 1970; 0 for good
   };

   BanList() = default;
   DECLARE_CONOBJECT(BanList);

   // The one list the script methods act on.
   static BanList* instance();

   void addBan(S32 uniqueId, const char* transportAddress, S32 banTime);
   void addBanRelative(S32 uniqueId, const char* transportAddress, S32 numSeconds);
   void removeBan(S32 uniqueId, const char* transportAddress);
   bool isBanned(S32 uniqueId, const char* transportAddress);
   // Writes one line per entry that, executed as a script, adds it again.
   // False when the file could not be written.
   bool exportToFile(const char* fileName);

   const Vector<BanInfo>& entries() const { return mList; }
   void clearAll() { mList.clear(); }

   // The clock the list reads (seconds since 1970); tests set their own,
   // null restores the system's.
   static void setClock(U32 (*clock)());

private:
   Vector<BanInfo> mList;
};
