// CRC-32 (reflected polynomial 0xEDB88320, the published table) for resource
// and chunk checksums. No final inversion is applied: callers start from
// kCrc32Start, so results are the complement of the standard CRC-32.
#pragma once

#include "platform/types.h"

class Stream;

static const U32 kCrc32Start = 0xFFFFFFFFu;

// Folds size bytes of data into crc.
U32 crc32Buffer(const void* data, U32 size, U32 crc);
// Folds the whole stream into crc, read from position 0 in 4096-byte pieces;
// the stream is left at position 0. A failed read ends the fold there; then
// *complete (when given) is false.
U32 crc32Stream(Stream* stream, U32 crc, bool* complete = nullptr);
