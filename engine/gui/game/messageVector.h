// MessageVector: an ordered list of text lines, each with an integer tag,
// behind chat windows and message logs. Scripts push, insert, delete and
// query lines and dump the list to a text file; views subscribe as
// spectators and are told of every inserted and deleted line by position
// (and of the vector's removal), so each keeps its own per-line layout in
// step without polling.
#pragma once

#include "console/simObject.h"
#include "core/tVector.h"

class MessageVector : public SimObject
{
   typedef SimObject Parent;

public:
   enum MessageCode
   {
      LineAddedMsg = 0,
      LineRemovedMsg = 1,
      VectorRemovedMsg = 2,
   };

   // A spectator is told (userData, message code, line index).
   typedef void (*SpectatorCallback)(void* userData, MessageCode message, U32 index);

   struct MessageLine
   {
      char* text;   // owned copy
      S32 tag;
   };

   MessageVector();
   ~MessageVector() override;

   DECLARE_CONOBJECT(MessageVector);

   void onRemove() override;

   // position 0 to the line count; the spectators are told after the change.
   virtual void insertLine(U32 position, const char* text, S32 tag);
   // position below the line count.
   virtual void deleteLine(U32 position);

   // Appends a spectator (nothing when userData is subscribed already) and
   // tells it of every line there is.
   void subscribeSpectator(SpectatorCallback callback, void* userData);
   // Tells the spectator every line went (last first), then forgets it.
   void unregisterSpectator(void* userData);
   bool isSubscribed(void* userData) const;

   void clear();
   U32 getNumLines() const { return mLines.size(); }
   const MessageLine& getLine(U32 index) const { return mLines[index]; }
   // Writes the lines to path (a header first when given); false when the
   // file cannot be written.
   bool dump(const char* path, const char* header);

private:
   struct Spectator
   {
      SpectatorCallback callback;
      void* userData;
   };

   void notify(MessageCode message, U32 index);

   Vector<MessageLine> mLines;
   Vector<Spectator> mSpectators;
};
