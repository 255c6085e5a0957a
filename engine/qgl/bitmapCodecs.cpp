// PNG (libpng), JPEG (libjpeg 62) and GIF (giflib) reading and writing of
// GBitmaps through engine streams. A library error never ends the program:
// the error handlers jump back and the read or write reports failure.
//
// The functions that set a jump point hold no objects with destructors, so
// jumping back skips nothing that had to run.
#include "qgl/gBitmap.h"

#include "console/console.h"
#include "core/stream.h"
#include "platform/platformMemory.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace
{
   // Reads up to n bytes; the count actually read (short at the end of the
   // stream), 0 on another failure.
   U32 readSome(Stream& stream, U32 n, void* buffer)
   {
      // A read that meets the end delivers the bytes there and fails with
      // StreamEOS: the count is what the position moved, never what was
      // asked.
      U32 before = stream.tell();
      if (!stream.readBytes(n, buffer) && stream.getStatus() != Stream::StreamEOS)
         return 0;
      U32 after = stream.tell();
      return after > before ? std::min(n, after - before) : 0;
   }

   // The bytes of the stream after its position.
   U64 bytesLeft(Stream& stream)
   {
      const U32 position = stream.tell(), total = stream.length();
      return total > position ? total - position : 0;
   }

   // --- PNG ------------------------------------------------------------------

   // Deflate codes at most 258 bytes in two bits (a longest match of the
   // nearest distance, both with one-bit codes): image data can come from no
   // fewer bytes than an 1032nd of its size.
   const U64 DeflateBytesPerByte = 1032;

   // Everything a PNG read or write changes after its jump point lives here,
   // in memory, so it is still right after a jump back.
   struct PngIo
   {
      Stream* stream;
      png_bytep* rows;
      char message[256];
   };

   void pngError(png_structp png, png_const_charp message)
   {
      PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
      std::snprintf(io->message, sizeof(io->message), "'%s': %s", io->stream->budget().name(),
                    message ? message : "");
      png_longjmp(png, 1);
   }

   void pngWarning(png_structp, png_const_charp)
   {
   }

   void pngRead(png_structp png, png_bytep data, png_size_t length)
   {
      // A read the file cannot fill is an error: libpng would go on over
      // bytes that were never written.
      PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
      if (length > 0xFFFFFFFFu || !io->stream->readExactly(U32(length), data))
         png_error(png, "the file ends before the data it claims");
   }

   // The engine reads a picture's image and transparency, nothing else: every
   // other chunk (texts, profiles, palettes of suggestions) is skipped
   // unread and never inflated or kept. No chunk may claim more than the rest
   // of the file holds (libpng allocates a chunk before it reads it), nor
   // more than the file's budget has left.
   void limitPngRead(png_structp png, Stream& stream)
   {
      png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
      png_set_user_limits(png, GBitmap::MaxReadSide, GBitmap::MaxReadSide);
      const U64 left = std::min<U64>(bytesLeft(stream), stream.budget().bytesLeft());
      png_set_chunk_malloc_max(png, png_alloc_size_t(std::max<U64>(left, 1)));
      png_set_chunk_cache_max(png, 16);
   }

   void pngWrite(png_structp png, png_bytep data, png_size_t length)
   {
      PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
      if (!io->stream->writeBytes(U32(length), data))
         png_error(png, "write to the stream failed");
   }

   void pngFlush(png_structp)
   {
   }

   // --- JPEG -----------------------------------------------------------------

   const U32 JpegBufferSize = 4096;
   // The memory limit of a JPEG decode: per texel of the budget, the 16-bit
   // coefficients of three components (a progressive file keeps them all),
   // and a fixed slack for tables and row buffers.
   const U64 JpegBytesPerPixel = 6;
   const U64 JpegMemorySlack = 16u << 20;
   // Every 8x8 block of every component is coded in a Huffman-coded scan
   // with at least one bit (its DC code), so a file holding fewer bytes
   // than an eighth of its blocks cannot fill its frame. An arithmetic-coded
   // scan can code a flat frame in far less, leaving the decoder to make up
   // the rest: the same rule holds for it, so a few bytes never ask for a
   // whole frame.
   const U64 JpegBlocksPerByte = 8;

   // The 8x8 blocks of a JPEG frame, over all its components (after the header).
   U64 jpegBlockCount(const jpeg_decompress_struct& info)
   {
      S32 maxH = 1, maxV = 1;
      for (S32 i = 0; i < info.num_components; i++)
      {
         maxH = std::max(maxH, S32(info.comp_info[i].h_samp_factor));
         maxV = std::max(maxV, S32(info.comp_info[i].v_samp_factor));
      }
      U64 blocks = 0;
      for (S32 i = 0; i < info.num_components; i++)
      {
         const U64 h = U64(std::max(1, S32(info.comp_info[i].h_samp_factor)));
         const U64 v = U64(std::max(1, S32(info.comp_info[i].v_samp_factor)));
         const U64 width = (U64(info.image_width) * h + U64(maxH) - 1) / U64(maxH);
         const U64 height = (U64(info.image_height) * v + U64(maxV) - 1) / U64(maxV);
         blocks += ((width + 7) / 8) * ((height + 7) / 8);
      }
      return blocks;
   }

   // A GIF's screen up to this size is the bitmap; a larger one is cut to
   // the part the image reaches (its right and bottom edges), which may be
   // at most GifScreenPerImage times the image.
   const U64 GifFreeScreenTexels = 1024 * 1024;
   const U64 GifScreenPerImage = 16;
   // An LZW code of at most 12 bits stands for at most 4096 indices: image
   // data can come from no fewer bytes than a 2731st of its texels.
   const U64 GifTexelsPerByte = 2731;

   struct JpegError
   {
      jpeg_error_mgr manager;
      jmp_buf jump;
   };

   void jpegErrorExit(j_common_ptr info)
   {
      JpegError* error = reinterpret_cast<JpegError*>(info->err);
      char message[JMSG_LENGTH_MAX];
      (*info->err->format_message)(info, message);
      Con::error("GBitmap - JPEG error: %s", message);
      longjmp(error->jump, 1);
   }

   void jpegOutputMessage(j_common_ptr)
   {
   }

   // Charges each scan of a decode to the file's budget as it begins: the
   // decoder works over every block of the scan's components, whatever the
   // scan holds, so a few bytes of empty scans cost as much as full ones.
   struct JpegProgress
   {
      jpeg_progress_mgr manager;
      Stream* stream;
      JpegError* error;
      S32 scan;
   };

   void jpegProgress(j_common_ptr common)
   {
      if (!common->is_decompressor)
         return;
      j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
      JpegProgress* progress = reinterpret_cast<JpegProgress*>(info->progress);
      if (info->input_scan_number == progress->scan)
         return;
      progress->scan = info->input_scan_number;
      U64 blocks = 0;
      for (S32 i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; i++)
         if (const jpeg_component_info* component = info->cur_comp_info[i])
            blocks += U64(component->width_in_blocks) * component->height_in_blocks;
      char what[64];
      std::snprintf(what, sizeof(what), "scan %d of a %ux%u image", info->input_scan_number,
                    U32(info->image_width), U32(info->image_height));
      if (!progress->stream->budget().work(blocks * DCTSIZE2, what))
         longjmp(progress->error->jump, 1);
   }

   struct JpegSource
   {
      jpeg_source_mgr manager;
      Stream* stream;
      JOCTET buffer[JpegBufferSize];
   };

   void sourceInit(j_decompress_ptr)
   {
   }

   boolean sourceFill(j_decompress_ptr info)
   {
      JpegSource* src = reinterpret_cast<JpegSource*>(info->src);
      U32 n = readSome(*src->stream, JpegBufferSize, src->buffer);
      if (n == 0)
      {
         // A truncated file ends with an inserted end marker, as the
         // library's own sources do.
         src->buffer[0] = 0xFF;
         src->buffer[1] = JPEG_EOI;
         n = 2;
      }
      src->manager.next_input_byte = src->buffer;
      src->manager.bytes_in_buffer = n;
      return TRUE;
   }

   void sourceSkip(j_decompress_ptr info, long count)
   {
      JpegSource* src = reinterpret_cast<JpegSource*>(info->src);
      while (count > 0)
      {
         if (count <= long(src->manager.bytes_in_buffer))
         {
            src->manager.next_input_byte += count;
            src->manager.bytes_in_buffer -= size_t(count);
            return;
         }
         count -= long(src->manager.bytes_in_buffer);
         sourceFill(info);
      }
   }

   void sourceTerm(j_decompress_ptr)
   {
   }

   struct JpegDestination
   {
      jpeg_destination_mgr manager;
      Stream* stream;
      JOCTET buffer[JpegBufferSize];
   };

   void failWrite(j_compress_ptr info)
   {
      Con::error("GBitmap::saveJpeg - write to the stream failed.");
      longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
   }

   void destInit(j_compress_ptr info)
   {
      JpegDestination* dest = reinterpret_cast<JpegDestination*>(info->dest);
      dest->manager.next_output_byte = dest->buffer;
      dest->manager.free_in_buffer = JpegBufferSize;
   }

   boolean destEmpty(j_compress_ptr info)
   {
      JpegDestination* dest = reinterpret_cast<JpegDestination*>(info->dest);
      if (!dest->stream->writeBytes(JpegBufferSize, dest->buffer))
         failWrite(info);
      dest->manager.next_output_byte = dest->buffer;
      dest->manager.free_in_buffer = JpegBufferSize;
      return TRUE;
   }

   void destTerm(j_compress_ptr info)
   {
      JpegDestination* dest = reinterpret_cast<JpegDestination*>(info->dest);
      U32 used = U32(JpegBufferSize - dest->manager.free_in_buffer);
      if (used && !dest->stream->writeBytes(used, dest->buffer))
         failWrite(info);
   }

   // --- GIF ------------------------------------------------------------------

   int gifRead(GifFileType* gif, GifByteType* buffer, int length)
   {
      Stream* stream = static_cast<Stream*>(gif->UserData);
      return length > 0 ? int(readSome(*stream, U32(length), buffer)) : 0;
   }
}

// ---------------------------------------------------------------------------
// PNG

bool GBitmap::readPngWithin(Stream& stream, U32 maxSide)
{
   U8 signature[8];
   if (!stream.readBytes(8, signature) || png_sig_cmp(signature, 0, 8) != 0)
      return false;

   PngIo* io = static_cast<PngIo*>(V_ALLOC(sizeof(PngIo)));
   io->stream = &stream;
   io->rows = nullptr;
   io->message[0] = 0;
   png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, io, pngError, pngWarning);
   png_infop info = png ? png_create_info_struct(png) : nullptr;
   if (!png || !info)
   {
      png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
      V_FREE(io);
      return false;
   }
   if (setjmp(png_jmpbuf(png)))
   {
      Con::error("Error reading PNG file:\n %s", io->message);
      png_destroy_read_struct(&png, &info, nullptr);
      if (io->rows)
         V_FREE(io->rows);
      V_FREE(io);
      freePixels();
      return false;
   }

   png_set_read_fn(png, io, pngRead);
   png_set_sig_bytes(png, 8);
   limitPngRead(png, stream);
   png_read_info(png, info);
   freePixels();

   png_uint_32 w = 0, h = 0;
   int depth = 0, colorType = 0;
   png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
   if (maxSide && (w > maxSide || h > maxSide))
   {
      Con::error("GBitmap::readPng - a %ux%u image is larger than the %u pixels a side allowed here.", U32(w), U32(h),
                 maxSide);
      png_destroy_read_struct(&png, &info, nullptr);
      V_FREE(io);
      return false;
   }
   // The rows as the file codes them, before any expansion: the rest of the
   // file must be able to hold them before room is made for the image.
   const U64 codedBytes = U64(png_get_rowbytes(png, info)) * h;
   const U64 left = bytesLeft(stream);
   if (left * DeflateBytesPerByte < codedBytes)
   {
      Con::error("GBitmap::readPng - a %ux%u image with %llu bytes of image data is not read: its data ends early.",
                 U32(w), U32(h), (unsigned long long)left);
      png_destroy_read_struct(&png, &info, nullptr);
      V_FREE(io);
      return false;
   }
   if (depth == 16)
      png_set_strip_16(png);
   bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
   if (transparent)
      png_set_expand(png);

   S32 fmt = RGB;
   switch (colorType)
   {
   case PNG_COLOR_TYPE_GRAY:
      png_set_expand(png);
      if (transparent)
      {
         // Grey with a transparent value expands to grey and alpha: taken
         // as RGBA so every texel has room for both.
         png_set_gray_to_rgb(png);
         fmt = RGBA;
      }
      else
         fmt = Alpha;
      break;
   case PNG_COLOR_TYPE_RGB:
   case PNG_COLOR_TYPE_PALETTE:
      png_set_expand(png);
      fmt = transparent ? RGBA : RGB;
      break;
   case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_expand(png);
      png_set_gray_to_rgb(png);
      fmt = RGBA;
      break;
   case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_expand(png);
      fmt = RGBA;
      break;
   default:
      fmt = RGB;
      break;
   }
   png_read_update_info(png, info);
   png_size_t rowBytes = png_get_rowbytes(png, info);

   if (h > 2048)
   {
      Con::error("Error, cannot load pngs taller than 2048 pixels!");
      png_destroy_read_struct(&png, &info, nullptr);
      V_FREE(io);
      return false;
   }
   if (!acceptableSize(w, h) || rowBytes != png_size_t(w) * bytesPerPixelOf(fmt))
   {
      Con::error("GBitmap::readPng - unsupported layout (%ux%u, %u bytes a row).", U32(w), U32(h),
                 U32(rowBytes));
      png_destroy_read_struct(&png, &info, nullptr);
      V_FREE(io);
      return false;
   }
   // An interlaced image is delivered in seven passes over its rows.
   const U32 passes = png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? 1 : 7;
   if (!allocateFrom(stream, w, h, fmt, passes))
   {
      png_destroy_read_struct(&png, &info, nullptr);
      V_FREE(io);
      return false;
   }
   io->rows = static_cast<png_bytep*>(V_ALLOC(sizeof(png_bytep) * h));
   for (U32 i = 0; i < h; i++)
      io->rows[i] = getMipAddress(0) + i * rowBytes;
   png_read_image(png, io->rows);
   png_read_end(png, nullptr);
   png_destroy_read_struct(&png, &info, nullptr);
   V_FREE(io->rows);
   V_FREE(io);
   return true;
}

bool GBitmap::writePngWith(Stream& stream, S32 level, S32 strategy, S32 filters) const
{
   if ((format != RGB && format != RGBA && format != Alpha) || height >= 4096 || !pixels)
      return false;
   PngIo* io = static_cast<PngIo*>(V_ALLOC(sizeof(PngIo)));
   io->stream = &stream;
   io->rows = nullptr;
   io->message[0] = 0;
   png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, io, pngError, pngWarning);
   png_infop info = png ? png_create_info_struct(png) : nullptr;
   if (!png || !info)
   {
      png_destroy_write_struct(png ? &png : nullptr, nullptr);
      V_FREE(io);
      return false;
   }
   if (setjmp(png_jmpbuf(png)))
   {
      Con::error("Error writing PNG file:\n %s", io->message);
      png_destroy_write_struct(&png, &info);
      V_FREE(io);
      return false;
   }
   png_set_write_fn(png, io, pngWrite, pngFlush);
   png_set_compression_strategy(png, strategy);
   png_set_compression_window_bits(png, 15);
   png_set_compression_level(png, level);
   png_set_filter(png, 0, filters);
   int colorType = format == RGB ? PNG_COLOR_TYPE_RGB : format == RGBA ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY;
   png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
   png_write_info(png, info);
   for (U32 y = 0; y < height; y++)
      png_write_row(png, const_cast<png_bytep>(getTexelAddress(0, y)));
   png_write_end(png, nullptr);
   png_destroy_write_struct(&png, &info);
   V_FREE(io);
   return true;
}

bool GBitmap::savePng(Stream& stream) const
{
   return writePngWith(stream, 6, 0, PNG_ALL_FILTERS);
}

// ---------------------------------------------------------------------------
// JPEG

bool GBitmap::readJpeg(Stream& stream)
{
   jpeg_decompress_struct* info =
      static_cast<jpeg_decompress_struct*>(V_ALLOC(sizeof(jpeg_decompress_struct)));
   JpegError* error = static_cast<JpegError*>(V_ALLOC(sizeof(JpegError)));
   JpegSource* source = static_cast<JpegSource*>(V_ALLOC(sizeof(JpegSource)));
   JpegProgress* progress = static_cast<JpegProgress*>(V_ALLOC(sizeof(JpegProgress)));
   // Ends the read, whichever way it went (nothing here has a destructor a
   // jump back would skip).
   auto finish = [&](bool ok) {
      jpeg_destroy_decompress(info);
      V_FREE(progress);
      V_FREE(source);
      V_FREE(error);
      V_FREE(info);
      return ok;
   };
   std::memset(info, 0, sizeof(*info));
   info->err = jpeg_std_error(&error->manager);
   error->manager.error_exit = jpegErrorExit;
   error->manager.output_message = jpegOutputMessage;
   if (setjmp(error->jump))
   {
      freePixels();
      return finish(false);
   }
   jpeg_create_decompress(info);
   source->stream = &stream;
   source->manager.init_source = sourceInit;
   source->manager.fill_input_buffer = sourceFill;
   source->manager.skip_input_data = sourceSkip;
   source->manager.resync_to_restart = jpeg_resync_to_restart;
   source->manager.term_source = sourceTerm;
   source->manager.bytes_in_buffer = 0;
   source->manager.next_input_byte = nullptr;
   info->src = &source->manager;
   progress->manager.progress_monitor = jpegProgress;
   progress->stream = &stream;
   progress->error = error;
   progress->scan = 0;
   info->progress = &progress->manager;
   // The decoder's own buffers (whole-image coefficients of a progressive
   // file) stay within what a bitmap of the pixel budget needs; past that
   // it fails instead of growing.
   info->mem->max_memory_to_use = long(std::min<U64>(
      {pixelBudget() * JpegBytesPerPixel + JpegMemorySlack, stream.budget().bytesLeft(), U64(LONG_MAX)}));

   jpeg_read_header(info, TRUE);
   // The size is known from the header: a file the budget refuses is not
   // decoded at all.
   if (!acceptableSize(info->image_width, info->image_height))
   {
      Con::error("GBitmap::readJpeg - a %ux%u image is not read.", U32(info->image_width), U32(info->image_height));
      return finish(false);
   }
   // A frame the rest of the file cannot code (a header of a huge image
   // over a few bytes of scan data) is not decoded: the decoder would fill
   // the whole image in grey.
   const U32 position = stream.tell(), total = stream.length();
   const U64 remaining =
      std::min<U64>(total, U64(source->manager.bytes_in_buffer) + (total > position ? total - position : 0));
   if (remaining < jpegBlockCount(*info) / JpegBlocksPerByte)
   {
      Con::error("GBitmap::readJpeg - a %ux%u image with %llu bytes of scan data is not read: its scans end early.",
                 U32(info->image_width), U32(info->image_height), (unsigned long long)remaining);
      return finish(false);
   }
   S32 fmt;
   if (info->out_color_space == JCS_GRAYSCALE)
      fmt = Alpha;
   else if (info->out_color_space == JCS_RGB)
      fmt = RGB;
   else
      return finish(false);
   jpeg_start_decompress(info);
   if (!acceptableSize(info->output_width, info->output_height) ||
       U32(info->output_components) != bytesPerPixelOf(fmt))
      return finish(false);
   freePixels();
   if (!allocateFrom(stream, info->output_width, info->output_height, fmt, 1))
      return finish(false);
   while (info->output_scanline < info->output_height)
   {
      JSAMPROW row = getTexelAddress(0, info->output_scanline);
      jpeg_read_scanlines(info, &row, 1);
   }
   jpeg_finish_decompress(info);
   return finish(true);
}

bool GBitmap::saveJpeg(Stream& stream) const
{
   if ((format != RGB && format != Alpha) || height > 4095 || !pixels)
      return false;
   jpeg_compress_struct* info = static_cast<jpeg_compress_struct*>(V_ALLOC(sizeof(jpeg_compress_struct)));
   JpegError* error = static_cast<JpegError*>(V_ALLOC(sizeof(JpegError)));
   JpegDestination* dest = static_cast<JpegDestination*>(V_ALLOC(sizeof(JpegDestination)));
   std::memset(info, 0, sizeof(*info));
   info->err = jpeg_std_error(&error->manager);
   error->manager.error_exit = jpegErrorExit;
   error->manager.output_message = jpegOutputMessage;
   if (setjmp(error->jump))
   {
      jpeg_destroy_compress(info);
      V_FREE(dest);
      V_FREE(error);
      V_FREE(info);
      return false;
   }
   jpeg_create_compress(info);
   dest->stream = &stream;
   dest->manager.init_destination = destInit;
   dest->manager.empty_output_buffer = destEmpty;
   dest->manager.term_destination = destTerm;
   info->dest = &dest->manager;
   info->image_width = width ? width : 1;
   info->image_height = height ? height : 1;
   info->input_components = S32(bytesPerPixel);
   info->in_color_space = format == RGB ? JCS_RGB : JCS_GRAYSCALE;
   jpeg_set_defaults(info);
   jpeg_set_quality(info, gJpegQuality, FALSE);
   jpeg_start_compress(info, TRUE);
   while (info->next_scanline < info->image_height)
   {
      JSAMPROW row = const_cast<JSAMPROW>(getTexelAddress(0, info->next_scanline));
      jpeg_write_scanlines(info, &row, 1);
   }
   jpeg_finish_compress(info);
   jpeg_destroy_compress(info);
   V_FREE(dest);
   V_FREE(error);
   V_FREE(info);
   return true;
}

// ---------------------------------------------------------------------------
// GIF

bool GBitmap::readGif(Stream& stream)
{
   int error = 0;
   GifFileType* gif = DGifOpen(&stream, gifRead, &error);
   if (!gif)
      return false;

   bool ok = false;
   // The transparent colour index of the graphic control extension before
   // the image; -1 when the image has none.
   S32 transparentIndex = -1;
   GifRecordType record;
   for (;;)
   {
      if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
         break;
      if (record == EXTENSION_RECORD_TYPE)
      {
         int code = 0;
         GifByteType* block = nullptr;
         if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            break;
         GraphicsControlBlock control;
         if (code == GRAPHICS_EXT_FUNC_CODE && block &&
             DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparentIndex = control.TransparentColor;
         bool failed = false;
         while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            {
               failed = true;
               break;
            }
         if (failed)
            break;
         continue;
      }
      if (record != IMAGE_DESC_RECORD_TYPE)
         continue;
      if (DGifGetImageDesc(gif) == GIF_ERROR)
         break;
      ok = readGifImage(gif, stream, transparentIndex);
      break;
   }
   DGifCloseFile(gif, &error);
   if (!ok)
      freePixels();
   return ok;
}

bool GBitmap::readGifImage(GifFileType* gif, Stream& stream, S32 transparentIndex)
{
   const U32 screenW = U32(gif->SWidth), screenH = U32(gif->SHeight);
   const S32 left = gif->Image.Left, top = gif->Image.Top;
   const U32 w = gif->Image.Width ? U32(gif->Image.Width) : screenW;
   const U32 h = gif->Image.Height ? U32(gif->Image.Height) : screenH;
   const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
   if (!map || screenW == 0 || screenH == 0 || w == 0 || h == 0 || left < 0 || top < 0 || U64(left) + w > screenW ||
       U64(top) + h > screenH)
   {
      Con::error("GBitmap::readGif - the image (%ux%u at %d,%d) does not fit its %ux%u screen or has no colours.", w,
                 h, left, top, screenW, screenH);
      return false;
   }
   // Only the image's texels come from the file: a large screen is cut to
   // what the image reaches, and may not be much larger than the image.
   U32 bitmapW = screenW, bitmapH = screenH;
   if (U64(screenW) * screenH > GifFreeScreenTexels)
   {
      bitmapW = U32(left) + w;
      bitmapH = U32(top) + h;
   }
   if (!acceptableSize(bitmapW, bitmapH))
   {
      Con::error("GBitmap::readGif - a %ux%u bitmap is not read.", bitmapW, bitmapH);
      return false;
   }
   const U64 texels = U64(bitmapW) * bitmapH;
   if (texels > GifFreeScreenTexels && texels > U64(w) * h * GifScreenPerImage)
   {
      Con::error("GBitmap::readGif - a %ux%u screen around a %ux%u image is not read (a screen above %llu texels "
                 "may be at most %llu times its image).",
                 screenW, screenH, w, h, (unsigned long long)GifFreeScreenTexels,
                 (unsigned long long)GifScreenPerImage);
      return false;
   }
   const U64 available = bytesLeft(stream);
   if (available * GifTexelsPerByte < U64(w) * h)
   {
      Con::error("GBitmap::readGif - a %ux%u image with %llu bytes of image data is not read: its data ends early.",
                 w, h, (unsigned long long)available);
      return false;
   }

   // Only the transparent index makes texels transparent; the screen's
   // background colour has no say in the image's own texels. Each row is
   // decoded into one line of indices and turned into texels in place.
   const S32 fmt = transparentIndex >= 0 ? RGBA : RGB;
   freePixels();
   if (!allocateFrom(stream, bitmapW, bitmapH, fmt, 1))
      return false;
   GifPixelType* line = static_cast<GifPixelType*>(V_ALLOC(w));
   static const U32 offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
   const U32 passes = gif->Image.Interlace ? 4 : 1;
   bool lines = true;
   for (U32 pass = 0; pass < passes && lines; pass++)
   {
      const U32 first = passes == 1 ? 0 : offsets[pass], step = passes == 1 ? 1 : steps[pass];
      for (U32 y = first; y < h && lines; y += step)
      {
         lines = DGifGetLine(gif, line, int(w)) != GIF_ERROR;
         U8* out = getTexelAddress(U32(left), U32(top) + y);
         for (U32 x = 0; lines && x < w; x++, out += bytesPerPixel)
         {
            const U8 index = line[x];
            if (index < map->ColorCount)
            {
               out[0] = map->Colors[index].Red;
               out[1] = map->Colors[index].Green;
               out[2] = map->Colors[index].Blue;
            }
            else
               out[0] = out[1] = out[2] = 0;
            if (fmt == RGBA)
               out[3] = S32(index) == transparentIndex ? 0 : 255;
         }
      }
   }
   V_FREE(line);
   return lines;
}
