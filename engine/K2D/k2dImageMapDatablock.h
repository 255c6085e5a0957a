// k2dImageMapDatablock: cuts one source bitmap into numbered frames (FULL,
// KEY, CELL) or joins the frames of other image maps (LINK), packs the frames
// onto as few texture pages as fit the texture size limit and, while somebody
// holds a lock on it, keeps the pages as GL textures. Image-based 2D objects
// ask it for a frame's page and texture coordinates.
//
// k2dImageMapRef: the handle through which objects hold an image map; a weak
// reference that also owns one texture lock.
#pragma once

#include "K2D/k2dBaseDatablock.h"
#include "core/tVector.h"

class GBitmap;
class TextureRef;
struct TextureEntry;

// Texture coordinates of a frame on its page; (0, 0) is the page's top-left.
struct k2dTextureArea
{
   F32 x0, y0, x1, y1, width, height;
};

struct k2dImageMapFrame
{
   U32 frameIndex;
   U32 texturePage;
   S32 sourceX, sourceY;
   S32 width, height;
   S32 pageX, pageY;
   S32 pageWidth, pageHeight;
   k2dTextureArea textureArea;
};

struct k2dTexturePage
{
   // Owned handle (null while the textures are not loaded). A LINK image map
   // holds its own reference on each shared page texture.
   TextureRef* texture;
   GBitmap* bitmap;
   U32 pageIndex;
   U32 frameCount;
   U32 width, height;
};

class k2dImageMapDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   enum ImageMode : S32
   {
      ModeFull = 0,
      ModeKey = 1,
      ModeCell = 2,
      ModeLink = 3,
   };
   enum FilterMode : S32
   {
      FilterNone = 0,
      FilterSmooth = 1,
   };
   // The most frames one image map may hold: more are refused
   // (ErrorTooManyFrames) before they are cut or packed.
   static constexpr U32 MaxFrames = 16384;
   enum ErrorCode : S32
   {
      ErrorOk = 0,
      ErrorInvalidMode,
      ErrorInvalidBitmap,
      ErrorFrameWidthHardware,
      ErrorFrameHeightHardware,
      ErrorPaddedWidthHardware,
      ErrorPaddedHeightHardware,
      ErrorFrameWidthLimit,
      ErrorFrameHeightLimit,
      ErrorPaddedWidthLimit,
      ErrorPaddedHeightLimit,
      ErrorInvalidHardwareSize,
      ErrorFixedSizeAboveHardware,
      ErrorCellOffsetX,
      ErrorCellOffsetY,
      ErrorCellDimension,
      ErrorCellQuantity,
      ErrorCellCapture,
      ErrorSeparatorColor,
      ErrorNoFrames,
      ErrorFrameCountMismatch,
      ErrorNoLinks,
      ErrorTooFewLinks,
      ErrorInvalidLink,
      ErrorTooManyFrames,
      ErrorCount
   };

   // One frame as acquired, before packing.
   struct SourceFrame
   {
      U32 frameIndex;
      U32 sourceX, sourceY;
      U32 width, height;
      U32 paddedWidth, paddedHeight;
   };

   k2dImageMapDatablock();
   ~k2dImageMapDatablock() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dImageMapDatablock);

   bool onAdd() override;
   void onRemove() override;

   // The full compile with its script callbacks.
   bool compile();

   U32 getFrameCount() const { return mFrameCount; }
   const k2dImageMapFrame& getImageMapFrame(U32 frame) const { return mFrames[frame]; }
   // The frame, an index at or above the count taken as the last frame.
   const k2dImageMapFrame& getClampedFrame(U32 frame) const
   {
      return mFrames[frame < mFrames.size() ? frame : mFrames.size() - 1];
   }
   U32 getPageCount() const { return mPages.size(); }
   const k2dTexturePage& getPage(U32 page) const { return mPages[page]; }

   void lock();
   void unlock();
   U32 getLockCount() const { return mLockCount; }
   bool getTexturesLoaded() const { return mTexturesLoaded; }
   bool hasSourceBitmap() const { return mSourceBitmap != nullptr; }

   bool loadTextures();
   void unloadTextures();
   void setFilterMode(S32 mode);
   void setTextureClamp(bool clampX, bool clampY);
   void bindImageMapFrame(U32 frame);
   const k2dTextureArea& bindImageMapFrameArea(U32 frame);

   // Releases textures, frames, pages and links; zeroes the counters.
   void clearImageMap();

   S32 getImageMode() const { return mImageMode; }
   S32 getFilterModeField() const { return mFilterMode; }
   bool getFilterPad() const { return mFilterPad; }
   InternedString getImageName() const { return mImageName; }
   S32 getSourceWidth() const { return mSourceWidth; }
   S32 getSourceHeight() const { return mSourceHeight; }
   U32 getUnusedTexels() const { return mUnusedTexels; }
   U32 getOccupiedTexels() const { return mOccupiedTexels; }
   U32 getPackingIterations() const { return mPackingIterations; }
   S32 getTextureSizeLimit() const { return mTextureSizeLimit; }

   // The error code of the last compile of any image map, and its message.
   static S32 getErrorCode() { return smErrorCode; }
   static const char* errorMessage(S32 code);
   static const char* modeName(S32 mode);
   static const char* filterName(S32 mode);

   // ---- fields (scripts set them before registration or before compiling)
   InternedString mImageName;
   S32 mImageMode;
   S32 mExpectedFrameCount;
   S32 mFilterMode;
   bool mPreferPerf;
   bool mFilterPad;
   bool mCellRowOrder;
   S32 mCellOffsetX, mCellOffsetY;
   S32 mCellStrideX, mCellStrideY;
   S32 mCellWidth, mCellHeight;
   S32 mCellCountX, mCellCountY;
   InternedString mLinkImageMaps;
   bool mPreload;
   bool mAllowUnload;

private:
   bool compileImageMap();
   bool loadSourceBitmap();
   void releaseSourceBitmap();
   bool acquireFrames();
   bool calculateFullImageMap();
   bool calculateKeyImageMap();
   bool calculateCellImageMap();
   bool calculateLinkImageMap();
   bool validateFrames();
   bool packFrames();
   void packTexturePage(U32 pageIndex);
   U32 placeFrames(U32 width, U32 height, U32 pageIndex);
   void releasePages();
   // The frames of a page as a bitmap (the pages are textures made straight
   // from the source otherwise).
   void buildPageBitmap(U32 pageIndex);
   void sendPageFrames(U32 pageIndex, TextureEntry* entry, const GBitmap& source);
   bool frameFitsSource() const;
   // The texels of pages made straight from the source, again after a
   // display change.
   void remakeTextures();
   static void textureEvent(U32 eventCode, void* userData);
   // The pages of the frames, as the textures they become (each side a power
   // of two), must stay within twice the pixel budget.
   bool pagesWithinBudget();
   void dumpPage(const k2dTexturePage& page);
   void reportInput();
   void reportOutput();
   bool fail(S32 code);

   GBitmap* mSourceBitmap;
   S32 mSourceWidth, mSourceHeight;
   S32 mTextureSizeLimit;
   Vector<SimId> mLinkedImageMaps;
   bool mTexturesLoaded;
   U32 mLockCount;
   Vector<k2dImageMapFrame> mFrames;
   Vector<k2dTexturePage> mPages;
   U32 mFrameCount;
   U32 mUnusedTexels;
   U32 mOccupiedTexels;
   F32 mCompileTime;
   U32 mPackingIterations;
   S32 mTextureEventKey;

   static S32 smErrorCode;
};

// A weak reference to an image map that holds one texture lock on it while
// it points at it (a deleted image map simply clears it).
class k2dImageMapRef
{
public:
   k2dImageMapRef() = default;
   ~k2dImageMapRef() { reset(); }
   k2dImageMapRef(const k2dImageMapRef&) = delete;
   k2dImageMapRef& operator=(const k2dImageMapRef&) = delete;

   void set(k2dImageMapDatablock* imageMap);
   void reset() { set(nullptr); }
   k2dImageMapDatablock* get() const { return mImageMap.get(); }
   k2dImageMapDatablock* operator->() const { return get(); }
   bool isNull() const { return mImageMap.isNull(); }

private:
   SimObjectPtr<k2dImageMapDatablock> mImageMap;
};

DefineConsoleType(Typek2dImageMapDatablockPtr)
