// Image files written at test time (tests and benchmarks): GIF through
// giflib, JPEG through libjpeg, BMP and the engine's own ".bm8" by hand, and
// PNG and JPEG files laid out byte by byte where a test needs a file no
// library would write (chunks that claim too much, scans that hold nothing).
#pragma once

#include "core/color.h"
#include "platform/types.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

namespace imagefix
{
   typedef std::vector<U8> Bytes;

   inline void put16(Bytes& b, U16 v)
   {
      b.push_back(U8(v));
      b.push_back(U8(v >> 8));
   }

   inline void put32(Bytes& b, U32 v)
   {
      for (int i = 0; i < 4; i++)
         b.push_back(U8(v >> (8 * i)));
   }

   inline int gifWriteToVector(GifFileType* gif, const GifByteType* data, int length)
   {
      Bytes* out = static_cast<Bytes*>(gif->UserData);
      out->insert(out->end(), data, data + length);
      return length;
   }

   // A GIF of one image on its screen, with the screen's colour map; a
   // graphic control extension comes first, naming a transparent index
   // unless it is -1.
   struct GifImage
   {
      int screenW = 4, screenH = 3, background = 0;
      int left = 1, top = 1, w = 2, h = 2;
      std::vector<GifPixelType> indices;   // w x h, rows top first
      std::vector<GifColorType> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
      int transparent = -1;
   };

   inline Bytes writeGif(const GifImage& image)
   {
      Bytes out;
      int error = 0;
      GifFileType* gif = EGifOpen(&out, gifWriteToVector, &error);
      ColorMapObject* map = GifMakeMapObject(int(image.colours.size()), image.colours.data());
      EGifPutScreenDesc(gif, image.screenW, image.screenH, 8, image.background, map);
      GifByteType control[4] = {GifByteType(image.transparent >= 0 ? 1 : 0), 0, 0,
                                GifByteType(image.transparent >= 0 ? image.transparent : 0)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
      EGifPutImageDesc(gif, image.left, image.top, image.w, image.h, false, nullptr);
      std::vector<GifPixelType> rows = image.indices;
      for (int y = 0; y < image.h; y++)
         EGifPutLine(gif, rows.data() + y * image.w, image.w);
      EGifCloseFile(gif, &error);
      GifFreeMapObject(map);
      return out;
   }

   // The information header is 40 bytes unless headerSize says more (its
   // masks then in place, the rest zero); the texels follow at dataOffset
   // when it is given, else right after the colour table. An 8-bit file's
   // colour table holds the colours given, else colorsUsed (or 256) made-up
   // entries: blue i, green 255 - i, red i / 2.
   struct BmpLayout
   {
      U32 compression = 0;
      U32 headerSize = 40;
      std::vector<U32> masks;   // after a 40-byte header, or inside a larger one
      U32 dataOffset = 0;
      std::vector<ColorI> colours;
   };

   inline Bytes writeBmp(S32 w, S32 h, U16 bits, const Bytes& rows, U32 colorsUsed = 0, const BmpLayout& layout = {})
   {
      Bytes b;
      if (!layout.colours.empty())
         colorsUsed = U32(layout.colours.size());
      put16(b, 0x4D42);
      put32(b, 0);
      put16(b, 0);
      put16(b, 0);
      put32(b, layout.dataOffset ? layout.dataOffset : 54);
      put32(b, layout.headerSize);
      put32(b, U32(w));
      put32(b, U32(h));
      put16(b, 1);
      put16(b, bits);
      put32(b, layout.compression);
      for (int i = 0; i < 3; i++)
         put32(b, 0);
      put32(b, colorsUsed);
      put32(b, 0);
      for (U32 m : layout.masks)
         put32(b, m);
      while (b.size() < 14 + layout.headerSize)
         b.push_back(0);
      if (bits == 8)
         for (U32 i = 0; i < (colorsUsed ? colorsUsed : 256); i++)
         {
            ColorI c = layout.colours.empty() ? ColorI(U8(i / 2), U8(255 - i), U8(i)) : layout.colours[i];
            b.push_back(c.blue);
            b.push_back(c.green);
            b.push_back(c.red);
            b.push_back(0);
         }
      while (b.size() < layout.dataOffset)
         b.push_back(0xEE);
      b.insert(b.end(), rows.begin(), rows.end());
      return b;
   }

   // A palette in the engine's stream form: the colours given, else made-up
   // ones (i, i, 255 - i).
   inline void putPalette(Bytes& b, U32 type, const std::vector<ColorI>& colours = {})
   {
      put32(b, 1);
      put32(b, type);
      for (U32 i = 0; i < 256; i++)
      {
         ColorI c = i < colours.size() ? colours[i] : colours.empty() ? ColorI(U8(i), U8(i), U8(255 - i)) : ColorI();
         b.push_back(c.red);
         b.push_back(c.green);
         b.push_back(c.blue);
         b.push_back(c.alpha);
      }
   }

   // A one-level ".bm8" of w x h indices (rows top first).
   inline Bytes writeBm8(U32 w, U32 h, const Bytes& indices, U32 paletteType, const std::vector<ColorI>& colours = {})
   {
      Bytes b;
      put32(b, U32(indices.size()));
      put32(b, w);
      put32(b, h);
      put32(b, 1);
      put32(b, 1);
      put32(b, 0);
      putPalette(b, paletteType, colours);
      b.insert(b.end(), indices.begin(), indices.end());
      return b;
   }

   struct JpegOptions
   {
      bool progressive = false;
      bool arithmetic = false;
      bool fullSampling = false;   // 4:4:4 instead of the library's 4:2:0
      int quality = 0;             // 0: the library's default
      bool cmyk = false;           // four bytes a pixel instead of RGB
   };

   // A w x h JPEG through libjpeg; fill(row, y) writes the w * 3 bytes
   // (w * 4 in CMYK) of row y.
   template <class Fill>
   Bytes writeJpeg(uint32_t w, uint32_t h, const JpegOptions& options, Fill fill)
   {
      jpeg_compress_struct info;
      jpeg_error_mgr err;
      info.err = jpeg_std_error(&err);
      jpeg_create_compress(&info);
      unsigned char* mem = nullptr;
      unsigned long size = 0;
      jpeg_mem_dest(&info, &mem, &size);
      info.image_width = w;
      info.image_height = h;
      info.input_components = options.cmyk ? 4 : 3;
      info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
      jpeg_set_defaults(&info);
      if (options.quality > 0)
         jpeg_set_quality(&info, options.quality, TRUE);
      if (options.fullSampling)
         for (int c = 0; c < info.num_components; c++)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
      if (options.progressive)
         jpeg_simple_progression(&info);
      info.arith_code = options.arithmetic ? TRUE : FALSE;
      jpeg_start_compress(&info, TRUE);
      Bytes row(size_t(w) * size_t(info.input_components));
      while (info.next_scanline < h)
      {
         fill(row.data(), uint32_t(info.next_scanline));
         JSAMPROW r = row.data();
         jpeg_write_scanlines(&info, &r, 1);
      }
      jpeg_finish_compress(&info);
      jpeg_destroy_compress(&info);
      Bytes out(mem, mem + size);
      free(mem);
      return out;
   }

   // --- files laid out by hand --------------------------------------------------

   inline void putBig32(Bytes& b, U32 v)
   {
      for (int shift = 24; shift >= 0; shift -= 8)
         b.push_back(U8(v >> shift));
   }

   // One PNG chunk; length is what its header claims (the data's size when
   // ~0u), so a chunk may claim more than it holds.
   inline Bytes pngChunk(const char* type, const Bytes& data, U32 length = ~0u)
   {
      Bytes chunk;
      putBig32(chunk, length == ~0u ? U32(data.size()) : length);
      Bytes body(type, type + 4);
      body.insert(body.end(), data.begin(), data.end());
      chunk.insert(chunk.end(), body.begin(), body.end());
      putBig32(chunk, U32(crc32(0, body.data(), uInt(body.size()))));
      return chunk;
   }

   inline Bytes zlibPacked(const Bytes& data)
   {
      uLongf size = compressBound(uLong(data.size()));
      Bytes packed(size);
      compress2(packed.data(), &size, data.data(), uLong(data.size()), 9);
      packed.resize(size);
      return packed;
   }

   // The signature and header of a PNG of 8-bit samples.
   inline Bytes pngStart(U32 w, U32 h, U8 colorType, U8 interlace = 0)
   {
      Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      Bytes header;
      putBig32(header, w);
      putBig32(header, h);
      header.insert(header.end(), {8, colorType, 0, 0, interlace});
      const Bytes chunk = pngChunk("IHDR", header);
      out.insert(out.end(), chunk.begin(), chunk.end());
      return out;
   }

   // The image data and end of a w x h grey PNG, every texel 0.
   inline Bytes pngBlankGreyEnd(U32 w, U32 h)
   {
      Bytes out = pngChunk("IDAT", zlibPacked(Bytes(size_t(w + 1) * h, 0)));
      const Bytes end = pngChunk("IEND", {});
      out.insert(out.end(), end.begin(), end.end());
      return out;
   }

   inline void jpegSegment(Bytes& out, U8 marker, const Bytes& data)
   {
      out.insert(out.end(), {0xFF, marker, U8((data.size() + 2) >> 8), U8(data.size() + 2)});
      out.insert(out.end(), data.begin(), data.end());
   }

   // A progressive grey JPEG of w x h (multiples of 8) whose first scan
   // codes every DC value as 0 in one bit, followed by `emptyScans` AC scans
   // that hold no coefficient (each block inside an end-of-band run): the
   // decoder goes over every block in each of them. In the arithmetic form
   // the scans hold no bytes at all, and a comment the size of a coded DC
   // scan keeps the file as large as the Huffman one's first scan.
   inline Bytes emptyScansJpeg(U32 w, U32 h, U32 emptyScans, bool arithmetic)
   {
      Bytes out = {0xFF, 0xD8};
      Bytes table(65, 1);
      table[0] = 0;
      jpegSegment(out, 0xDB, table);
      jpegSegment(out, arithmetic ? 0xCA : 0xC2,
                  {8, U8(h >> 8), U8(h), U8(w >> 8), U8(w), 1, 1, 0x11, 0});
      const U32 blocks = (w / 8) * (h / 8);
      const Bytes dcScan = {1, 1, 0x00, 0, 0, 0}, acScan = {1, 1, 0x00, 1, 63, 0};
      if (arithmetic)
      {
         jpegSegment(out, 0xDA, dcScan);
         jpegSegment(out, 0xFE, Bytes(blocks / 8, 'x'));
      }
      else
      {
         // One 1-bit code each: DC difference 0, and an end-of-band run
         // of 2^14 plus 14 more bits.
         Bytes dc(17, 0), ac(17, 0);
         dc[0] = 0x00;
         dc[1] = 1;
         dc.push_back(0x00);
         ac[0] = 0x10;
         ac[1] = 1;
         ac.push_back(0xE0);
         jpegSegment(out, 0xC4, dc);
         jpegSegment(out, 0xC4, ac);
         jpegSegment(out, 0xDA, dcScan);
         out.insert(out.end(), blocks / 8, 0x00);
      }
      for (U32 i = 0; i < emptyScans; i++)
      {
         jpegSegment(out, 0xDA, acScan);
         if (!arithmetic)
         {
            // Runs of 32,767 blocks (code 0, then 14 bits of ones) until
            // every block is covered, padded with ones.
            U64 bits = 0, count = 0;
            Bytes data;
            auto put = [&](U32 value, U32 n) {
               for (U32 k = n; k-- > 0;)
               {
                  bits = (bits << 1) | ((value >> k) & 1);
                  if (++count == 8)
                  {
                     data.push_back(U8(bits));
                     if (U8(bits) == 0xFF)
                        data.push_back(0);
                     bits = count = 0;
                  }
               }
            };
            for (U32 covered = 0; covered < blocks; covered += 32767)
            {
               put(0, 1);
               put(0x3FFF, 14);
            }
            while (count)
               put(1, 1);
            out.insert(out.end(), data.begin(), data.end());
         }
      }
      out.insert(out.end(), {0xFF, 0xD9});
      return out;
   }
}
