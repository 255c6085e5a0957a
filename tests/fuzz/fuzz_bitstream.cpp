// Bit-stream reads of every kind over any bytes. The input's first byte
// says how many of the following bytes are the program (one read per byte,
// its parameters drawn from the next bytes); the rest is the packet.
#include "fuzzHarness.h"

#include "console/consoleObject.h"
#include "core/bitStream.h"
#include "core/color.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

namespace
{
   // A cursor over the program's bytes, which stay owned by the caller. Past the end next() gives
   // 0 without moving, so a read whose parameters are cut off still runs, with zeros for them.
   struct Program
   {
      const uint8_t* bytes;
      size_t size;
      size_t at = 0;
      bool done() const { return at >= size; }
      U8 next() { return at < size ? bytes[at++] : 0; }
      // 1 to 32.
      S32 bits() { return S32(next() % 32) + 1; }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size == 0)
      return 0;
   // The count is cut to what is left after the first byte: 200 in a ten-byte input gives a
   // nine-byte program and an empty packet.
   size_t programSize = std::min<size_t>(data[0], size - 1);
   Program program{data + 1, programSize};
   std::vector<U8> packet(data + 1 + programSize, data + size);
   BitStream stream(packet.data(), U32(packet.size()));
   char stringBuffer[BitStream::StringBufferSize] = {};
   char text[256];

   while (!program.done())
   {
      U8 op = program.next();
      // The remainder picks the read, and the high bits of the same byte choose variants in some
      // cases: 9 and 129 both give case 9, but only 129 has 0x80 set and so sets a compression
      // point.
      switch (op % 24)
      {
      case 0:
      {
         U8 out[8];
         // 1 to 64 bits, so the result fits the eight bytes of out.
         stream.unpackBits(S32(program.next() % 64) + 1, out);
         break;
      }
      case 1: stream.unpackBool(); break;
      case 2: stream.unpackUInt(program.bits()); break;
      case 3: stream.unpackSignedInt(program.bits()); break;
      case 4:
      {
         U32 start = U32(program.next()) << (program.next() % 24);
         // Both shifts stop at 23, so the two terms together reach at most 510 << 23, which is
         // below 2^32, and end cannot wrap round below start.
         U32 end = start + (U32(program.next()) << (program.next() % 24));
         stream.readRangedU32(start, end);
         break;
      }
      case 5: stream.unpackUnitFloat(program.bits()); break;
      case 6: stream.unpackSignedUnitFloat(program.bits()); break;
      case 7:
      {
         Point3F v;
         stream.unpackUnitVector(&v, S32(program.next() % 20) + 4);
         break;
      }
      case 8:
      {
         Point3F v;
         stream.unpackNormalVector(&v, S32(program.next() % 16) + 2, S32(program.next() % 16) + 2);
         break;
      }
      case 9:
      {
         Point3F p;
         // The point is set or cleared on each pass through this case, so none carries over from
         // an earlier one.
         if (op & 0x80)
            stream.setCompressionPoint(Point3F(F32(program.next()), 2.5f, -7.0f));
         else
            stream.clearCompressionPoint();
         stream.unpackPoint(&p, (op & 0x40) ? 0.01f : 1.0f);
         break;
      }
      case 10:
      {
         F32 m[16];
         stream.unpackAffineTransform(m);
         break;
      }
      case 11:
      {
         MatrixF m;
         stream.unpackAffineTransform(&m);
         break;
      }
      case 12: stream.unpackClassId(program.next() % 4, program.next() % 4); break;
      case 13: stream.readHuffString(text, U32(program.next()) % sizeof(text) + 1); break;
      // The limit runs from 1 to 256, the size of text: a parameter of 0 gives 1 and 255 gives
      // 256.
      case 14: stream.readPString(text); break;
      case 15:
         // The setting stays on the stream for later operations, case 14 included, until this case
         // changes it again. The buffer is therefore declared outside the loop, to live as long as
         // the reads that may use it.
         stream.setStringBuffer((op & 0x80) ? stringBuffer : nullptr);
         stream.readPString(text);
         break;
      case 16: stream.readTableString((op & 0x80) != 0); break;
      case 17: stream.readLongString(program.next(), text); break;
      case 18: stream.readTextLine(text, U32(program.next()) % sizeof(text) + 1); break;
      case 19:
      {
         U8 out[256];
         // At most 255 bytes go into the 256 of out.
         stream.readBytes(program.next(), out);
         break;
      }
      case 20: stream.seek(program.next()); break;
      case 21:
      {
         U32 v32;
         U16 v16;
         F32 f;
         stream.read(&v32);
         stream.read(&v16);
         stream.read(&f);
         break;
      }
      case 22:
      {
         Point3F p;
         ColorI c;
         ColorF cf;
         stream.readPoint3F(&p);
         stream.readColorI(&c);
         stream.readColorF(&cf);
         break;
      }
      default:
         (void)stream.getReadByteSize();
         (void)stream.isValid();
         break;
      }
   }
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   // Every kind of value written, then the program that reads them back.
   std::vector<U8> buffer(1024);
   BitStream out(buffer.data(), U32(buffer.size()));
   out.packBool(true);
   out.packUInt(12345, 17);
   out.packSignedInt(-77, 9);
   out.writeRangedU32(300, 100, 1000);
   out.packUnitFloat(0.25f, 10);
   out.packSignedUnitFloat(-0.5f, 12);
   out.packUnitVector(Point3F(0.0f, 0.6f, 0.8f), 16);
   out.packNormalVector(Point3F(0.6f, 0.0f, 0.8f), 8, 6);
   out.packPoint(Point3F(1.0f, 2.0f, 3.0f), 0.01f);
   out.writeHuffString("hello huffman world", 255);
   out.writePString("plain string");
   U32 used = out.tell();
   // Widths are stored less what the reader adds back: 2, 16 reads an unsigned number of 17 bits,
   // and 7, 12 a unit vector with 16, as written above.
   const U8 program[] = {1, 2, 16, 3, 8, 4, 100, 0, 132, 2, 5, 9, 6, 11, 7, 12, 8, 6, 4, 9, 13, 200, 14};
   std::string bytes(1, char(sizeof(program)));
   bytes.append(reinterpret_cast<const char*>(program), sizeof(program));
   bytes.append(reinterpret_cast<const char*>(buffer.data()), used);
   seeds.add("typed", bytes);
   std::string all(1, char(24));
   for (int i = 0; i < 24; i++)
      all.push_back(char(i));
   all.append(64, char(0x5A));
   seeds.add("every-read", all);
}
