/*
 * Keeps the server's bans in memory, one entry per unique id, and lets scripts change, test and
 * save them. The script methods at the end convert their arguments and pass them to the single
 * shared list. Relative bans become absolute end times and go through the same path as absolute
 * ones, where 0 means for good. Expired entries are dropped only while a ban is being tested, so
 * no timer is needed. An export writes calls that add the entries again through that path.
 */
#include "game/net/banList.h"

#include "console/console.h"
#include "console/consoleStaticMethod.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstring>
#include <string>

IMPLEMENT_CONOBJECT(BanList);

namespace
{
   U32 (*gClock)() = nullptr;

   S32 now()
   {
      return S32(gClock ? gClock() : Platform::currentTimeSeconds());
   }

   bool isIpText(const char* text)
   {
      return strCompareNNoCase(text, "ip:", 3) == 0;
   }

   // The address as the list keeps it: at most 127 characters, and for an
   // IP address text every port replaced by "*".
   void storedAddress(const char* text, char out[BanList::AddressSize])
   {
      strCopyN(out, text ? text : "", BanList::AddressSize - 1);
      out[BanList::AddressSize - 1] = 0;
      if (!isIpText(out))
         return;
      char* portColon = strFindChar(out + 3, ':');
      // Both the star and the new terminator must fit: a colon at index 125 puts the terminator at
      // 127, the last byte.
      if (portColon && U32(portColon - out) + 2 < U32(BanList::AddressSize))
      {
         portColon[1] = '*';
         portColon[2] = 0;
      }
   }
}

BanList* BanList::instance()
{
   static BanList* list = V_NEW BanList;
   return list;
}

void BanList::setClock(U32 (*clock)())
{
   gClock = clock;
}

void BanList::addBan(S32 uniqueId, const char* transportAddress, S32 banTime)
{
   // This comes before the search, so a time already past neither adds an entry nor alters an
   // existing one.
   if (banTime != 0 && banTime < now())
      return;
   for (U32 i = 0; i < mList.size(); i++)
      if (mList[i].uniqueId == uniqueId)
      {
         // A repeated id gets the new end time, even an earlier one, and keeps the address first
         // stored. This holds the list to one entry per id.
         mList[i].bannedUntil = banTime;
         return;
      }
   BanInfo info;
   std::memset(&info, 0, sizeof(info));
   info.uniqueId = uniqueId;
   storedAddress(transportAddress, info.transportAddress);
   info.bannedUntil = banTime;
   mList.push_back(info);
}

void BanList::addBanRelative(S32 uniqueId, const char* transportAddress, S32 numSeconds)
{
   S32 until = 0;
   if (numSeconds != -1)
   {
      // Far lengths end at the clock's last second rather than wrapping
      // round into the past.
      S64 end = S64(now()) + S64(numSeconds);
      until = end > 0x7FFFFFFF ? 0x7FFFFFFF : S32(end);
      // A computed end of exactly 0 would be read as a ban for good. With the clock at 1000 and a
      // length of -1000, the end becomes -1, which addBan refuses as past.
      if (until == 0)
         until = -1;
   }
   addBan(uniqueId, transportAddress, until);
}

void BanList::removeBan(S32 uniqueId, const char* transportAddress)
{
   (void)transportAddress;
   for (U32 i = 0; i < mList.size(); i++)
      if (mList[i].uniqueId == uniqueId)
      {
         // Stopping at the first match is enough because addBan never stores an id twice.
         mList.erase(i);
         return;
      }
}

bool BanList::isBanned(S32 uniqueId, const char* transportAddress)
{
   // A ban is by id: a household or LAN behind the banned player's address
   // keeps its other players, before and after the list is exported and
   // executed again.
   (void)transportAddress;
   S32 time = now();
   for (U32 i = 0; i < mList.size();)
   {
      // The comparison is strict, so a ban still holds during the second equal to bannedUntil.
      if (mList[i].bannedUntil != 0 && mList[i].bannedUntil < time)
      {
         mList.erase(i);
         // The index stays put, since erasing may have moved another entry into this slot.
         continue;
      }
      // A match ends the sweep, so expired entries further on stay until a later test reaches
      // them.
      if (mList[i].uniqueId == uniqueId)
         return true;
      i++;
   }
   return false;
}

bool BanList::exportToFile(const char* fileName)
{
   char path[1024];
   if (!Con::expandGamePath(path, sizeof(path), fileName) || !gResourceManager ||
       !Platform::isSafeWritePath(path))
      return false;

   std::string text;
   for (const BanInfo& info : mList)
   {
      U32 size = Con::escapedLength(info.transportAddress) + 1;
      std::string escaped(size, '\0');
      Con::addEscapes(escaped.data(), size, info.transportAddress);
      // Cuts the buffer at its terminator, as a zero byte left inside would end up in the script
      // text.
      escaped.resize(std::strlen(escaped.c_str()));
      text += "BanList::addAbsolute(" + std::to_string(info.uniqueId) + ", \"" + escaped + "\", " +
              std::to_string(info.bannedUntil) + ");\r\n";
   }

   FileStream file;
   if (!gResourceManager->openForSafeWriting(file, path))
      return false;
   // An empty list counts as written and leaves an empty script.
   bool written = text.empty() || file.writeBytes(U32(text.size()), text.data());
   // Finishing comes first in the condition so that it also runs after a failed write, and is told
   // of it.
   return gResourceManager->finishSafeWriting(file, path, written) && written;
}

// ---------------------------------------------------------------------------
// Script methods, called on the class

ConsoleStaticMethod(BanList, addAbsolute, void, 4, 4,
                    "( int ID, TransportAddress TA, int banTime )Ban a user until a given time.\n\n"
                    "@param ID Unique ID of the player.\n"
                    "@param TA Address from which the player connected.\n"
                    "@param banTime Time at which they will be allowed back in (seconds since 1970).")
{
   BanList::instance()->addBan(strToInt(argv[1]), argv[2], strToInt(argv[3]));
}

ConsoleStaticMethod(BanList, add, void, 4, 4,
                    "( int ID, TransportAddress TA, int banLength )Ban a user for banLength seconds.\n\n"
                    "@param ID Unique ID of the player.\n"
                    "@param TA Address from which the player connected.\n"
                    "@param banLength Length of the ban in seconds (-1: for good).")
{
   BanList::instance()->addBanRelative(strToInt(argv[1]), argv[2], strToInt(argv[3]));
}

ConsoleStaticMethod(BanList, removeBan, void, 3, 3,
                    "( int ID, TransportAddress TA )Unban someone.\n\n"
                    "@param ID Unique ID of the player.\n"
                    "@param TA Address from which the player connected.")
{
   BanList::instance()->removeBan(strToInt(argv[1]), argv[2]);
}

ConsoleStaticMethod(BanList, isBanned, bool, 3, 3,
                    "( int ID, TransportAddress TA )Is someone banned?\n\n"
                    "@param ID Unique ID of the player.\n"
                    "@param TA Address from which the player connected.")
{
   // Asking can shorten the list, and so change what a later export writes.
   return BanList::instance()->isBanned(strToInt(argv[1]), argv[2]);
}

ConsoleStaticMethod(BanList, export, void, 2, 2,
                    "(string filename)Dump the banlist to a file.\n\n"
                    "@param filename Path of the file to write.")
{
   BanList::instance()->exportToFile(argv[1]);
}
