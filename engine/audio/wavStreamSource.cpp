/*
 * Plays a WAV file piece by piece: open finds the samples with readWavHeader, and readPiece then
 * hands them out in blocks. The stream position and mBytesLeft move together, so chunks after the
 * samples are not read as sound; rewind has to reset both.
 */
#include "audio/audioStreamSource.h"

#include "audio/openAL.h"
#include "audio/wavFile.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"

WavStreamSource::WavStreamSource(const char* filename) : FileStreamSource(filename) {}

WavStreamSource::~WavStreamSource()
{
   // An open that fails partway can leave the file open with mOpen unset, so mOpen alone does not
   // decide.
   if (mOpen || mBuffersMade || mStream)
      close();
}

U32 WavStreamSource::readPiece(char* out)
{
   U32 piece = mBytesLeft < U32(BufferSize) ? mBytesLeft : U32(BufferSize);
   // The end is flagged with the last piece itself, even when exactly BufferSize bytes were left,
   // not by an empty read after it.
   if (piece == mBytesLeft)
      mEndOfData = true;
   if (piece == 0 || !mStream->readBytes(piece, out))
   {
      mEndOfData = true;
      return 0;
   }
   mBytesLeft -= piece;
   return piece;
}

bool WavStreamSource::open()
{
   if (!openFile())
      return false;
   // The chunks are walked: extra chunks before the samples are skipped.
   WavInfo info;
   if (!readWavHeader(*mStream, mFilename, &info) || !mStream->seek(info.dataOffset))
      return false;
   mFormat = info.alFormat;
   mRate = S32(info.frequency);
   mDataSize = info.dataSize;
   mBytesLeft = mDataSize;
   mDataStart = info.dataOffset;

   char block[BufferSize];
   return queueFirstBuffers(block);
}

void WavStreamSource::rewind()
{
   mStream->seek(mDataStart);
   mBytesLeft = mDataSize;
   mEndOfData = false;
}

bool WavStreamSource::refill()
{
   char block[BufferSize];
   return refillProcessed(block);
}

void WavStreamSource::close()
{
   mOpen = false;
   releaseFileAndBuffers();
}

F32 WavStreamSource::GetElapsedTime()
{
   Con::warn("GetElapsedTime not implemented in WaveStreams yet");
   return -1.0f;
}

F32 WavStreamSource::GetTotalTime()
{
   Con::warn("GetTotalTime not implemented in WaveStreams yet");
   return -1.0f;
}

bool WavStreamSource::seekToTime(F32)
{
   Con::warn("seekToTime not implemented in WaveStreams yet");
   return false;
}
