// Dynamic textures: screen rectangles copied into a kind 1 texture.
#include "qgl/gDynamicTexture.h"

#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "console/console.h"
#include "qgl/qgl.h"

#include <algorithm>
#include <vector>

namespace
{
   // Textures waiting for the end-of-frame grab, in the order they asked.
   std::vector<GDynamicTexture*>& captureList()
   {
      // This static is built on first call and holds plain pointers it does not own, so a texture
      // must leave the list before it dies.
      static std::vector<GDynamicTexture*> list;
      return list;
   }
}

U64 GDynamicTexture::sHeldTexels = 0;

GDynamicTexture::GDynamicTexture()
{
   mCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
}

GDynamicTexture::~GDynamicTexture()
{
   std::vector<GDynamicTexture*>& list = captureList();
   // Without this, captureRequested would later call grabScreen on a destroyed object.
   list.erase(std::remove(list.begin(), list.end(), this), list.end());
   // The callback was registered with this object's raw address, so it must not outlive the
   // object.
   TextureManager::unregisterEventCallback(mCallbackKey);
   dropTexture();
}

namespace
{
   // Returns the smallest power of two not below v: 0 and 1 give 1, 640 gives 1024. The 64-bit
   // result lets p pass 2^31 without wrapping to 0, which would loop forever.
   U64 nextPowerOfTwo(U32 v)
   {
      U64 p = 1;
      while (p < v)
         p <<= 1;
      return p;
   }
}

// A 640x480 rectangle is charged as 1024x512, or 524288 texels. Sides of zero or less count as 1.
bool GDynamicTexture::fitsBudget(S32 width, S32 height)
{
   // The texture is made at the power-of-two sizes around the rectangle;
   // the textures already held take their share of the budget.
   const U64 w = nextPowerOfTwo(width > 0 ? U32(width) : 1), h = nextPowerOfTwo(height > 0 ? U32(height) : 1);
   const U64 budget = GBitmap::pixelBudget();
   // The order matters: w * h is known to be within budget before it is subtracted, so the
   // unsigned difference cannot wrap.
   if (w <= GBitmap::MaxReadSide && h <= GBitmap::MaxReadSide && w * h <= budget &&
       sHeldTexels <= budget - w * h)
      return true;
   Con::error("GDynamicTexture - a %dx%d screen copy needs a %llux%llu texture, beyond the pixel budget of %llu "
              "($pref::Bitmap::maxPixels) or the largest side, %u; nothing is copied.",
              width, height, (unsigned long long)w, (unsigned long long)h, (unsigned long long)budget,
              GBitmap::MaxReadSide);
   return false;
}

// Expects mTexture to be null, since the pointer and its texel count are overwritten rather than
// released.
void GDynamicTexture::makeTexture(S32 width, S32 height)
{
   U32 w = width > 0 ? U32(width) : 1;
   U32 h = height > 0 ? U32(height) : 1;
   // Stored before the budget check, so a refused texture still reports the size asked for.
   mTextureWidth = width;
   mTextureHeight = height;
   if (!fitsBudget(width, height))
      return;
   GBitmap* bitmap = new GBitmap(w, h, false, GBitmap::RGBA);
   mTexture = new TextureRef(TextureManager::createTexture(nullptr, bitmap, BitmapKeepTexture, true));
   mHeldTexels = nextPowerOfTwo(w) * nextPowerOfTwo(h);
   sHeldTexels += mHeldTexels;
}

void GDynamicTexture::dropTexture()
{
   delete mTexture;   // releases the only reference: the entry goes with it
   mTexture = nullptr;
   // Gives back exactly what makeTexture added; with no texture held this subtracts 0, so repeated
   // calls do no harm.
   sHeldTexels -= mHeldTexels;
   mHeldTexels = 0;
}

void GDynamicTexture::setUpdateRect(S32 x, S32 y, S32 width, S32 height)
{
   mActive = true;
   // The size is unchanged but no texture exists, for instance after a refusal, so creation is
   // tried again in case the budget now has room.
   if (!mTexture && width == mUpdateWidth && height == mUpdateHeight)
      makeTexture(width, height);

   U32 windowWidth = 0, windowHeight = 0;
   Platform::windowExtent(windowWidth, windowHeight);
   mUpdateX = x;
   // Flips y to the rectangle's bottom edge as GL counts it: in a window 600 high, y 50 and height
   // 100 give 450.
   mUpdateY = S32(windowHeight) - height - y;
   if (width != mUpdateWidth || height != mUpdateHeight)
   {
      TextureEntry* entry = mTexture ? mTexture->getEntry() : nullptr;
      if (entry && S32(entry->downloadedWidth) >= width && S32(entry->downloadedHeight) >= height)
      {
         // The existing storage is big enough, so only the reported size changes and the budget
         // share stays the same.
         entry->bitmapWidth = U32(width);
         entry->bitmapHeight = U32(height);
      }
      else
      {
         // Dropping first returns the old texels to the budget before the new size is checked.
         dropTexture();
         makeTexture(width, height);
      }
      mUpdateWidth = width;
      mUpdateHeight = height;
   }
}

void GDynamicTexture::grabScreen()
{
   if (!mActive || !mTexture)
      return;
   glReadBuffer(GL_BACK);
   glBindTexture(GL_TEXTURE_2D, mTexture->getGLName());
   // Copies into existing storage at its origin without resizing it, so the rectangle must fit
   // inside the texture.
   glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mUpdateX, mUpdateY, mUpdateWidth, mUpdateHeight);
}

void GDynamicTexture::registerForCapture()
{
   // Keeps each texture in the list once, however often it asks in a frame.
   if (!isCaptureRequested())
      captureList().push_back(this);
}

bool GDynamicTexture::isCaptureRequested() const
{
   const std::vector<GDynamicTexture*>& list = captureList();
   return std::find(list.begin(), list.end(), this) != list.end();
}

void GDynamicTexture::captureRequested()
{
   std::vector<GDynamicTexture*> pending;
   // The swap empties the shared list, so each request is served by one call only.
   pending.swap(captureList());
   for (GDynamicTexture* texture : pending)
      texture->grabScreen();
}

TextureRef GDynamicTexture::getTextureRef() const
{
   return mTexture ? TextureRef(*mTexture) : TextureRef();
}

void GDynamicTexture::textureEvent(U32 eventCode, void* userData)
{
   GDynamicTexture* self = static_cast<GDynamicTexture*>(userData);
   if (eventCode == TextureManager::BeginZombification)
   {
      // Only the textures held come back: one refused before keeps its
      // place behind them in the shared budget.
      self->mLostTexture = self->mTexture != nullptr;
      self->dropTexture();
   }
   else if (eventCode == TextureManager::CacheResurrected && self->mLostTexture && self->mTextureWidth > 0)
   {
      // Cleared first, so a repeated event does not make a second texture over this one.
      self->mLostTexture = false;
      self->makeTexture(self->mTextureWidth, self->mTextureHeight);
      if (!self->mTexture)
         return;
      // A rectangle shrunk inside the texture before the change keeps its
      // size, so users' coordinate scale still matches what is grabbed.
      TextureEntry* entry = self->mTexture->getEntry();
      if (self->mUpdateWidth > 0 && self->mUpdateWidth <= self->mTextureWidth && self->mUpdateHeight > 0
          && self->mUpdateHeight <= self->mTextureHeight)
      {
         entry->bitmapWidth = U32(self->mUpdateWidth);
         entry->bitmapHeight = U32(self->mUpdateHeight);
      }
   }
}
