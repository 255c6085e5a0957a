/*
 * Carries a script command and its arguments over a connection and runs it as a script function at
 * the other end. To send, queueRemoteCommand checks the command, registers its arguments with the
 * connection and queues an event whose constructor swaps local tag ids for the connection's
 * string-table indexes. On arrival unpackFrom fills the argument slots, and handle maps the
 * indexes to local ids, expands them to text and calls the function. Arguments sit in slots 1 to
 * mArgc, and slot 0 stays empty. The console functions at the end let scripts send commands and
 * manage tagged strings.
 */
#include "game/net/remoteCommandEvent.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "platform/platformMemory.h"
#include "sim/connectionStringTable.h"
#include "sim/netConnection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

IMPLEMENT_CO_NETEVENT(RemoteCommandEvent, NetEvent::ToAnySide);

namespace
{
   enum
   {
      ArgumentBufferSize = 1024,
      TaggedResultSize = 512,
   };

   // Received arguments and tagged expansions, one event at a time.
   char gArgumentBuffer[ArgumentBufferSize];

   // The copy includes the terminator and belongs to the event, which releases it with V_FREE in
   // handle or in its destructor.
   char* copyText(const char* text)
   {
      size_t length = std::strlen(text);
      char* copy = static_cast<char*>(V_ALLOC(length + 1));
      std::memcpy(copy, text, length + 1);
      return copy;
   }

   // The id of a tag value: a leading byte 1 is skipped, then decimal.
   U32 tagId(const char* text)
   {
      // Byte 1 followed by "12 Jump" gives 12, since strtoul stops at the first character that is
      // not a digit. Text without a leading number gives 0.
      if (U8(text[0]) == 1)
         text++;
      return U32(std::strtoul(text, nullptr, 10));
   }

   bool isTagged(const char* text)
   {
      return text && U8(text[0]) == 1;
   }

   // The text of a tag's entry when the id is in use.
   const char* tagText(U32 id)
   {
      return gNetStringTable ? gNetStringTable->stringForId(id) : nullptr;
   }

   // Accepts 1 to 199 ASCII letters, digits or underscores, not starting with a digit. The length
   // limit matters to handle: a nine-letter prefix, 199 characters and the terminator take 209 of
   // the 256 bytes of its function buffer.
   bool isIdentifier(const char* text)
   {
      if (!text || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') || text[0] == '_'))
         return false;
      for (const char* c = text; *c; c++)
         if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
      return std::strlen(text) < 200;
   }
}

// ---------------------------------------------------------------------------
// The event

RemoteCommandEvent::RemoteCommandEvent(S32 argc, const char** argv, NetConnection* connection)
{
   // Slots 1 to MaxRemoteCommandArgs are all there is room for, so further arguments are dropped.
   if (argc > MaxRemoteCommandArgs)
      argc = MaxRemoteCommandArgs;
   mArgc = argc;
   ConnectionStringTable* table = connection ? connection->getStringTable() : nullptr;
   for (S32 i = 0; i < argc; i++)
   {
      if (!isTagged(argv[i]))
      {
         mArgv[i + 1] = copyText(argv[i]);
         continue;
      }
      U32 id = tagId(argv[i]);
      // A tag that names no string would arrive as some other string of
      // the peer: it goes as an empty argument.
      if (!tagText(id))
      {
         mArgv[i + 1] = copyText("");
         continue;
      }
      mTagv[i + 1] = id;
      U32 index = table ? table->indexFor(id, nullptr) : 0;
      // Byte 1, at most ten digits and the terminator take 12 of these 16 bytes.
      char text[16];
      std::snprintf(text, sizeof(text), "\x01%u", index);
      mArgv[i + 1] = copyText(text);
   }
}

RemoteCommandEvent::~RemoteCommandEvent()
{
   for (S32 i = 1; i <= MaxRemoteCommandArgs; i++)
      V_FREE(mArgv[i]);
}

void RemoteCommandEvent::packInto(NetConnection* connection, BitStream* stream)
{
   // Five bits hold 0 to 31, which covers the limit of 20 arguments.
   stream->packUInt(U32(mArgc), CommandArgsBits);
   for (S32 i = 1; i <= mArgc; i++)
      connection->packString(stream, mArgv[i]);
}

void RemoteCommandEvent::unpackFrom(NetConnection* connection, BitStream* stream)
{
   // The five bits can also carry 0 or 21 to 31, so the count is checked before it is used to
   // index the slots.
   S32 count = S32(stream->unpackUInt(CommandArgsBits));
   if (!stream->isValid() || count < 1 || count > MaxRemoteCommandArgs)
   {
      connection->setLastError("Invalid packet.");
      return;
   }
   for (S32 i = 1; i <= count; i++)
   {
      connection->unpackString(stream, gArgumentBuffer);
      if (!stream->isValid())
         return;
      mArgv[i] = copyText(gArgumentBuffer);
      // Raised slot by slot, so that if the stream fails midway mArgc still counts just the slots
      // that were filled.
      mArgc = i;
   }
   if (!isTagged(mArgv[1]))
      connection->setLastError("Invalid packet.");
}

// Needs the arguments as they arrived: handle replaces the tags with their text, after which the
// indexes to count are gone.
U32 RemoteCommandEvent::countAgainstSender(NetConnection* connection)
{
   if (ConnectionStringTable* table = connection->getStringTable())
      for (S32 i = 1; i <= mArgc; i++)
         if (isTagged(mArgv[i]))
            table->noteStringUsed(tagId(mArgv[i]));
   return 1;
}

void RemoteCommandEvent::handle(NetConnection* connection)
{
   ConnectionStringTable* table = connection->getStringTable();
   // Runs from the last argument to the first because a tag's text may take the arguments after it
   // as parameters, and those must already be expanded. With three arguments, slot 3 is expanded
   // with none, slot 2 with one and slot 1 with two.
   for (S32 i = mArgc; i >= 1; i--)
   {
      if (!isTagged(mArgv[i]))
         continue;
      U32 remote = tagId(mArgv[i]);
      U32 local = table && remote < ConnectionStringTable::EntryCount ? table->receivedId(remote) : 0;
      // The entry lives as long as the event.
      mTagv[i] = local;
      expandTaggedString(local, gArgumentBuffer, ArgumentBufferSize, mArgc - i, const_cast<const char**>(mArgv + i + 1));
      V_FREE(mArgv[i]);
      // Copied out at once, as the next expansion overwrites the shared buffer.
      mArgv[i] = copyText(gArgumentBuffer);
   }

   // The name is what follows the first space of the expanded command: "7 Jump" gives "Jump", and
   // on a server the function is then serverCmdJump. Without a space the name is empty and is
   // refused below.
   const char* space = std::strchr(mArgv[1], ' ');
   const char* name = space ? space + 1 : "";
   if (!isIdentifier(name))
   {
      Con::error("RemoteCommandEvent::handle - refused a command that is not a name.");
      connection->setLastError("Invalid packet.");
      return;
   }
   bool toServer = connection->isConnectionToServer();
   char function[256];
   std::snprintf(function, sizeof(function), "%s%s", toServer ? "clientCmd" : "serverCmd", name);

   // The largest call is the function, the connection id and arguments 2 to 20, which makes 21
   // entries of the 22.
   const char* argv[MaxRemoteCommandArgs + 2];
   S32 argc = 0;
   argv[argc++] = function;
   char idText[16];
   if (!toServer)
   {
      // A server function gets the id of the calling connection as its first argument, so the
      // script knows which client sent the command.
      std::snprintf(idText, sizeof(idText), "%d", S32(connection->getId()));
      argv[argc++] = idText;
   }
   for (S32 i = 2; i <= mArgc; i++)
      argv[argc++] = mArgv[i];
   Con::execute(argc, argv);
}

// ---------------------------------------------------------------------------
// Sending

namespace
{
   // The command name the peer will call: its tag expanded with the
   // arguments, as RemoteCommandEvent::handle expands it on arrival.
   std::string commandNameAtPeer(S32 argc, const char** argv)
   {
      std::vector<std::string> texts(argv, argv + argc);
      std::vector<const char*> pointers(size_t(argc), nullptr);
      char expanded[ArgumentBufferSize];
      // Last to first, as in handle, so that later arguments are text by the time an earlier tag
      // uses them.
      for (S32 i = argc - 1; i >= 0; i--)
      {
         if (isTagged(argv[i]))
         {
            U32 id = tagId(argv[i]);
            if (!tagText(id))
               texts[size_t(i)].clear();
            else
            {
               // The pointers are taken afresh for each expansion because replacing a string's
               // text can move its characters.
               for (S32 k = i + 1; k < argc; k++)
                  pointers[size_t(k)] = texts[size_t(k)].c_str();
               expandTaggedString(id, expanded, ArgumentBufferSize, argc - i - 1, pointers.data() + i + 1);
               texts[size_t(i)] = expanded;
            }
         }
      }
      size_t space = texts[0].find(' ');
      return space == std::string::npos ? std::string() : texts[0].substr(space + 1);
   }
}

void queueRemoteCommand(NetConnection* connection, S32 argc, const char** argv)
{
   if (argc < 1 || !isTagged(argv[0]) || !tagText(tagId(argv[0])))
   {
      Con::errorOfType(ConsoleTypeScript, "Remote Command Error - command must be a tag.");
      return;
   }
   // Trailing empty arguments are not sent: a command with "a", "", "" goes out with "a" alone. An
   // empty argument before a filled one stays, to keep positions, and the command itself is not
   // removed.
   while (argc > 1 && !argv[argc - 1][0])
      argc--;
   if (argc > RemoteCommandEvent::MaxRemoteCommandArgs)
      argc = RemoteCommandEvent::MaxRemoteCommandArgs;
   // The peer refuses a command that is not a name and drops the
   // connection for it: it is refused here, and the connection goes on.
   std::string name = commandNameAtPeer(argc, argv);
   if (!isIdentifier(name.c_str()))
   {
      Con::errorOfType(ConsoleTypeScript,
                       "Remote Command Error - command \"%s\" is not a name: it takes letters, digits and '_', and "
                       "does not begin with a digit.",
                       name.c_str());
      return;
   }
   // Done before the event is built, because its constructor asks the connection's table for the
   // index of each tag.
   for (S32 i = 0; i < argc; i++)
      connection->registerTaggedArgument(argv[i]);
   connection->queueEvent(V_NEW RemoteCommandEvent(argc, argv, connection));
}

// ---------------------------------------------------------------------------
// Script functions

ConsoleFunctionGroupBegin(Net, "Functions for use with the network; tagged strings and remote commands.");

// The limit of 21 is the function's own name plus the 20 arguments an event can hold. Without a
// server connection the call does nothing.
ConsoleFunction(commandToServer, void, 2, 21, "(string func, ...)Send a command to the server.")
{
   if (GameConnection* connection = GameConnection::getServerConnection())
      queueRemoteCommand(connection, argc - 1, argv + 1);
}

// One more than commandToServer, for the client id. An id that names no connection is ignored.
ConsoleFunction(commandToClient, void, 3, 22, "(NetConnection client, string func, ...)")
{
   NetConnection* connection = dynamic_cast<NetConnection*>(Sim::lookupObject(argv[1]));
   if (connection)
      queueRemoteCommand(connection, argc - 2, argv + 2);
}

ConsoleFunction(removeTaggedString, void, 2, 2, "(int tag)")
{
   // The check for an empty text keeps argv[1] + 1 inside the string.
   if (gNetStringTable && argv[1][0])
      gNetStringTable->removeTaggedString(U32(std::strtoul(argv[1] + 1, nullptr, 10)), true);
}

ConsoleFunction(addTaggedString, const char*, 2, 2, "(string str)")
{
   if (!gNetStringTable)
      return "";
   U32 id = gNetStringTable->insertString(argv[1]);
   gNetStringTable->incScriptRef(id);
   gNetStringTable->removeTaggedString(id, false);
   char* result = Con::resultBuffer(16);
   std::snprintf(result, 16, "\x01%u", id % 100000000u);
   return result;
}

ConsoleFunction(getTaggedString, const char*, 2, 2, "(int tag)")
{
   // tagId takes the number with or without the leading byte 1, so both forms work here.
   const char* text = tagText(tagId(argv[1]));
   return text ? text : "";
}

// Replaces %1 to %9 in the tag's text with the arguments after the tag: "Hi %1!" with "Bob" gives
// "Hi Bob!". The limit of 11 is the function's name, the tag and nine values. An unknown tag gives
// an empty text.
ConsoleFunction(buildTaggedString, const char*, 2, 11, "(string format, ...)")
{
   char* result = Con::resultBuffer(TaggedResultSize);
   result[0] = 0;
   const char* text = tagText(tagId(argv[1]));
   if (!text)
      return result;
   U32 room = TaggedResultSize - 1;
   U32 w = 0;
   for (const char* s = text; *s && w < room; s++)
   {
      if (s[0] == '%' && s[1] >= '1' && s[1] <= '9')
      {
         S32 index = s[1] - '1';
         // A marker without an argument ends the result there; the rest of the text is not copied.
         if (index + 2 >= argc)
            break;
         const char* arg = argv[index + 2];
         U32 length = U32(std::strlen(arg));
         // A value that does not fit whole is left out and ends the result, so no value is cut in
         // the middle.
         if (length > room - w)
            break;
         std::memcpy(result + w, arg, length);
         w += length;
         // Skips the marker's digit; the loop's own step skips the '%'.
         s++;
         continue;
      }
      result[w++] = *s;
   }
   result[w] = 0;
   return result;
}

ConsoleFunctionGroupEnd(Net);
