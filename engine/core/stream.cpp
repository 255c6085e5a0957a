// The typed and composite operations every stream shares, built on the two
// transfer operations.
#include "core/stream.h"

#include "core/color.h"
#include "core/stringTable.h"
#include "math/mPoint.h"
#include "platform/platformString.h"

#include <cstring>

const char* Stream::statusName(S32 status)
{
   switch (status)
   {
      case StreamOk:
         return "StreamOk";
      case StreamIOError:
         return "StreamIOError";
      case StreamEOS:
         return "StreamEOS";
      case StreamIllegalCall:
         return "StreamIllegalCall";
      case StreamClosed:
         return "StreamClosed";
      case StreamUnknownError:
         return "StreamUnknownError";
      default:
         return "Invalid Stream::Status";
   }
}

bool Stream::readExactly(U32 size, void* buffer)
{
   const U32 before = tell();
   // readBytes may return true for a short read, so the distance tell() moved decides. StreamEOS
   // alone is no failure: if the position moved by size, all the bytes came.
   return readBytes(size, buffer) && (mStatus == StreamOk || mStatus == StreamEOS) && tell() - before == size;
}

void Stream::readPString(char buffer[256])
{
   // One byte holds at most 255, so the terminator lands at buffer[255] at the latest.
   U8 length = 0;
   if (!read(&length))
   {
      buffer[0] = 0;
      return;
   }
   // A short read leaves zeros rather than stale bytes in the buffer.
   std::memset(buffer, 0, length);
   // The result is not passed on; a caller learns of a failure from getStatus().
   readBytes(length, buffer);
   buffer[length] = 0;
}

bool Stream::writePString(const char* text, S32 maxLength)
{
   S32 length = text ? S32(std::strlen(text)) : 0;
   if (maxLength < 0)
      maxLength = 0;
   // The length must fit its single byte: 300 characters with a maxLength of 400 are cut to 255.
   if (maxLength > 255)
      maxLength = 255;
   if (length > maxLength)
      length = maxLength;
   U8 lengthByte = U8(length);
   bool ok = write(lengthByte);
   if (length > 0)
      ok = writeBytes(U32(length), text);
   return ok;
}

InternedString Stream::readTableString(bool caseSensitive)
{
   char buffer[256];
   readPString(buffer);
   // The table copies a new text, so the stack buffer may go; a failed length read interns the
   // empty string.
   return gStringTable->intern(buffer, caseSensitive);
}

bool Stream::writeLongString(U32 maxLength, const char* text)
{
   U32 length = text ? U32(std::strlen(text)) : 0;
   if (length > maxLength)
      length = maxLength;
   bool ok = write(length);
   if (length > 0)
      ok = writeBytes(length, text);
   return ok;
}

bool Stream::readLongString(U32 maxLength, char* buffer)
{
   U32 length = 0;
   if (!read(&length))
   {
      buffer[0] = 0;
      return false;
   }
   // Checked before any byte is stored: at length == maxLength the terminator already takes the
   // last of the maxLength + 1 bytes.
   if (length > maxLength)
   {
      mStatus = StreamIOError;
      buffer[0] = 0;
      return false;
   }
   std::memset(buffer, 0, length);
   bool ok = readBytes(length, buffer);
   buffer[length] = 0;
   return ok;
}

bool Stream::writeTextLine(const char* text)
{
   bool ok = true;
   if (text && *text)
      ok = writeBytes(U32(std::strlen(text)), text);
   // A null or empty text still gets its line ending, which is also attempted after the text
   // failed.
   return writeBytes(2, "\r\n") && ok;
}

void Stream::readTextLine(char* buffer, U32 size)
{
   if (!buffer || size == 0)
      return;
   U32 count = 0;
   for (;;)
   {
      U8 c = 0;
      // A transfer that fails, or that reports the end (nothing delivered),
      // ends the line.
      if (!readBytes(1, &c) || getStatus() == StreamEOS)
         break;
      if (c == '\r')
         continue;
      if (c == '\n')
         break;
      // One place is kept for the terminator. With size 4, the input abcdef stores abc, consumes
      // d, and the next call starts at e.
      if (count < size - 1)
         buffer[count++] = char(c);
      else
         break;   // the line is full: this character is dropped
   }
   buffer[count] = 0;
}

bool Stream::writeColorI(const ColorI& color)
{
   bool ok = write(color.red);
   // The call stands left of ||, so it runs whatever the earlier ones returned.
   ok = write(color.green) || ok;
   ok = write(color.blue) || ok;
   ok = write(color.alpha) || ok;
   return ok;
}

bool Stream::readColorI(ColorI* color)
{
   bool ok = read(&color->red);
   ok = read(&color->green) || ok;
   ok = read(&color->blue) || ok;
   ok = read(&color->alpha) || ok;
   return ok;
}

namespace
{
   // channel x 255 + 0.5, integer part, low 8 bits. Values outside what an
   // integer holds (and NaN) come out as 0 rather than undefined behaviour.
   U8 channelToByte(F32 channel)
   {
      // 0.5 gives 128 and 1.0 gives 255; larger channels wrap rather than clamp, so 2.0 gives 510
      // and then 254.
      F32 v = channel * 255.0f + 0.5f;
      // Written as a negated test because NaN fails both comparisons and so returns 0 too.
      if (!(v > -2147483648.0f && v < 2147483648.0f))
         return 0;
      return U8(U32(S32(v)) & 0xFF);
   }
}

bool Stream::writeColorF(const ColorF& color)
{
   ColorI bytes(channelToByte(color.red), channelToByte(color.green), channelToByte(color.blue),
                channelToByte(color.alpha));
   return writeColorI(bytes);
}

bool Stream::readColorF(ColorF* color)
{
   ColorI bytes;
   bool ok = readColorI(&bytes);
   // A round trip through bytes is not exact: 0.5 is written as 128 and comes back as about 0.502.
   const F32 scale = 1.0f / 255.0f;
   color->red = F32(bytes.red) * scale;
   color->green = F32(bytes.green) * scale;
   color->blue = F32(bytes.blue) * scale;
   color->alpha = F32(bytes.alpha) * scale;
   return ok;
}

bool Stream::writePoint3F(const Point3F& point)
{
   bool ok = write(point.x);
   // The call precedes &&, so a failure does not stop the later coordinates, yet the result stays
   // false.
   ok = write(point.y) && ok;
   ok = write(point.z) && ok;
   return ok;
}

bool Stream::readPoint3F(Point3F* point)
{
   bool ok = read(&point->x);
   ok = read(&point->y) && ok;
   ok = read(&point->z) && ok;
   return ok;
}
