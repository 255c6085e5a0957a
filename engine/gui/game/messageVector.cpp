/*
 * Keeps text lines in mLines and reports each change to the subscribed views through a callback
 * that carries a position. Every text is a heap copy belonging to its line, made on insertion and
 * freed on deletion or in the destructor. insertLine and deleteLine alter mLines first and notify
 * afterwards, so a view that applies the messages in order ends with the same positions. The
 * script methods test their arguments, then use these same members, and copy any line text they
 * return into the console's result buffer.
 */
#include "gui/game/messageVector.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>
#include <string>

IMPLEMENT_CONOBJECT(MessageVector);

MessageVector::MessageVector() = default;

MessageVector::~MessageVector()
{
   // Only the text copies are freed here; telling the spectators is the work of onRemove.
   for (U32 i = 0; i < mLines.size(); i++)
      V_FREE(mLines[i].text);
   mLines.clear();
}

void MessageVector::notify(MessageCode message, U32 index)
{
   // A spectator may unsubscribe while it is told: the list is read afresh
   // for each one.
   for (U32 i = 0; i < mSpectators.size(); i++)
   {
      // Taken by value, because the callback may change mSpectators and so move or erase the entry
      // being used.
      Spectator s = mSpectators[i];
      s.callback(s.userData, message, index);
   }
}

void MessageVector::onRemove()
{
   // The lines stay in mLines while their removal is announced, unlike in deleteLine, so a
   // callback can still read line i. Going backwards keeps each index right for a view that drops
   // its own entries one by one: three lines give 2, 1, 0, and then the vector's own message.
   for (U32 i = mLines.size(); i-- > 0;)
      notify(LineRemovedMsg, i);
   notify(VectorRemovedMsg, 0);
   mSpectators.clear();
   Parent::onRemove();
}

void MessageVector::insertLine(U32 position, const char* text, S32 tag)
{
   // The line count itself is allowed and appends: with three lines, position 3 adds at the end,
   // while 4 is ignored silently.
   if (position > mLines.size())
      return;
   MessageLine line;
   // Null text is stored as an empty string, so code that measures or copies a line needs no null
   // test. The extra byte carries the terminator along in the same memcpy.
   const U32 length = U32(std::strlen(text ? text : ""));
   line.text = static_cast<char*>(V_ALLOC(length + 1));
   std::memcpy(line.text, text ? text : "", length + 1);
   line.tag = tag;
   mLines.insert(position, line);
   notify(LineAddedMsg, position);
}

void MessageVector::deleteLine(U32 position)
{
   if (position >= mLines.size())
      return;
   // The text goes before the erase, which drops the pointer to it. When the spectators hear of
   // it, position already names the following line or the end, so the deleted text can no longer
   // be read.
   V_FREE(mLines[position].text);
   mLines.erase(position);
   notify(LineRemovedMsg, position);
}

bool MessageVector::isSubscribed(void* userData) const
{
   // userData alone identifies a spectator. The callback is not compared, so one pointer cannot be
   // subscribed with two callbacks.
   for (U32 i = 0; i < mSpectators.size(); i++)
      if (mSpectators[i].userData == userData)
         return true;
   return false;
}

void MessageVector::subscribeSpectator(SpectatorCallback callback, void* userData)
{
   if (isSubscribed(userData))
      return;
   mSpectators.push_back(Spectator{callback, userData});
   // Only the newcomer gets this replay, first line to last, as if the lines were being appended
   // one after another.
   for (U32 i = 0; i < mLines.size(); i++)
      callback(userData, LineAddedMsg, i);
}

void MessageVector::unregisterSpectator(void* userData)
{
   for (U32 s = 0; s < mSpectators.size(); s++)
   {
      if (mSpectators[s].userData != userData)
         continue;
      // A copy, since the callbacks below may alter the list.
      Spectator spectator = mSpectators[s];
      for (U32 i = mLines.size(); i-- > 0;)
         spectator.callback(userData, LineRemovedMsg, i);
      // Searched again by userData: after the callbacks, index s may name another spectator or lie
      // past the end.
      for (U32 k = 0; k < mSpectators.size(); k++)
         if (mSpectators[k].userData == userData)
         {
            mSpectators.erase(k);
            break;
         }
      return;
   }
   Con::error("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!");
}

void MessageVector::clear()
{
   // Deleting from the back moves no other line, and each deletion is announced with the index it
   // had: 2, 1, 0 for three lines.
   while (mLines.size())
      deleteLine(mLines.size() - 1);
}

bool MessageVector::dump(const char* path, const char* header)
{
   // Printed before the path is tested, so the line appears in the console even when nothing gets
   // written.
   Con::print("Dumping message vector %s to %s...", getName() ? getName() : "", path);
   // Inside the game's folders only, and replacing an old file only once
   // the new one is complete.
   if (!gResourceManager || !Platform::isSafeWritePath(path))
      return false;
   // The whole file is built in memory first: the optional header, the line count, then one row
   // per line with the tag before the text. Header "Log" and a single line "hi" with tag 0 give
   // the rows "Log", "1" and "0 hi".
   std::string text;
   if (header)
      text.append(header).append("\r\n");
   text.append(std::to_string(mLines.size())).append("\r\n");
   for (U32 i = 0; i < mLines.size(); i++)
   {
      const char* line = mLines[i].text;
      // Each byte escapes to at most four characters.
      const U32 size = U32(std::strlen(line)) * 4 + 1;
      char* escaped = static_cast<char*>(V_ALLOC(size));
      Con::addEscapes(escaped, size, line);
      text.append(std::to_string(mLines[i].tag)).append(" ").append(escaped).append("\r\n");
      V_FREE(escaped);
   }
   FileStream file;
   if (!gResourceManager->openForSafeWriting(file, path))
      return false;
   bool written = file.writeBytes(U32(text.size()), text.data());
   // finishSafeWriting stands first so that it runs after a failed write too, and it is told of
   // the failure through written.
   return gResourceManager->finishSafeWriting(file, path, written) && written;
}

// ---------------------------------------------------------------------------
// Script methods

namespace
{
   // Positions are read as unsigned numbers: -1 is far out of range.
   U32 positionArgument(const char* text)
   {
      // "-1" becomes 4294967295, so callers need a single upper-bound test and none for negative
      // values.
      return U32(strToInt(text));
   }
}

ConsoleMethod(MessageVector, clear, void, 2, 2, "Clear the message vector.")
{
   object->clear();
}

ConsoleMethod(MessageVector, pushBackLine, void, 4, 4, "(string msg, int tag=0)Push a line onto the back of the list.")
{
   object->insertLine(object->getNumLines(), argv[2], strToInt(argv[3]));
}

ConsoleMethod(MessageVector, popBackLine, bool, 2, 2, "()Pop a line from the back of the list; destroys the line.")
{
   // On an empty vector the count minus one would wrap to a huge unsigned number, so this case is
   // answered first, with an error and false.
   if (object->getNumLines() == 0)
   {
      Con::error("MessageVector::popBackLine(): underflow");
      return false;
   }
   object->deleteLine(object->getNumLines() - 1);
   return true;
}

ConsoleMethod(MessageVector, pushFrontLine, void, 3, 4, "(string msg, int tag=0)Push a line onto the front of the vector.")
{
   object->insertLine(0, argv[2], argc > 3 ? strToInt(argv[3]) : 0);
}

ConsoleMethod(MessageVector, popFrontLine, bool, 2, 2, "Pop a line from the front of the vector, destroying the line.")
{
   if (object->getNumLines() == 0)
   {
      Con::error("MessageVector::popFrontLine(): underflow");
      return false;
   }
   object->deleteLine(0);
   return true;
}

ConsoleMethod(MessageVector, insertLine, bool, 4, 5,
              "(int insertPos, string msg, int tag=0)Insert a new line into the vector at the specified position.")
{
   U32 position = positionArgument(argv[2]);
   // The member insertLine returns nothing for a bad position, so the test is made here to give
   // the script its false. A position equal to the count is accepted and appends.
   if (position > object->getNumLines())
      return false;
   object->insertLine(position, argv[3], argc > 4 ? strToInt(argv[4]) : 0);
   return true;
}

ConsoleMethod(MessageVector, deleteLine, bool, 3, 3, "(int deletePos)Delete the line at the specified position.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   U32 position = positionArgument(argv[2]);
   if (position >= object->getNumLines())
      return false;
   object->deleteLine(position);
   return true;
}

ConsoleMethod(MessageVector, dump, void, 3, 4,
              "(string filename, string header=NULL)Dump the message vector to a file, optionally prefixing a header.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   char path[1024];
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
   {
      // Prints the same line as the member dump, here with the path as the script gave it, since
      // no expanded path is available.
      Con::print("Dumping message vector %s to %s...", object->getName() ? object->getName() : "", argv[2]);
      return;
   }
   object->dump(path, argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(MessageVector, getNumLines, S32, 2, 2, "Get the number of lines in the vector.")
{
   return S32(object->getNumLines());
}

ConsoleMethod(MessageVector, getLineTextByTag, const char*, 3, 3,
              "(int tag)Scan through the lines in the vector, returning the first line that has a matching tag.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   S32 tag = strToInt(argv[2]);
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).tag == tag)
      {
         // The script gets a copy, because the line's own text is freed as soon as the line is
         // deleted.
         const char* text = object->getLine(i).text;
         char* out = Con::resultBuffer(U32(std::strlen(text)) + 1);
         std::strcpy(out, text);
         return out;
      }
   return "";
}

ConsoleMethod(MessageVector, getLineIndexByTag, S32, 3, 3,
              "(int tag)Scan through the vector, returning the line number of the first line that matches the "
              "specified tag; else returns -1 if no match was found.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   S32 tag = strToInt(argv[2]);
   // With duplicate tags the lowest index wins, in step with getLineTextByTag.
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).tag == tag)
         return S32(i);
   return -1;
}

ConsoleMethod(MessageVector, getLineText, const char*, 3, 3, "(int line)Get the text at a specified line.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   U32 line = positionArgument(argv[2]);
   // getLine indexes without a test of its own, so the bound has to be checked before the call.
   if (line >= object->getNumLines())
   {
      Con::error("MessageVector::getLineText(con): out of bounds line");
      return "";
   }
   const char* text = object->getLine(line).text;
   char* out = Con::resultBuffer(U32(std::strlen(text)) + 1);
   std::strcpy(out, text);
   return out;
}

ConsoleMethod(MessageVector, getLineTag, S32, 3, 3, "(int line)Get the tag of a specified line.")
{
   ScriptNumbers numbers("MessageVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   U32 line = positionArgument(argv[2]);
   if (line >= object->getNumLines())
   {
      // 0 is also a valid tag, so this message is what tells a bad index from a line tagged 0.
      Con::error("MessageVector::getLineTag(con): out of bounds line");
      return 0;
   }
   return object->getLine(line).tag;
}
