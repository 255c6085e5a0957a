// Image map texture pages: packing the acquired frames onto pages with a
// binary split tree, building the page bitmaps and their GL textures, the
// per-page GL settings and the packing report.
#include "K2D/k2dImageMapDatablock.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

Vector<k2dImageMapDatablock::SourceFrame>& k2dSourceFrames();

namespace
{
   typedef k2dImageMapDatablock::SourceFrame SourceFrame;

   // The packing tree, shared by every image map and rebuilt per trial.
   //
   // An insertion takes the first free leaf, in the order of a walk that
   // visits a node's first child before its second, that is wide and tall
   // enough. Two things spare that walk without changing the leaf it finds:
   // - each node keeps the largest width and the largest height of the free
   //   leaves below it (upper bounds: 0 when none), so that subtrees where no
   //   leaf can fit are passed over;
   // - an insertion only changes the subtree of the leaf it took, so no leaf
   //   before that one fits anything at least as wide and as tall; such an
   //   insertion (frames come flattest first) resumes the walk there.
   struct PackNode
   {
      U32 id;
      bool used;
      U32 x, y, width, height;
      S32 first, second;
      S32 parent;
      U32 freeWidth, freeHeight;
   };

   Vector<PackNode>& packTree()
   {
      static Vector<PackNode> nodes;
      return nodes;
   }

   // Where the last insertion found its leaf, and the size it asked for.
   struct ResumePoint
   {
      S32 node;
      U32 width, height;
   } gResume = {-1, 0, 0};

   // Frames that did not fit on the current page.
   Vector<SourceFrame>& leftovers()
   {
      static Vector<SourceFrame> frames;
      return frames;
   }

   void resetTree(U32 width, U32 height)
   {
      Vector<PackNode>& nodes = packTree();
      nodes.setSizeNoShrink(1);
      nodes[0] = {0, false, 0, 0, width, height, -1, -1, -1, width, height};
      gResume = {-1, 0, 0};
   }

   // Recomputes the free extents from a node towards the root, as far as
   // they change (above that point they were computed from the same values).
   void updateFreeExtents(Vector<PackNode>& nodes, S32 index)
   {
      while (index >= 0)
      {
         PackNode& node = nodes[U32(index)];
         U32 w = node.used ? 0 : node.width;
         U32 h = node.used ? 0 : node.height;
         if (node.first >= 0)
         {
            const PackNode& a = nodes[U32(node.first)];
            const PackNode& b = nodes[U32(node.second)];
            w = std::max(a.freeWidth, b.freeWidth);
            h = std::max(a.freeHeight, b.freeHeight);
         }
         if (w == node.freeWidth && h == node.freeHeight)
            return;
         node.freeWidth = w;
         node.freeHeight = h;
         index = node.parent;
      }
   }

   // The first free leaf of w x h or larger in the subtree of root, or -1.
   S32 findLeaf(Vector<PackNode>& nodes, S32 root, U32 w, U32 h)
   {
      static Vector<S32> stack;
      stack.clear();
      stack.push_back(root);
      while (!stack.empty())
      {
         S32 index = stack.last();
         stack.decrement();
         const PackNode& node = nodes[U32(index)];
         if (node.freeWidth < w || node.freeHeight < h)
            continue;
         if (node.first >= 0)
         {
            stack.push_back(node.second);
            stack.push_back(node.first);
            continue;
         }
         if (!node.used && node.width >= w && node.height >= h)
            return index;
      }
      return -1;
   }

   // The node id of a free rectangle of w x h, or -1. The leaf found is
   // split until a part of exactly w x h remains, first parts first.
   S32 insert(U32 w, U32 h)
   {
      Vector<PackNode>& nodes = packTree();
      S32 start = 0;
      if (gResume.node >= 0 && w >= gResume.width && h >= gResume.height)
         start = gResume.node;
      S32 leaf = findLeaf(nodes, start, w, h);
      // Then the subtrees that follow in the walk's order.
      for (S32 at = start; leaf < 0;)
      {
         while (nodes[U32(at)].parent >= 0 && nodes[U32(nodes[U32(at)].parent)].second == at)
            at = nodes[U32(at)].parent;
         if (nodes[U32(at)].parent < 0)
            return -1;
         at = nodes[U32(nodes[U32(at)].parent)].second;
         leaf = findLeaf(nodes, at, w, h);
      }
      gResume = {leaf, w, h};

      for (S32 index = leaf;;)
      {
         PackNode node = nodes[U32(index)];
         if (node.width == w && node.height == h)
         {
            nodes[U32(index)].used = true;
            updateFreeExtents(nodes, index);
            return S32(node.id);
         }
         U32 dw = node.width - w;
         U32 dh = node.height - h;
         U32 first = nodes.size();
         PackNode a, b;
         if (dw > dh)
         {
            a = {first, false, node.x, node.y, w, node.height, -1, -1, index, w, node.height};
            b = {first + 1, false, node.x + w, node.y, dw, node.height, -1, -1, index, dw, node.height};
         }
         else
         {
            a = {first, false, node.x, node.y, node.width, h, -1, -1, index, node.width, h};
            b = {first + 1, false, node.x, node.y + h, node.width, dh, -1, -1, index, node.width, dh};
         }
         nodes.push_back(a);
         nodes.push_back(b);
         nodes[U32(index)].first = S32(first);
         nodes[U32(index)].second = S32(first + 1);
         index = S32(first);
      }
   }

   U32 nextPowerOfTwo(U32 value)
   {
      U32 p = 1;
      while (p < value && p < 0x80000000u)
         p <<= 1;
      return p;
   }

   U32 minimumPageWidth(const Vector<SourceFrame>& frames, U32 height)
   {
      U32 sum = 0;
      for (S32 i = S32(frames.size()) - 1; i >= 0; i--)
      {
         sum += frames[U32(i)].paddedWidth;
         if (i == 0 || frames[U32(i - 1)].paddedHeight + frames[U32(i)].paddedHeight <= height)
            break;
      }
      return sum;
   }

   void trialPack(const Vector<SourceFrame>& frames, U32 width, U32 height, U32& count, U64& free)
   {
      resetTree(width, height);
      free = U64(width) * height;
      count = 0;
      for (S32 i = S32(frames.size()) - 1; i >= 0; i--)
         if (insert(frames[U32(i)].paddedWidth, frames[U32(i)].paddedHeight) >= 0)
         {
            free -= U64(frames[U32(i)].paddedWidth) * frames[U32(i)].paddedHeight;
            count++;
         }
   }

   U32 absDiff(U32 a, U32 b)
   {
      return a > b ? a - b : b - a;
   }
}

bool k2dImageMapDatablock::packFrames()
{
   Vector<SourceFrame>& source = k2dSourceFrames();
   U32 page = 0;
   while (!source.empty())
   {
      packTexturePage(page);
      page++;
   }
   std::sort(mFrames.begin(), mFrames.end(),
             [](const k2dImageMapFrame& a, const k2dImageMapFrame& b) { return a.frameIndex < b.frameIndex; });
   return true;
}

void k2dImageMapDatablock::packTexturePage(U32 pageIndex)
{
   Vector<SourceFrame>& source = k2dSourceFrames();
   std::stable_sort(source.begin(), source.end(),
                    [](const SourceFrame& a, const SourceFrame& b) { return a.paddedHeight > b.paddedHeight; });
   U64 area = 0;
   U32 widest = 0;
   for (const SourceFrame& frame : source)
   {
      area += U64(frame.paddedWidth) * frame.paddedHeight;
      widest = std::max(widest, frame.paddedWidth);
   }

   const U32 limit = U32(mTextureSizeLimit);
   U32 w = limit;
   U32 h = nextPowerOfTwo(source.last().paddedHeight);
   U32 bestW = limit, bestH = limit, bestCount = 0, bestSquare = limit;
   U64 bestFree = U64(limit) * limit;
   bool tried = false;
   U32 estimate = 0, estimateHeight = 0;
   bool haveEstimate = false;
   do
   {
      mPackingIterations++;
      U64 candidate = U64(w) * h;
      if (candidate >= area && (!haveEstimate || h != estimateHeight))
      {
         estimate = minimumPageWidth(source, h);
         estimateHeight = h;
         haveEstimate = true;
      }
      if (candidate < area || w < estimate || estimate > limit)
      {
         if (h >= 0x80000000u)
            break;
         h *= 2;
      }
      else
      {
         U32 count;
         U64 free;
         trialPack(source, w, h, count, free);
         U32 square = absDiff(w, h);
         bool better;
         if (!tried)
            better = true;
         else if (mPreferPerf)
            better = count > bestCount || (count == bestCount && square < bestSquare);
         else
            better = free < bestFree || (free == bestFree && square < bestSquare);
         if (better)
         {
            bestW = w;
            bestH = h;
            bestCount = count;
            bestSquare = square;
            if (!mPreferPerf)
               bestFree = free;
         }
         tried = true;
         w /= 2;
      }
   } while (h <= limit && w >= widest);

   U32 unused = placeFrames(bestW, bestH, pageIndex);
   mUnusedTexels += unused;
   mOccupiedTexels += bestW * bestH;
   k2dTexturePage page = {nullptr, nullptr, pageIndex, 0, bestW, bestH};
   for (const k2dImageMapFrame& frame : mFrames)
      if (frame.texturePage == pageIndex)
         page.frameCount++;
   mPages.push_back(page);
}

bool k2dImageMapDatablock::pagesWithinBudget()
{
   // Each page becomes a texture whose sides are powers of two: a picture
   // within the budget never needs more than twice its texels, while frames
   // that overlap or pages rounded up could ask for far more.
   U64 texels = 0;
   for (const k2dTexturePage& page : mPages)
      texels += U64(nextPowerOfTwo(page.width)) * nextPowerOfTwo(page.height);
   const U64 budget = GBitmap::pixelBudget();
   if (texels <= 2 * budget)
      return true;
   Con::error("k2dImageMapDatablock - the pages of '%s' need %llu texels, more than twice the pixel budget of %llu "
              "($pref::Bitmap::maxPixels).",
              getName() ? getName() : "", (unsigned long long)texels, (unsigned long long)budget);
   return fail(ErrorInvalidBitmap);
}

U32 k2dImageMapDatablock::placeFrames(U32 width, U32 height, U32 pageIndex)
{
   Vector<SourceFrame>& source = k2dSourceFrames();
   Vector<SourceFrame>& missed = leftovers();
   missed.clear();
   resetTree(width, height);
   U64 free = U64(width) * height;
   const F32 invW = 1.0f / F32(width);
   const F32 invH = 1.0f / F32(height);
   // Placed frames are marked by a zero padded width (no frame has one).
   for (S32 i = S32(source.size()) - 1; i >= 0; i--)
   {
      SourceFrame& frame = source[U32(i)];
      S32 id = insert(frame.paddedWidth, frame.paddedHeight);
      if (id < 0)
         continue;
      free -= U64(frame.paddedWidth) * frame.paddedHeight;
      const PackNode& node = packTree()[U32(id)];
      k2dImageMapFrame out;
      out.frameIndex = frame.frameIndex;
      out.texturePage = pageIndex;
      out.sourceX = S32(frame.sourceX);
      out.sourceY = S32(frame.sourceY);
      out.width = S32(frame.width);
      out.height = S32(frame.height);
      S32 pad = mFilterPad ? 1 : 0;
      out.pageX = S32(node.x) + pad;
      out.pageY = S32(node.y) + pad;
      out.pageWidth = S32(node.width) - 2 * pad;
      out.pageHeight = S32(node.height) - 2 * pad;
      k2dTextureArea& area = out.textureArea;
      area.x0 = F32(out.pageX) * invW;
      area.y0 = F32(out.pageY) * invH;
      area.width = F32(out.pageWidth) * invW;
      area.height = F32(out.pageHeight) * invH;
      area.x1 = area.x0 + area.width;
      area.y1 = area.y0 + area.height;
      mFrames.push_back(out);
      frame.paddedWidth = 0;
   }
   // What did not fit goes back in its earlier order.
   for (const SourceFrame& frame : source)
      if (frame.paddedWidth)
         missed.push_back(frame);
   source.clear();
   for (const SourceFrame& frame : missed)
      source.push_back(frame);
   return U32(free);
}

//-----------------------------------------------------------------------------
// Page textures.

void k2dImageMapDatablock::releasePages()
{
   for (k2dTexturePage& page : mPages)
   {
      delete page.texture;
      page.texture = nullptr;
   }
   mPages.clear();
}

namespace
{
   // A name that is safe as part of a file name: letters, digits, '_' and
   // '-' kept, anything else (path separators, dots, spaces) turned to '_'.
   void safeFileName(const char* name, char* out, U32 size)
   {
      U32 n = 0;
      for (const char* c = name; c && *c && n + 1 < size; c++)
      {
         unsigned char ch = static_cast<unsigned char>(*c);
         bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-';
         out[n++] = ok ? char(ch) : '_';
      }
      out[n] = '\0';
   }
}

void k2dImageMapDatablock::dumpPage(const k2dTexturePage& page)
{
   if (!gResourceManager || !page.bitmap)
      return;
   char safe[128];
   safeFileName(getName(), safe, sizeof(safe));
   if (!safe[0])
      std::snprintf(safe, sizeof(safe), "%u", getId());
   char path[256];
   std::snprintf(path, sizeof(path), "imageMapDump/%s_Page_%d.png", safe, S32(page.pageIndex));
   FileStream stream;
   if (!gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dImageMapDatablock::loadTextures() - Could not write '%s'.", path);
      return;
   }
   bool ok = page.bitmap->savePng(stream);
   gResourceManager->finishSafeWriting(stream, path, ok);
   if (!ok)
      Con::warn("k2dImageMapDatablock::loadTextures() - Could not write '%s'.", path);
}

bool k2dImageMapDatablock::frameFitsSource() const
{
   // The file may have changed since the frames were cut: every frame must
   // still lie inside the bitmap before a texel of it is read.
   const GBitmap& source = *mSourceBitmap;
   for (const k2dImageMapFrame& frame : mFrames)
      if (frame.sourceX < 0 || frame.sourceY < 0 || frame.width <= 0 || frame.height <= 0 ||
          U32(frame.sourceX) + U32(frame.width) > source.width ||
          U32(frame.sourceY) + U32(frame.height) > source.height)
      {
         Con::error("k2dImageMapDatablock::loadTextures() - Frame %u lies outside the bitmap '%s'; recompile the "
                    "image map.",
                    frame.frameIndex, mImageName ? mImageName : "");
         return false;
      }
   return true;
}

bool k2dImageMapDatablock::loadTextures()
{
   // A LINK image map shows the pages of the image maps it joins (and holds
   // them); it has nothing of its own to build.
   if (mImageMode == ModeLink)
      return true;
   if (!mSourceBitmap && !loadSourceBitmap())
   {
      smErrorCode = ErrorInvalidBitmap;
      return false;
   }
   const GBitmap& source = *mSourceBitmap;
   if (!frameFitsSource())
   {
      releaseSourceBitmap();
      smErrorCode = ErrorInvalidBitmap;
      return false;
   }

   // With GL at hand each page's texture is made and its frames go to it
   // straight from the source: no page is ever held as a bitmap. Without
   // GL (before the display) the pages are built as bitmaps, which the
   // texture manager keeps until it can make their textures.
   const bool direct = TextureManager::glUsable();
   const bool dump = Con::readBoolVariable("$pref::K2D::imageMapDumpTextures", false);
   for (U32 p = 0; p < mPages.size(); p++)
   {
      k2dTexturePage& page = mPages[p];
      if (dump || !direct)
         buildPageBitmap(p);
      if (dump)
         dumpPage(page);
      TextureEntry* entry;
      if (direct)
      {
         delete page.bitmap;
         page.bitmap = nullptr;
         entry = TextureManager::createBlank(page.width, page.height, source, true);
         sendPageFrames(p, entry, source);
      }
      else
         entry = TextureManager::registerBitmap(nullptr, page.bitmap, true);
      delete page.texture;
      page.texture = V_NEW TextureRef(entry);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   releaseSourceBitmap();
   setFilterMode(mFilterMode);
   mTexturesLoaded = true;
   return true;
}

void k2dImageMapDatablock::buildPageBitmap(U32 pageIndex)
{
   const GBitmap& source = *mSourceBitmap;
   k2dTexturePage& page = mPages[pageIndex];
   page.bitmap = V_NEW GBitmap(page.width, page.height, false, source.format);
   if (source.getPalette())
   {
      GPalette* palette = V_NEW GPalette;
      *palette = *source.getPalette();
      page.bitmap->setPalette(palette);
   }
   GBitmap& dest = *page.bitmap;
   const U32 b = source.bytesPerPixel;
   for (const k2dImageMapFrame& frame : mFrames)
   {
      if (frame.texturePage != pageIndex)
         continue;
      const U32 sx = U32(frame.sourceX), sy = U32(frame.sourceY);
      const U32 px = U32(frame.pageX), py = U32(frame.pageY);
      const U32 w = U32(frame.width), h = U32(frame.height);
      for (U32 r = 0; r < h; r++)
      {
         std::memcpy(dest.getTexelAddress(px, py + r), source.getTexelAddress(sx, sy + r), w * b);
         if (mFilterPad)
         {
            std::memcpy(dest.getTexelAddress(px - 1, py + r), source.getTexelAddress(sx, sy + r), b);
            std::memcpy(dest.getTexelAddress(px + w, py + r), source.getTexelAddress(sx + w - 1, sy + r), b);
         }
      }
      if (mFilterPad)
      {
         std::memcpy(dest.getTexelAddress(px, py - 1), source.getTexelAddress(sx, sy), w * b);
         std::memcpy(dest.getTexelAddress(px, py + h), source.getTexelAddress(sx, sy + h - 1), w * b);
         std::memcpy(dest.getTexelAddress(px - 1, py - 1), dest.getTexelAddress(px - 1, py), b);
         std::memcpy(dest.getTexelAddress(px + w, py - 1), dest.getTexelAddress(px + w, py), b);
         std::memcpy(dest.getTexelAddress(px - 1, py + h), dest.getTexelAddress(px - 1, py + h - 1), b);
         std::memcpy(dest.getTexelAddress(px + w, py + h), dest.getTexelAddress(px + w, py + h - 1), b);
      }
   }
}

void k2dImageMapDatablock::sendPageFrames(U32 pageIndex, TextureEntry* entry, const GBitmap& source)
{
   const U32 border = mFilterPad ? 1 : 0;
   for (const k2dImageMapFrame& frame : mFrames)
      if (frame.texturePage == pageIndex)
         TextureManager::sendRect(entry, source, U32(frame.sourceX), U32(frame.sourceY), U32(frame.width),
                                  U32(frame.height), U32(frame.pageX), U32(frame.pageY), border);
}

void k2dImageMapDatablock::remakeTextures()
{
   // Only pages made straight from the source need it: the texture manager
   // makes those it keeps a bitmap of itself.
   if (mImageMode == ModeLink || !mTexturesLoaded)
      return;
   bool needed = false;
   for (const k2dTexturePage& page : mPages)
      needed = needed || (page.texture && page.texture->getEntry() && !page.texture->getEntry()->bitmap);
   if (!needed)
      return;
   if (!mSourceBitmap && !loadSourceBitmap())
   {
      Con::warn("k2dImageMapDatablock - '%s' is gone; the pages of '%s' are left empty.", mImageName ? mImageName : "",
                getName() ? getName() : "");
      return;
   }
   for (U32 p = 0; p < mPages.size(); p++)
   {
      TextureEntry* entry = mPages[p].texture ? mPages[p].texture->getEntry() : nullptr;
      if (!entry || entry->bitmap)
         continue;
      TextureManager::makeBlank(entry, *mSourceBitmap);
      if (frameFitsSource())
         sendPageFrames(p, entry, *mSourceBitmap);
   }
   releaseSourceBitmap();
   setFilterMode(mFilterMode);
}

void k2dImageMapDatablock::textureEvent(U32 eventCode, void* userData)
{
   if (eventCode == TextureManager::CacheResurrected)
      static_cast<k2dImageMapDatablock*>(userData)->remakeTextures();
}

void k2dImageMapDatablock::unloadTextures()
{
   releaseSourceBitmap();
   if (mImageMode != ModeLink)
      for (k2dTexturePage& page : mPages)
      {
         if (page.texture)
            page.texture->release();
         delete page.texture;
         page.texture = nullptr;
         // The texture manager owned the page bitmap and may have freed it.
         page.bitmap = nullptr;
      }
   mTexturesLoaded = false;
}

void k2dImageMapDatablock::setFilterMode(S32 mode)
{
   const GLint filter = mode == FilterNone ? GL_NEAREST : GL_LINEAR;
   for (k2dTexturePage& page : mPages)
   {
      if (!page.texture || !page.texture->getEntry())
         continue;
      page.texture->getEntry()->filterNearest = filter == GL_NEAREST;
      glBindTexture(GL_TEXTURE_2D, page.texture->getGLName());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
   }
}

void k2dImageMapDatablock::setTextureClamp(bool clampX, bool clampY)
{
   const GLint clamp = gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
   for (k2dTexturePage& page : mPages)
   {
      if (!page.texture || !page.texture->getEntry())
         continue;
      glBindTexture(GL_TEXTURE_2D, page.texture->getGLName());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clampX ? clamp : GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clampY ? clamp : GL_REPEAT);
   }
}

void k2dImageMapDatablock::bindImageMapFrame(U32 frame)
{
   bindImageMapFrameArea(frame);
}

const k2dTextureArea& k2dImageMapDatablock::bindImageMapFrameArea(U32 frame)
{
   static const k2dTextureArea kNone = {0, 0, 0, 0, 0, 0};
   if (mFrames.empty())
   {
      glBindTexture(GL_TEXTURE_2D, 0);
      return kNone;
   }
   const k2dImageMapFrame& f = getClampedFrame(frame);
   const k2dTexturePage* page = f.texturePage < mPages.size() ? &mPages[f.texturePage] : nullptr;
   glBindTexture(GL_TEXTURE_2D, page && page->texture ? page->texture->getGLName() : 0);
   return f.textureArea;
}

//-----------------------------------------------------------------------------
// The packing report.

void k2dImageMapDatablock::reportInput()
{
   Con::print("\n********* Packing ImageMap: '%s' *********", getName() ? getName() : "");
   for (const SourceFrame& f : k2dSourceFrames())
   {
      if (mFilterPad)
         Con::print("Frame Input: %.4d at (%.4d,%.4d) sized %.4d(w) x %.4d(h) padded to size %.4d(w) x "
                    "%.4d(h)",
                    S32(f.frameIndex), S32(f.sourceX), S32(f.sourceY), S32(f.width), S32(f.height),
                    S32(f.paddedWidth), S32(f.paddedHeight));
      else
         Con::print("Frame Input: %.4d is %.4d(w) x %.4d(h)", S32(f.frameIndex), S32(f.width), S32(f.height));
   }
}

void k2dImageMapDatablock::reportOutput()
{
   for (const k2dImageMapFrame& f : mFrames)
      Con::print("Frame Output: %.4d is %.4d(w) x %.4d(h) - Relocated Src:(%.4d,%.4d) to Dst:(%.4d,%.4d) on "
                 "Page %.4d)",
                 S32(f.frameIndex), f.pageWidth, f.pageHeight, f.sourceX, f.sourceY, f.pageX, f.pageY,
                 S32(f.texturePage));
   for (const k2dTexturePage& p : mPages)
      Con::print("Texture Page: %.4d is %.4d(w) x %.4d(h) and contains %.4d frames", S32(p.pageIndex),
                 S32(p.width), S32(p.height), S32(p.frameCount));
   Con::print("Fitted in %.4d texture(s) in %.4d iteration(s) occupying %d texel(s) with %d unused texel(s).",
              S32(mPages.size()), S32(mPackingIterations), S32(mOccupiedTexels), S32(mUnusedTexels));
   F32 occupied = F32(mOccupiedTexels);
   Con::print("Fit Percentage is therefore %0.2f%%", 100.0f - 100.0f / occupied * F32(mUnusedTexels));
   U32 pw = 1, ph = 1;
   while (pw < U32(mSourceWidth))
      pw <<= 1;
   while (ph < U32(mSourceHeight))
      ph <<= 1;
   Con::print("Percentage change from original is %0.2f%%", 100.0f / (F32(ph) * F32(pw)) * occupied);
   Con::print("Total Time Taken: %0.3f sec(s)\n", mCompileTime);
}
