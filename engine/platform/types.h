// Basic sized types used throughout the engine.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t S8;
typedef std::uint8_t U8;
typedef std::int16_t S16;
typedef std::uint16_t U16;
typedef std::int32_t S32;
typedef std::uint32_t U32;
typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef float F32;
typedef double F64;

typedef char UTF8;
typedef U16 UTF16;
typedef U32 UTF32;

static const U32 U32_MAX_VALUE = 0xFFFFFFFFu;
static const S32 S32_MAX_VALUE = 0x7FFFFFFF;

#define V_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

// A pointer handed out by the global StringTable: one per distinct text
// (compared case-insensitively unless asked otherwise), valid until shutdown.
typedef const char* InternedString;
