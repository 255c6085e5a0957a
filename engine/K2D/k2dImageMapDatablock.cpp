// The image map datablock: fields, frame acquisition by mode, validation,
// the compile with its callbacks, texture locking, the handle type and the
// script interface. Page packing and the page textures are in
// k2dImageMapPages.cpp.
#include "K2D/k2dImageMapDatablock.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simObjectRefType.h"
#include "core/color.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "platform/platformString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a source bitmap, or several other image maps, into numbered frames lying on texture pages,
// and decides when those textures are in memory. A compile clears the old result, gathers frames
// into a working list, checks them against the size limits, packs them and loads textures if
// someone holds a lock. LINK mode instead copies finished pages and frames from other image maps.
// Failures are recorded in one static error code, which compile reads to tell scripts and drop the
// partial result. That code and the working list are shared, so two compiles must not overlap.
IMPLEMENT_CO_DATABLOCK(k2dImageMapDatablock);

// One value for the whole class: it tells how the latest compile went, whichever image map that
// was.
S32 k2dImageMapDatablock::smErrorCode = 0;

namespace
{
   const EnumTable::Enums kModeEnums[] = {
      {k2dImageMapDatablock::ModeFull, "FULL"},
      {k2dImageMapDatablock::ModeKey, "KEY"},
      {k2dImageMapDatablock::ModeCell, "CELL"},
      {k2dImageMapDatablock::ModeLink, "LINK"},
   };
   // The 4 must equal the number of rows above, because lookupName walks that many entries.
   const EnumTable kModeTable = {4, kModeEnums};

   const EnumTable::Enums kFilterEnums[] = {
      {k2dImageMapDatablock::FilterNone, "NONE"},
      {k2dImageMapDatablock::FilterSmooth, "SMOOTH"},
   };
   const EnumTable kFilterTable = {2, kFilterEnums};

   const char* const kUndefined = "Undefined ImageMap Error; please report this problem!";

   // Indexed directly by error code, so the texts must stay in the order of the enum. A code added
   // without a text would leave a null entry at the end.
   const char* const kErrorMessages[k2dImageMapDatablock::ErrorCount] = {
      "OK",
      "Invalid Mode; must be FULL, KEY, CELL or LINK!",
      "Invalid Bitmap File!",
      "Frame Width Too Big; Unsupported by current hardware!",
      "Frame Height Too Big; Unsupported by current hardware!",
      "Filter-Padded Frame Width Too Big; Unsupported by current hardware!",
      "Filter-Padded Frame Height Too Big; Unsupported by current hardware!",
      "Frame Width Too Big; Larger than selected limit!",
      "Frame Height Too Big; Larger than selected limit!",
      "Filter-Padded Frame Width Too Big; Larger than selected limit!",
      "Filter-Padded Frame Height Too Big; Larger than selected limit!",
      "Reported Maximum Hardware Texture Size is invalid!",
      "Selected Maximum Texture-Size is larger than the current hardware limit!",
      "Invalid CELL Offset X!",
      "Invalid CELL Offset Y!",
      "Invalid CELL Dimension!",
      "Invalid CELL Quantity!",
      "Invalid CELL Capture!",
      "Failed to get separator color!",
      "No frames have been acquired!",
      "Number of frames acquired differs from that specified!",
      "No LINK mode image-maps selected!",
      "Not enough LINK mode image-maps selected; Must be at least two!",
      "Invalid LINK mode image-map selected!",
      "Too many frames acquired; more than the limit of 16384!",
   };

   const char* lookupName(const EnumTable& table, S32 value)
   {
      // Matches on the stored value rather than the position, so the enum values need not start at
      // 0 or be in row order.
      for (S32 i = 0; i < table.size; i++)
         if (table.table[i].index == value)
            return table.table[i].label;
      return kUndefined;
   }

   // The names of linkImageMaps, split at spaces, tabs and newlines.
   Vector<InternedString> splitNames(const char* text)
   {
      Vector<InternedString> names;
      char word[256];
      // Null or empty text gives an empty list, and runs of blanks count as one gap: "a  b" gives
      // two names.
      while (text && *text)
      {
         while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
            text++;
         U32 length = 0;
         while (text[length] && text[length] != ' ' && text[length] != '\t' && text[length] != '\n' &&
                text[length] != '\r')
            length++;
         // Blanks at the end of the text leave a word of length 0, which ends the loop rather than
         // adding an empty name.
         if (!length)
            break;
         // A name is cut to 255 characters to leave room for the terminator. The text still
         // advances by the full length, so the cut-off tail is not taken for another name.
         U32 kept = length < sizeof(word) - 1 ? length : U32(sizeof(word) - 1);
         std::memcpy(word, text, kept);
         word[kept] = '\0';
         names.push_back(gStringTable->intern(word));
         text += length;
      }
      return names;
   }
}

// The working list of acquired frames, shared by every image map.
Vector<k2dImageMapDatablock::SourceFrame>& k2dSourceFrames()
{
   // Built on the first call, so it does not depend on the order in which static objects of
   // different files are initialised.
   static Vector<k2dImageMapDatablock::SourceFrame> frames;
   return frames;
}

// A value of -1 stands for "not given": the expected frame count is then not checked, and the cell
// counts are worked out from the bitmap. A stride of 0 stands for the cell size.
k2dImageMapDatablock::k2dImageMapDatablock()
   : mImageName(gStringTable->intern("")), mImageMode(ModeCell), mExpectedFrameCount(-1),
     mFilterMode(FilterSmooth), mPreferPerf(false), mFilterPad(true), mCellRowOrder(true), mCellOffsetX(0),
     mCellOffsetY(0), mCellStrideX(0), mCellStrideY(0), mCellWidth(0), mCellHeight(0), mCellCountX(-1),
     mCellCountY(-1), mLinkImageMaps(gStringTable->intern("")), mSourceBitmap(nullptr), mSourceWidth(0),
     mSourceHeight(0), mTextureSizeLimit(0), mTexturesLoaded(false), mLockCount(0), mFrameCount(0),
     mUnusedTexels(0), mOccupiedTexels(0), mCompileTime(0.0f), mPackingIterations(0), mTextureEventKey(-1)
{
   // The manager keeps this pointer, so the destructor has to take the callback back with the same
   // key.
   mTextureEventKey = TextureManager::registerEventCallback(&k2dImageMapDatablock::textureEvent, this);
   // These three are starting values; fields set after construction replace them.
   mFilterPad = mFilterMode == FilterSmooth;
   mPreload = Con::readBoolVariable("$pref::K2D::imageMapPreloadDefault", true);
   mAllowUnload = Con::readBoolVariable("$pref::K2D::imageMapAllowUnloadDefault", false);
}

k2dImageMapDatablock::~k2dImageMapDatablock()
{
   // Unregistered first, so that no texture event can reach an image map that is being taken
   // apart.
   TextureManager::unregisterEventCallback(mTextureEventKey);
   clearImageMap();
}

// Fields write straight into the members through their offsets, without checks. Bad values such as
// a negative cellWidth are therefore caught at the next compile, and changing a field has no
// effect on the frames until then.
void k2dImageMapDatablock::registerFields()
{
   Parent::registerFields();
   declareField("imageName", TypeFilename, Offset(mImageName, k2dImageMapDatablock));
   declareField("imageMode", TypeEnum, Offset(mImageMode, k2dImageMapDatablock), 1, &kModeTable);
   declareField("frameCount", TypeS32, Offset(mExpectedFrameCount, k2dImageMapDatablock));
   declareField("filterMode", TypeEnum, Offset(mFilterMode, k2dImageMapDatablock), 1, &kFilterTable);
   declareField("filterPad", TypeBool, Offset(mFilterPad, k2dImageMapDatablock));
   declareField("preferPerf", TypeBool, Offset(mPreferPerf, k2dImageMapDatablock));
   declareField("cellRowOrder", TypeBool, Offset(mCellRowOrder, k2dImageMapDatablock));
   declareField("cellOffsetX", TypeS32, Offset(mCellOffsetX, k2dImageMapDatablock));
   declareField("cellOffsetY", TypeS32, Offset(mCellOffsetY, k2dImageMapDatablock));
   declareField("cellStrideX", TypeS32, Offset(mCellStrideX, k2dImageMapDatablock));
   declareField("cellStrideY", TypeS32, Offset(mCellStrideY, k2dImageMapDatablock));
   declareField("cellCountX", TypeS32, Offset(mCellCountX, k2dImageMapDatablock));
   declareField("cellCountY", TypeS32, Offset(mCellCountY, k2dImageMapDatablock));
   declareField("cellWidth", TypeS32, Offset(mCellWidth, k2dImageMapDatablock));
   declareField("cellHeight", TypeS32, Offset(mCellHeight, k2dImageMapDatablock));
   declareField("linkImageMaps", TypeString, Offset(mLinkImageMaps, k2dImageMapDatablock));
   declareField("preload", TypeBool, Offset(mPreload, k2dImageMapDatablock));
   declareField("allowUnload", TypeBool, Offset(mAllowUnload, k2dImageMapDatablock));
}

const char* k2dImageMapDatablock::errorMessage(S32 code)
{
   return (code >= 0 && code < ErrorCount) ? kErrorMessages[code] : kUndefined;
}

const char* k2dImageMapDatablock::modeName(S32 mode)
{
   return lookupName(kModeTable, mode);
}

const char* k2dImageMapDatablock::filterName(S32 mode)
{
   return lookupName(kFilterTable, mode);
}

bool k2dImageMapDatablock::onAdd()
{
   // Must be set before compile, which loads textures only while the lock count is above 0. It is
   // a lock held by the image map itself: a user's lock takes the count to 2 and the matching
   // unlock back to 1, so balanced calls never unload the textures.
   if (mPreload)
      mLockCount = 1;
   // A failed compile keeps the object from being added at all, as Parent::onAdd is not reached.
   if (!compile())
      return false;
   return Parent::onAdd();
}

void k2dImageMapDatablock::onRemove()
{
   clearImageMap();
   Parent::onRemove();
}

//-----------------------------------------------------------------------------
// Compile.

bool k2dImageMapDatablock::fail(S32 code)
{
   // Returns false so that a caller can record the error and leave in one statement.
   smErrorCode = code;
   return false;
}

bool k2dImageMapDatablock::compile()
{
   // Marked invalid before the callbacks run, so a script or tile that looks at the image map
   // during the compile does not take its half-built frames for finished ones.
   setIsValid(false);
   const char* name = getName() ? getName() : "";
   if (Con::isFunction("onImageMapPackStart"))
      Con::executeArgs(2, "onImageMapPackStart", name);

   compileImageMap();

   // Called after a failed compile too, so each start callback is paired with an end callback.
   if (Con::isFunction("onImageMapPackEnd"))
      Con::executeArgs(2, "onImageMapPackEnd", name);

   if (smErrorCode != ErrorOk)
   {
      // Kept in a local because the error callback may compile another image map and overwrite the
      // static code. It is put back below, so a caller that reads smErrorCode after a failure
      // finds this image map's error.
      S32 code = smErrorCode;
      clearImageMap();
      if (Con::isFunction("onImageMapError"))
      {
         char codeText[16];
         std::snprintf(codeText, sizeof(codeText), "%d", code);
         // The count of 4 includes the function name itself, followed by the image map's name, the
         // code as text and the message.
         Con::executeArgs(4, "onImageMapError", name, codeText, errorMessage(code));
      }
      if (Con::readBoolVariable("$pref::K2D::imageMapEchoErrors", true))
         Con::print("ImageMap(%s) Error: '%s' (%d)", name, errorMessage(code), code);
      smErrorCode = code;
      return false;
   }
   setIsValid(true);
   return true;
}

bool k2dImageMapDatablock::compileImageMap()
{
   // A recompile starts from nothing. This drops the textures even while locks are held, which is
   // why they are loaded again near the end.
   clearImageMap();
   smErrorCode = ErrorOk;
   // Relies on ModeFull being the lowest and ModeLink the highest mode value.
   if (mImageMode < ModeFull || mImageMode > ModeLink)
      return fail(ErrorInvalidMode);
   // Linked pages are already packed, so this mode needs no source bitmap, size check or packing.
   if (mImageMode == ModeLink)
      return calculateLinkImageMap();

   U32 start = Platform::getRealMilliseconds();
   if (!acquireFrames())
      return false;
   Vector<SourceFrame>& source = k2dSourceFrames();
   mFrameCount = source.size();
   for (SourceFrame& frame : source)
   {
      // Padding adds 2 texels to each dimension, so a 32x32 frame takes 34x34. It is worked out
      // after acquireFrames because FULL mode can switch mFilterPad off there.
      frame.paddedWidth = frame.width + (mFilterPad ? 2 : 0);
      frame.paddedHeight = frame.height + (mFilterPad ? 2 : 0);
   }
   bool showPacking = Con::readBoolVariable("$pref::K2D::imageMapShowPacking", false);
   if (showPacking)
      reportInput();
   // Comes before packing because it sets mTextureSizeLimit and turns away frames that would not
   // fit within it.
   if (!validateFrames())
      return false;
   packFrames();
   if (!pagesWithinBudget())
      return false;
   // Users that locked the image map before a recompile do not lock again, so their textures have
   // to be brought back here. With no lock held, loading waits for the first lock.
   if (mLockCount > 0)
   {
      if (mTexturesLoaded)
         unloadTextures();
      if (!loadTextures())
         return false;
   }
   mCompileTime = F32(Platform::getRealMilliseconds() - start) / 1000.0f;
   if (showPacking)
      reportOutput();
   return true;
}

bool k2dImageMapDatablock::loadSourceBitmap()
{
   // Frees the bitmap of an earlier compile before its pointer is overwritten.
   releaseSourceBitmap();
   mSourceBitmap = TextureManager::loadBitmapByName(mImageName, true);
   if (!mSourceBitmap)
      return false;
   // A size of 0 is taken as 1, so the recorded size is at least 1x1.
   mSourceWidth = mSourceBitmap->width ? S32(mSourceBitmap->width) : 1;
   mSourceHeight = mSourceBitmap->height ? S32(mSourceBitmap->height) : 1;
   return true;
}

void k2dImageMapDatablock::releaseSourceBitmap()
{
   delete mSourceBitmap;
   // Set to null so that a second call deletes nothing.
   mSourceBitmap = nullptr;
}

bool k2dImageMapDatablock::acquireFrames()
{
   if (!loadSourceBitmap())
      return fail(ErrorInvalidBitmap);
   switch (mImageMode)
   {
   case ModeFull:
      return calculateFullImageMap();
   case ModeKey:
      return calculateKeyImageMap();
   // Stands for CELL mode: compileImageMap has already refused unknown modes and sent LINK
   // elsewhere.
   default:
      return calculateCellImageMap();
   }
}

namespace
{
   bool isPowerOfTwo(U32 value)
   {
      // A power of two has a single bit set, so taking away 1 clears it and fills the lower ones:
      // 64 & 63 is 0, while 96 & 95 is 64. Zero would pass that test and is excluded first.
      return value && !(value & (value - 1));
   }

   // False, with a warning, when the image map already has its most frames.
   bool roomForFrame(const char* function, U64 frames)
   {
      // The argument is the total the image map would have, so reaching the limit exactly is still
      // allowed: 16384 passes and 16385 fails.
      if (frames <= k2dImageMapDatablock::MaxFrames)
         return true;
      Con::warn("k2dImageMapDatablock::%s() - Too many frames (%llu); at most %u are allowed.", function,
                (unsigned long long)frames, k2dImageMapDatablock::MaxFrames);
      k2dSourceFrames().clear();
      return false;
   }

   void addSourceFrame(U32 x, U32 y, U32 width, U32 height)
   {
      Vector<k2dImageMapDatablock::SourceFrame>& source = k2dSourceFrames();
      // The first value is the frame's number, taken from the list's size before the push. The
      // padded sizes start equal to the plain ones until compileImageMap sets them.
      k2dImageMapDatablock::SourceFrame frame = {source.size(), x, y, width, height, width, height};
      source.push_back(frame);
   }
}

bool k2dImageMapDatablock::calculateFullImageMap()
{
   addSourceFrame(0, 0, U32(mSourceWidth), U32(mSourceHeight));
   // A bitmap such as 256x256 keeps its size rather than growing to 258x258. Both sides must be
   // powers of two; 256x100 keeps its padding.
   if (mFilterPad && isPowerOfTwo(U32(mSourceWidth)) && isPowerOfTwo(U32(mSourceHeight)))
      mFilterPad = false;
   return true;
}

// The pixel at (0, 0) gives the separator colour. Column 0 is walked down to find rows of frames,
// and each row's top line is walked across to find the frames in it. The first frame of a row must
// therefore touch the bitmap's left edge. With a separator line at y 0 and a 32x32 image below it,
// the result is a frame at (0, 1) sized 32x32.
bool k2dImageMapDatablock::calculateKeyImageMap()
{
   const GBitmap& bitmap = *mSourceBitmap;
   const U32 sw = bitmap.width;
   const U32 sh = bitmap.height;
   ColorI key;
   if (!sw || !sh || !bitmap.getPixelColor(0, 0, key))
      return fail(ErrorSeparatorColor);

   // The match is exact in all four channels, alpha included, so a slightly different shade counts
   // as image. A pixel that cannot be read counts as separator, which ends a frame instead of
   // extending it.
   auto isKey = [&](U32 x, U32 y) {
      ColorI c;
      if (!bitmap.getPixelColor(x, y, c))
         return true;
      return c.red == key.red && c.green == key.green && c.blue == key.blue && c.alpha == key.alpha;
   };

   U32 y = 0;
   while (y < sh)
   {
      while (y < sh && isKey(0, y))
         y++;
      // Reached at once when column 0 holds separators alone. The list then stays empty and
      // validateFrames reports that no frames were found.
      if (y >= sh)
         break;
      U32 x = 0;
      while (x < sw)
      {
         if (isKey(x, y))
         {
            x++;
            continue;
         }
         // Here x is the first image pixel after a separator; the walk to the next separator gives
         // the width on the row's top line.
         U32 x0 = x;
         while (x < sw && !isKey(x, y))
            x++;
         // The height is measured down the frame's left column only, so frames must be solid
         // rectangles: a separator-coloured pixel in that column would cut the frame short.
         U32 y1 = y;
         while (y1 < sh && !isKey(x0, y1))
            y1++;
         // Counts the frame about to be added, so the list never grows past the limit.
         if (!roomForFrame("calculateKeyImageMap", U64(k2dSourceFrames().size()) + 1))
            return fail(ErrorTooManyFrames);
         addSourceFrame(x0, y, x - x0, y1 - y);
      }
      // The leftmost frame sets the height of the row. Since (0, y) is an image pixel here, y
      // moves down by at least one and the outer loop must end.
      while (y < sh && !isKey(0, y))
         y++;
   }
   return true;
}

bool k2dImageMapDatablock::calculateCellImageMap()
{
   const S32 sw = mSourceWidth;
   const S32 sh = mSourceHeight;
   const S32 w = mCellWidth;
   const S32 h = mCellHeight;
   // The cell must be at least 1 wide, which also keeps the default stride below from being 0.
   if (w < 1 || w > sw)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell Width of %d.", w);
      return fail(ErrorCellDimension);
   }
   if (h < 1 || h > sh)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell Height of %d.", h);
      return fail(ErrorCellDimension);
   }
   if (mCellOffsetX < 0 || mCellOffsetX >= sw)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetX of %d.", mCellOffsetX);
      return fail(ErrorCellOffsetX);
   }
   if (mCellOffsetY < 0 || mCellOffsetY >= sh)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetY of %d.", mCellOffsetY);
      return fail(ErrorCellOffsetY);
   }
   // A stride of 0 means cells lie edge to edge. Negative strides are allowed and step left or up
   // from the offset, so after this line the stride is never 0 and can be divided by.
   const S32 sx = mCellStrideX ? mCellStrideX : w;
   const S32 sy = mCellStrideY ? mCellStrideY : h;
   S32 cx = mCellCountX;
   // Works out how many cells fit. With a width of 128, offset 0 and stride 32 that is 128 / 32 =
   // 4. With offset 96 and stride -32 it is 96 / 32 + 1 = 4, for cells at 96, 64, 32 and 0; the
   // extra 1 is the cell at the offset itself.
   if (cx == -1)
      cx = sx > 0 ? (sw - mCellOffsetX) / sx : mCellOffsetX / -sx + 1;
   S32 cy = mCellCountY;
   if (cy == -1)
      cy = sy > 0 ? (sh - mCellOffsetY) / sy : mCellOffsetY / -sy + 1;
   // Catches given counts of 0 or below -1, and a worked-out count of 0 when less than one stride
   // is left after the offset.
   if (cx <= 0 || cy <= 0)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell CountX/Y of (%d,%d).", cx, cy);
      return fail(ErrorCellQuantity);
   }

   // 64-bit so that huge counts or strides cannot wrap.
   const S64 endX = S64(cx - (sx < 0 ? 1 : 0)) * sx + mCellOffsetX;
   const S64 endY = S64(cy - (sy < 0 ? 1 : 0)) * sy + mCellOffsetY;
   // For a positive stride the end is one stride past the last origin, so it may equal the
   // bitmap's size: 4 * 32 = 128. For a negative stride it is the last origin itself, such as 96 -
   // 3 * 32 = 0, hence one step fewer in the sum.
   if (endX < 0)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetX(%d)/Width(%d)/CountX(%d); "
                "off bitmap left-hand-side.",
                mCellOffsetX, w, cx);
      return fail(ErrorCellCapture);
   }
   if (endX > sw)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetX(%d)/Width(%d)/CountX(%d); "
                "off bitmap right-hand-side.",
                mCellOffsetX, w, cx);
      return fail(ErrorCellCapture);
   }
   if (endY < 0)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetY(%d)/Height(%d)/CountY(%d); "
                "off bitmap top-side.",
                mCellOffsetY, h, cy);
      return fail(ErrorCellCapture);
   }
   if (endY > sh)
   {
      Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Invalid Cell OffsetY(%d)/Height(%d)/CountY(%d); "
                "off bitmap bottom-side.",
                mCellOffsetY, h, cy);
      return fail(ErrorCellCapture);
   }

   // The check above bounds the cell origins only: a stride below the cell
   // size, or a negative stride, can still put a cell across the bitmap's
   // edge. Every cell must lie wholly inside the bitmap.
   if (!roomForFrame("calculateCellImageMap", U64(cx) * U64(cy)))
      return fail(ErrorTooManyFrames);
   // The product fits in 32 bits because roomForFrame has just limited it.
   const U32 count = U32(cx) * U32(cy);
   for (U32 i = 0; i < count; i++)
   {
      // With 4 columns and 2 rows, cell 5 is column 1 of row 1 when counting along rows, and
      // column 2 of row 1 when counting down columns. Frame numbers follow this order, so changing
      // cellRowOrder renumbers the frames.
      U32 c = mCellRowOrder ? i % U32(cx) : i / U32(cy);
      U32 r = mCellRowOrder ? i / U32(cx) : i % U32(cy);
      // Kept signed and 64 bits wide so that a negative or huge origin is seen by the test below
      // before the cast to U32.
      S64 x = mCellOffsetX + S64(c) * sx;
      S64 y = mCellOffsetY + S64(r) * sy;
      // A width of 128 with cell width 32 and stride 16 gives a count of 8 and an end of 128,
      // which passes the earlier checks, yet the last cell at 112 would reach 144.
      if (x < 0 || y < 0 || x + w > sw || y + h > sh)
      {
         Con::warn("k2dImageMapDatablock::calculateCellImageMap() - Cell %u at (%lld,%lld) sized %dx%d lies outside "
                   "the bitmap (%dx%d).",
                   i, (long long)x, (long long)y, w, h, sw, sh);
         // Drops the cells already added, so a failed compile leaves no partial list behind.
         k2dSourceFrames().clear();
         return fail(ErrorCellCapture);
      }
      addSourceFrame(U32(x), U32(y), U32(w), U32(h));
   }
   return true;
}

// Joins the frames of at least two other image maps into one numbering, in the order of their
// names. It works on copies taken now, so a later recompile of a linked image map does not show
// here until this one is compiled again.
bool k2dImageMapDatablock::calculateLinkImageMap()
{
   if (!mLinkImageMaps || !*mLinkImageMaps)
      return fail(ErrorNoLinks);
   Vector<InternedString> names = splitNames(mLinkImageMaps);
   if (names.size() < 2)
      return fail(ErrorTooFewLinks);
   const char* ownName = getName() ? getName() : "";
   for (U32 i = 0; i < names.size(); i++)
   {
      k2dImageMapDatablock* linked = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(names[i]));
      if (!linked)
         return fail(ErrorInvalidLink);
      // Compared by id, not by name. A repeated image map is left out with a warning, so "a a"
      // leaves one entry and fails the second count below.
      if (mLinkedImageMaps.contains(linked->getId()))
      {
         Con::warn("k2dImageMapDatablock::calculateLinkImageMap() - Duplicate Linked ImageMap '%s' (index %d) in "
                   "imageMap '%s'.",
                   names[i], S32(i), ownName);
         continue;
      }
      mLinkedImageMaps.push_back(linked->getId());
   }
   if (mLinkedImageMaps.size() < 2)
      return fail(ErrorTooFewLinks);

   U32 pageOffset = 0;
   for (SimId id : mLinkedImageMaps)
   {
      k2dImageMapDatablock* linked = dynamic_cast<k2dImageMapDatablock*>(Sim::objectById(id));
      // An image map naming itself is passed over: copying would push into the very lists being
      // walked.
      if (!linked || linked == this)
         continue;
      for (const k2dTexturePage& page : linked->mPages)
      {
         k2dTexturePage copy = page;
         // Page numbers restart at 0 in each linked image map, so they are shifted by the pages
         // copied so far. If the first has 2 pages, page 0 of the second becomes page 2. The
         // frames below get the same shift, which keeps them pointing at their own pages.
         copy.pageIndex += pageOffset;
         // The bitmap stays with the linked image map, so that two pages do not hold the same
         // pointer.
         copy.bitmap = nullptr;
         // Our own reference: the linked image map may release or rebuild
         // its textures while these stay in use here.
         copy.texture = page.texture ? V_NEW TextureRef(*page.texture) : nullptr;
         mPages.push_back(copy);
      }
      for (const k2dImageMapFrame& frame : linked->mFrames)
      {
         k2dImageMapFrame copy = frame;
         copy.texturePage += pageOffset;
         mFrames.push_back(copy);
      }
      // Moved on only after the frames are copied, as they need the same offset as their pages.
      pageOffset += linked->mPages.size();
      if (!roomForFrame("calculateLinkImageMap", mFrames.size()))
         return fail(ErrorTooManyFrames);
   }
   mFrameCount = mFrames.size();
   // The textures came with the copied pages, so a later lock must not try to load them.
   mTexturesLoaded = true;
   if (mExpectedFrameCount != -1 && U32(mExpectedFrameCount) != mFrameCount)
   {
      Con::warn("k2dImageMapDatablock::calculateLinkImageMap() - Failed to find the specified number of imageMap "
                "frames in LINK mode imageMap! (Expected:%d / Found:%d / ImageMaps:%d",
                mExpectedFrameCount, S32(mFrameCount), S32(mLinkedImageMaps.size()));
      return fail(ErrorFrameCountMismatch);
   }
   return true;
}

bool k2dImageMapDatablock::validateFrames()
{
   Vector<SourceFrame>& source = k2dSourceFrames();
   if (source.empty())
      return fail(ErrorNoFrames);
   // Only -1 turns the check off. Another negative number becomes a huge unsigned value and so
   // counts as a mismatch.
   if (mExpectedFrameCount != -1 && U32(mExpectedFrameCount) != source.size())
   {
      Con::warn("k2dImageMapDatablock::validateFrames() - Failed to find the specified number of imageMap frames! "
                "(Expected:%d / Found:%d)",
                mExpectedFrameCount, S32(source.size()));
      return fail(ErrorFrameCountMismatch);
   }

   // A setting of 0 takes the hardware's own limit, and a positive one sets a limit chosen by the
   // user.
   const S32 fixed = Con::readIntVariable("$pref::K2D::imageMapFixedMaxTextureSize", 0);
   // Starts at 0 so that a query that gives no answer is caught by the tests for a size below 1.
   GLint hardware = 0;
   glGetIntegerv(GL_MAX_TEXTURE_SIZE, &hardware);
   if (fixed == 0)
   {
      if (hardware < 1)
         return fail(ErrorInvalidHardwareSize);
      mTextureSizeLimit = hardware;
   }
   else if (fixed < 0)
   {
      // A negative size can never make a page.
      Con::warn("k2dImageMapDatablock::validateFrames() - Invalid Fixed Texture Size of %d! (%s)", fixed,
                getName() ? getName() : "");
      return fail(ErrorInvalidHardwareSize);
   }
   else
   {
      mTextureSizeLimit = fixed;
      if (fixed > hardware)
      {
         // By default a setting above the hardware limit is an error. With the error preference at
         // 0 it is lowered instead: 8192 on hardware that allows 4096 becomes 4096, with two
         // warnings.
         if (Con::readIntVariable("$pref::K2D::imageMapFixedMaxTextureError", 1) != 0)
            return fail(ErrorFixedSizeAboveHardware);
         Con::warn("k2dImageMapDatablock::validateFrames() - Maximum Fixed Texture Size is greater than current "
                   "hardware limit! (%s)",
                   getName() ? getName() : "");
         Con::warn("Using Hardware Size Limit of %d instead of specified size: %d", hardware, fixed);
         if (hardware < 1)
            return fail(ErrorInvalidHardwareSize);
         mTextureSizeLimit = hardware;
      }
   }

   const U32 limit = U32(mTextureSizeLimit);
   // Both groups of errors hold four codes in a row: width, height, padded width, padded height.
   // The additions below depend on that order in the enum.
   const S32 base = fixed == 0 ? ErrorFrameWidthHardware : ErrorFrameWidthLimit;
   for (const SourceFrame& frame : source)
   {
      // Plain sizes are tested before padded ones, so the error shows whether padding alone was
      // too much. With a limit of 1024, a frame 1023 wide passes here but fails as 1025 once
      // padded.
      if (frame.width > limit)
         return fail(base);
      if (frame.height > limit)
         return fail(base + 1);
      if (frame.paddedWidth > limit)
         return fail(base + 2);
      if (frame.paddedHeight > limit)
         return fail(base + 3);
   }
   return true;
}

//-----------------------------------------------------------------------------
// Clearing and locking.

void k2dImageMapDatablock::clearImageMap()
{
   // Textures go before the pages that refer to them. The lock count is left alone, so that a
   // recompile knows whether to load them again.
   unloadTextures();
   releasePages();
   // This is the shared list, so clearing one image map while another is between gathering and
   // packing its frames would empty the other's work.
   k2dSourceFrames().clear();
   mFrames.clear();
   mLinkedImageMaps.clear();
   mSourceWidth = mSourceHeight = 0;
   mFrameCount = 0;
   mUnusedTexels = 0;
   mOccupiedTexels = 0;
   mPackingIterations = 0;
}

void k2dImageMapDatablock::lock()
{
   mLockCount++;
   // Loads for the first user only. The textures may already be there, from LINK mode or because
   // an earlier unlock was not allowed to unload them.
   if (!mTexturesLoaded && mLockCount == 1)
      loadTextures();
}

void k2dImageMapDatablock::unlock()
{
   // An unlock too many is ignored; the count would otherwise drop below 0.
   if (mLockCount == 0)
      return;
   mLockCount--;
   // Without mAllowUnload the textures stay in memory after the last unlock, so the next lock
   // costs nothing.
   if (mLockCount == 0 && mAllowUnload)
      unloadTextures();
}

//-----------------------------------------------------------------------------
// The handle.

void k2dImageMapRef::set(k2dImageMapDatablock* imageMap)
{
   // Setting the same image map again must not touch the lock: giving up the last lock and taking
   // it back could unload and reload its textures.
   if (imageMap == mImageMap.get())
      return;
   // The handle owns one lock on the image map it points to and gives it back before taking the
   // next. If the old image map has been deleted, the pointer reads as null and there is nothing
   // to unlock.
   if (k2dImageMapDatablock* old = mImageMap.get())
   {
      mImageMap = nullptr;
      old->unlock();
   }
   if (imageMap)
   {
      mImageMap = imageMap;
      imageMap->lock();
   }
}

//-----------------------------------------------------------------------------
// The datablock pointer type.

ConsoleRefType(k2dImageMapDatablockPtr, "k2dImageMapDatablock", k2dImageMapDatablock,
               SimObjectRefText::datablock("k2dImageMapDatablock"))

namespace
{
   struct ImageMapInspectorName
   {
      ImageMapInspectorName()
      {
         gConsoleTypeTypek2dImageMapDatablockPtrInstance.setInspectorClassName("k2dImageMapDatablock");
      }
   };
   // Its constructor runs at program start. Static objects in one file are built from top to
   // bottom, so it must stay below the type declaration whose instance it uses.
   ImageMapInspectorName gImageMapInspectorName;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleFunction(recompileAllImageMaps, void, 1, 1, "Recompiles all image map datablocks")
{
   SimSet* set = K2D::datablockSet();
   // Compiling can fail and take nothing out of the set, but collect the ids
   // first so that a callback deleting image maps cannot upset the walk.
   Vector<SimId> ids;
   for (U32 i = 0; i < set->size(); i++)
      if (dynamic_cast<k2dImageMapDatablock*>(set->at(i)))
         ids.push_back(set->at(i)->getId());
   // Looked up again by id, which gives null if a callback has deleted the image map since. The
   // result of compile is not used, so one failure does not stop the rest.
   for (SimId id : ids)
      if (k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::objectById(id)))
         imageMap->compile();
}

ConsoleMethod(k2dImageMapDatablock, compile, bool, 2, 2, "Compile Image-Map.")
{
   // On failure the image map is left invalid and without frames; the earlier result is not
   // restored.
   return object->compile();
}

ConsoleMethod(k2dImageMapDatablock, setFilterMode, void, 3, 3, "Set Filter Mode.")
{
   ScriptNumbers numbers("k2dImageMapDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Upper and lower case are treated alike. Other text gives a warning and leaves the mode as it
   // was.
   if (strcasecmp(argv[2], "NONE") == 0)
      object->setFilterMode(k2dImageMapDatablock::FilterNone);
   else if (strcasecmp(argv[2], "SMOOTH") == 0)
      object->setFilterMode(k2dImageMapDatablock::FilterSmooth);
   else
      Con::warn("k2dImageMapDatablock::setFilterMode() - Invalid Filter Mode Specified! (%s)", argv[2]);
}

ConsoleMethod(k2dImageMapDatablock, getFilterMode, const char*, 2, 2, "Get Filter Mode.")
{
   return k2dImageMapDatablock::filterName(object->mFilterMode);
}

ConsoleMethod(k2dImageMapDatablock, getImageMapMode, const char*, 2, 2, "Get ImageMap Mode.")
{
   return k2dImageMapDatablock::modeName(object->mImageMode);
}

ConsoleMethod(k2dImageMapDatablock, getSrcBitmapName, const char*, 2, 2, "Get Source Bitmap Name.")
{
   return object->mImageName ? object->mImageName : "";
}

ConsoleMethod(k2dImageMapDatablock, getSrcBitmapSize, const char*, 2, 2, "Get Source Bitmap Size.")
{
   // Two 32-bit numbers of up to 11 characters, a space and the terminator need 24 bytes, so 32 is
   // enough.
   char* out = Con::resultBuffer(32);
   // LINK mode loads no source bitmap, so the sizes stay at the 0 that clearImageMap gave them.
   std::snprintf(out, 32, "%d %d", object->getSourceWidth(), object->getSourceHeight());
   return out;
}

ConsoleMethod(k2dImageMapDatablock, getFrameCount, S32, 2, 2, "Get ImageMap Frame Count.")
{
   return S32(object->getFrameCount());
}

ConsoleMethod(k2dImageMapDatablock, getFrameSize, const char*, 3, 3, "(int frame) - Get ImageMap Frame Size.")
{
   ScriptNumbers numbers("k2dImageMapDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   S32 frame = strToInt(argv[2]);
   // The sign is tested before the cast. With no frames at all, every index is refused.
   if (frame < 0 || U32(frame) >= object->getFrameCount())
   {
      Con::warn("k2dImageMapDatablock::getImageMapFrameSize() - Invalid Frame; Allowed range is 0 to %d",
                S32(object->getFrameCount()) - 1);
      return "";
   }
   const k2dImageMapFrame& f = object->getImageMapFrame(U32(frame));
   char* out = Con::resultBuffer(32);
   std::snprintf(out, 32, "%d %d", f.pageWidth, f.pageHeight);
   return out;
}

ConsoleMethod(k2dImageMapDatablock, getFrameTexturePage, S32, 3, 3,
              "(int frame) - Get ImageMap Frame Texture Page.")
{
   ScriptNumbers numbers("k2dImageMapDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   S32 frame = strToInt(argv[2]);
   if (frame < 0 || U32(frame) >= object->getFrameCount())
   {
      Con::warn("k2dImageMapDatablock::getFrameTexturePage() - Invalid Frame; Allowed range is 0 to %d",
                S32(object->getFrameCount()) - 1);
      // Page 0 is also a valid answer, so a script cannot tell a refused frame from the result
      // alone.
      return 0;
   }
   return S32(object->getImageMapFrame(U32(frame)).texturePage);
}

ConsoleMethod(k2dImageMapDatablock, getTexturePageCount, S32, 2, 2, "Get ImageMap Texture-Page Count.")
{
   return S32(object->getPageCount());
}

ConsoleMethod(k2dImageMapDatablock, getTexturePageSize, const char*, 3, 3,
              "(int texturePage) - Get ImageMap Texture-Page Size.")
{
   ScriptNumbers numbers("k2dImageMapDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   S32 page = strToInt(argv[2]);
   // Pages exist only after a successful compile, so on a failed image map every index ends here.
   if (page < 0 || U32(page) >= object->getPageCount())
   {
      Con::warn("k2dImageMapDatablock::getImageMapTextureSize() - Invalid Texture Page; Allowed range is 0 to %d",
                S32(object->getPageCount()) - 1);
      return "";
   }
   const k2dTexturePage& p = object->getPage(U32(page));
   char* out = Con::resultBuffer(32);
   std::snprintf(out, 32, "%d %d", S32(p.width), S32(p.height));
   return out;
}

ConsoleMethod(k2dImageMapDatablock, getTexturePageFrameCount, S32, 3, 3,
              "(int texturePage) - Get ImageMap Texture-Page Frame Count.")
{
   ScriptNumbers numbers("k2dImageMapDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   S32 page = strToInt(argv[2]);
   if (page < 0 || U32(page) >= object->getPageCount())
   {
      Con::warn("k2dImageMapDatablock::getTexturePageFrameCount() - Invalid Texture Page; Allowed range is 0 to %d",
                S32(object->getPageCount()) - 1);
      // As with an argument that is not a number, the refusal is a plain 0; the warning sets it
      // apart.
      return 0;
   }
   return S32(object->getPage(U32(page)).frameCount);
}
