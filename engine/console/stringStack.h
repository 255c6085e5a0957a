// ScriptStringStack: the one buffer through which every string value, call
// argument and call result of the interpreter passes. Strings are built in
// place: concatenation appends to the previous string, call arguments stand
// one after another, and a closed call frame becomes an argument vector that
// points into the buffer.
//
// The buffer holds at most maxTextBytes(): a text that would take it past
// that (a value read, a concatenation's next part, a native result) is
// refused with an error and left out, and the script goes on. So no text a
// script builds nears the 32-bit lengths the interpreter keeps, and a
// runaway loop meets an error rather than the end of the machine's memory.
#pragma once

#include "platform/types.h"

#include <cstddef>

class ScriptStringStack
{
public:
   enum
   {
      InitialBufferSize = 10240,
      InitialArgBufferSize = 4096,
      GrowthSlack = 2048,
      // Room a call leaves for its result between the frame's position and
      // its first argument; larger native results go to the argument buffer.
      ResultSpace = 512,
      MaxArgs = 20,
      InitialDepth = 1024,
   };
   enum : U32
   {
      DefaultMaxTextBytes = 256u << 20,
      // The preference is taken within these (at the most, four times a
      // text still fits the 32-bit sizes natives compute for results).
      LeastMaxTextBytes = 64u << 10,
      MostMaxTextBytes = 512u << 20,
   };
   // "$pref::Script::maxTextBytes" (bound when the console starts; 0 or
   // less for the default) and the bound it gives.
   static S32 smMaxTextBytes;
   static U32 maxTextBytes();

   ScriptStringStack();
   ~ScriptStringStack();

   // ---- the current string (buffer + start, up to its NUL)
   void setStringValue(const char* text);
   // The same for a text whose length is known.
   void setStringValueN(const char* text, U32 length);
   void setIntValue(S32 value);
   void setFloatValue(F64 value);
   const char* getStringValue() const { return buffer + start; }
   S64 getIntValue() const;
   F64 getFloatValue() const;
   InternedString getInternedValue() const;
   U32 getLength() const { return len; }

   // ---- structure (the hot ones inline: the interpreter runs one or more
   // per instruction)
   void advance()
   {
      pushStart(start);
      start += len;
      len = 0;
   }
   void advanceChar(char c)
   {
      pushStart(start);
      start += len;
      if (start + 2 > bufferSize)
         validateBufferSize(start + 2);
      buffer[start] = c;
      buffer[start + 1] = 0;
      start += 1;
      len = 0;
   }
   void push()
   {
      pushStart(start);
      if (start + len + 2 > bufferSize)
         validateBufferSize(start + len + 2);
      buffer[start + len] = 0;
      buffer[start + len + 1] = 0;
      start += len + 1;
      len = 0;
   }
   // push() of the text of an integral number under a million in
   // magnitude (its "%d" and "%g" text): the number is kept beside the saved
   // offset, so that a script callee takes the argument as a number, and
   // its text is written into the room kept for it only when something
   // reads it (writeArgumentTexts, or a pop).
   __attribute__((always_inline)) void pushNumber(F64 value)
   {
      pushStart(start);
      if (start + NumberTextSize + 1 > bufferSize)
         validateBufferSize(start + NumberTextSize + 1);
      startNumbers[startStackSize - 1] = value;
      startUnwritten[startStackSize - 1] = 1;
      start += NumberTextSize;
      buffer[start] = 0;
      len = 0;
   }
   // "%d" of the value, written into out (room for 21 characters); returns
   // the length.
   static U32 formatInt(char* out, S64 value);
   void rewind();
   void rewindTerminate();
   // Pops the saved string and compares it with the current one ignoring
   // case; the saved position becomes current and empty. 1 when equal.
   U32 compare();
   void pushFrame()
   {
      pushFrameOffset(startStackSize);
      pushStart(start);
      start += ResultSpace;
      if (start + len + 1 > bufferSize)
         validateBufferSize(start + len + 1);
   }
   // Closes the top frame into argv (name first, then at most MaxArgs
   // argument strings); start returns to where the frame was opened.
   void takeArgs(const char* name, S32* argc, const char*** outArgv)
   {
      U32 base = numFrames ? frameOffsets[--numFrames] : 0;
      if (base > startStackSize)
         base = startStackSize;
      // The frame's strings were saved at positions base + 1 and above; the
      // one at base is where the frame was opened.
      U32 first = base + 1;
      U32 count = startStackSize > first ? startStackSize - first : 0;
      if (count > MaxArgs)
         count = MaxArgs;
      argv[0] = name;
      for (U32 i = 0; i < count; i++)
         argv[i + 1] = buffer + startStack[first + i];
      *argc = S32(count + 1);
      *outArgv = argv;
      argsFirst = first;
      argsCount = count;

      if (base < startStackSize)
         start = startStack[base];
      startStackSize = base;
      len = 0;
   }

   // Writes the texts of the argv taken last that were pushed as numbers
   // and not written yet (all of them, or argument i: 1 for the first
   // after the name). Before anything but a script callee reads argv, and
   // before the next push.
   void writeArgumentTexts()
   {
      for (U32 i = argsFirst; i < argsFirst + argsCount; i++)
         if (startUnwritten[i])
            writeNumberText(i);
   }
   void writeArgumentText(U32 i)
   {
      if (i - 1 < argsCount && startUnwritten[argsFirst + i - 1])
         writeNumberText(argsFirst + i - 1);
   }
   // The number argument i (1 for the first after the name) of the argv
   // taken last was pushed with (pushNumber); false for a plain text. Valid
   // until the next push.
   bool argumentNumber(U32 i, F64* value) const
   {
      if (i - 1 >= argsCount)
         return false;
      F64 number = startNumbers[argsFirst + i - 1];
      if (number != number)
         return false;
      *value = number;
      return true;
   }

   // ---- native result space
   // Makes sure the buffer holds at least size bytes (contents kept; grows
   // to size + GrowthSlack).
   void validateBufferSize(U32 size);
   // Whether the buffer may hold size bytes; a refusal (the text of length
   // bytes left out) is reported.
   bool fitsText(std::size_t size, std::size_t length);
   // Room for size bytes at the current position (for writing the current
   // string in place; then setCurrentLength).
   char* reserveCurrent(U32 size)
   {
      if (start + size > bufferSize)
         validateBufferSize(start + size);
      return buffer + start;
   }
   void setCurrentLength(U32 length) { len = length; }
   void validateArgBufferSize(U32 size);
   char* resultBuffer(U32 size);
   char* scratchBuffer(U32 size);
   // The interpreter recognises a native result written in place.
   bool isCurrentPosition(const char* text) const { return text == buffer + start; }
   // After a native wrote its result in place: len is recomputed.
   void takeInPlaceResult();
   void resetFunctionOffset() { functionOffset = 0; }

   // Number of saved strings and open frames (balance checks in tests).
   U32 savedCount() const { return startStackSize; }
   U32 frameCount() const { return numFrames; }

   char* buffer = nullptr;
   U32 bufferSize = 0;
   U32 start = 0;
   U32 len = 0;
   U32 functionOffset = 0;
   char* argBuffer = nullptr;
   U32 argBufferSize = 0;

   ScriptStringStack(const ScriptStringStack&) = delete;
   ScriptStringStack& operator=(const ScriptStringStack&) = delete;

private:
   void pushStart(U32 offset)
   {
      if (startStackSize == startStackCapacity)
         growStartStack();
      startNumbers[startStackSize] = NoNumber;
      startUnwritten[startStackSize] = 0;
      startStack[startStackSize++] = offset;
   }
   void pushFrameOffset(U32 offset)
   {
      if (numFrames == frameCapacity)
         growFrameOffsets();
      frameOffsets[numFrames++] = offset;
   }
   U32 popStart()
   {
      // An unbalanced pop keeps the stack at its bottom rather than reading
      // below it.
      if (!startStackSize)
         return 0;
      startStackSize--;
      if (startUnwritten[startStackSize])
         writeNumberText(startStackSize);
      return startStack[startStackSize];
   }
   void growStartStack();
   void writeNumberText(U32 index)
   {
      formatInt(buffer + startStack[index], S64(startNumbers[index]));
      startUnwritten[index] = 0;
   }
   void growFrameOffsets();

   // Saved string offsets and, per open frame, the saved-offset count. They
   // grow past their initial 1024 entries instead of overrunning.
   U32* startStack = nullptr;
   // Beside each saved offset: the number its string was pushed with, or
   // NoNumber (a NaN).
   F64* startNumbers = nullptr;
   static constexpr F64 NoNumber = __builtin_nan("");
   // Beside each saved offset: 1 while the text of a number pushed there
   // is not written yet ("-999999" and its end take NumberTextSize).
   U8* startUnwritten = nullptr;
   enum { NumberTextSize = 8 };
   // A native's result past the bound goes here (it is refused when it
   // becomes the current string); freed at the next request.
   char* oversize = nullptr;
   char* oversizeBuffer(std::size_t size);
   U32 argsFirst = 0;
   U32 argsCount = 0;
   U32 startStackSize = 0;
   U32 startStackCapacity = 0;
   U32* frameOffsets = nullptr;
   U32 numFrames = 0;
   U32 frameCapacity = 0;
   const char* argv[MaxArgs + 1];
};

extern ScriptStringStack gStringStack;
