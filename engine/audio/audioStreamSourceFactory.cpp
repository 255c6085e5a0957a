/*
 * Chooses the stream class from the name alone, without touching the file, and returns a new,
 * unopened object.
 */
#include "audio/audioStreamSource.h"

#include "platform/platformMemory.h"
#include "platform/platformString.h"

AudioStreamSource* createStreamSource(const char* filename)
{
   if (!filename)
      return nullptr;
   if (strCompareNoCase(filename, "oggMixedStream") == 0)
      return V_NEW OggMixedStreamSource(filename);
   size_t len = strLength(filename);
   // Keeps the suffix pointer inside the string: "a.ogg" has length 5, so the comparison starts at
   // index 1.
   if (len < 4)
      return nullptr;
   if (strCompareNoCase(filename + len - 4, ".wav") == 0)
      return V_NEW WavStreamSource(filename);
   if (strCompareNoCase(filename + len - 4, ".ogg") == 0)
      return V_NEW VorbisStreamSource(filename);
   return nullptr;
}
