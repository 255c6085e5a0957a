// RIFF WAV chunk walking shared by the whole-file sound buffers and the WAV
// stream source.
#pragma once

#include "platform/types.h"

class Stream;

struct WavInfo
{
   S32 alFormat = 0x1101;   // AL_FORMAT_MONO16
   U32 frequency = 22050;
   U16 channels = 0;
   U16 bitsPerSample = 0;
   U32 dataOffset = 0;      // stream position of the first sample byte
   U32 dataSize = 0;        // bytes of whole sample frames inside the file
};

// Walks the chunks of a WAV stream from its start to the first "data" chunk
// that follows a PCM "fmt " chunk ("smpl" and unknown chunks are skipped,
// odd sizes padded). Refuses, with a console error naming `name`, files
// without the RIFF/WAVE tags and PCM formats other than 8 or 16 bits with
// 1 or 2 channels; false also when no playable data is found. The data size
// is bounded by the bytes the stream really holds.
bool readWavHeader(Stream& stream, const char* name, WavInfo* info);
