// FilterStream: the base of streams that work through another, attached
// stream (not owned). ResizeFilterStream shows a window of the attached stream
// as a stream of its own, read-only.
#pragma once

#include "core/stream.h"

class FilterStream : public Stream
{
public:
   ~FilterStream() override = default;

   virtual bool attach(Stream* stream) = 0;
   virtual void detach() = 0;
   virtual Stream* underlying() = 0;

   // Reads forward to the attached stream and take over its status. Writes
   // are refused. The rest forwards to the attached stream.
   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   // Filters never write: the write bit is never answered.
   bool supports(U32 capabilities) const override;
   U32 tell() override;
   bool seek(U32 position) override;
   U32 length() override;
};

class ResizeFilterStream : public FilterStream
{
public:
   ResizeFilterStream() = default;
   ~ResizeFilterStream() override;

   // The whole stream becomes the window; the status is StreamEOS until a
   // window is set.
   bool attach(Stream* stream) override;
   void detach() override;
   Stream* underlying() override { return mStream; }

   // Refused when nothing is attached, when start is not below the attached
   // stream's length or when the window reaches past its end.
   bool setWindow(U32 start, U32 size);

   bool readBytes(U32 size, void* buffer) override;
   U32 tell() override { return mStream ? mPosition : 0; }
   bool seek(U32 position) override;
   U32 length() override { return mWindowSize; }

   ResizeFilterStream(const ResizeFilterStream&) = delete;
   ResizeFilterStream& operator=(const ResizeFilterStream&) = delete;

protected:
   // A window whose attached stream no one else uses: a read leaves that
   // stream where it ended instead of putting it back, and the next read
   // seeks it only when it stands elsewhere.
   void setSoleReader(bool sole) { mSoleReader = sole; }

private:
   bool mSoleReader = false;
   Stream* mStream = nullptr;
   U32 mWindowStart = 0;
   U32 mWindowSize = 0;
   U32 mPosition = 0;
};
