// Shared GUI records: the event every control handler receives, control
// profiles (the shared look and behaviour flags of controls) and cursors.
#pragma once

#include "console/consoleTypes.h"
#include "console/simObject.h"
#include "core/color.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"
#include "qgl/textureManager.h"

class GFont;
class GBitmap;
class AudioProfile;

// Bounds of the numbers GUI fields store: geometry stays within a range that
// sums of positions, extents and borders cannot overflow, and every count
// or size that allocates has a most. Values outside are clamped with a
// console error naming the field ("Class::field").
namespace GuiBounds
{
   // Positions, extents, borders and offsets lie in -MaxCoordinate to
   // MaxCoordinate: far past any window, yet a thousand of them nested
   // still add up within an int.
   constexpr S32 MaxCoordinate = 1 << 20;

   inline S32 clampCoordinate(S64 v)
   {
      return S32(v < -MaxCoordinate ? -MaxCoordinate : v > MaxCoordinate ? MaxCoordinate : v);
   }
   inline Point2I clampPoint(const Point2I& p) { return Point2I(clampCoordinate(p.x), clampCoordinate(p.y)); }
   // A computed coordinate (a scaled or projected value) as a whole number
   // of pixels, cut toward zero and clamped as above; NaN is 0.
   inline S32 clampCoordinateOf(F64 v)
   {
      return !(v == v) ? 0 : v < -MaxCoordinate ? -MaxCoordinate : v > MaxCoordinate ? MaxCoordinate : S32(v);
   }

   // Stores text read as an integer into field, clamped to lo..hi; false
   // (the console stores nothing more), for use as a field's set callback.
   bool setS32(S32& field, const char* text, S32 lo, S32 hi, const char* name);
   // setS32 over the coordinate range: spacings, margins, sizes and offsets.
   bool setCoordinate(S32& field, const char* text, const char* name);
   // Stores a list of integers ("a b c" or the console's list forms) into
   // field, each clamped to the coordinate range.
   bool setCoordinateList(Vector<S32>& field, const char* text, const char* name);
   // Stores text read as a point ("x y"; a missing number keeps its value)
   // into field, each coordinate clamped to the coordinate range.
   bool setPoint(Point2I& field, const char* text, const char* name);
   // Store text read as a number (a pair of numbers) into field when it is
   // finite; otherwise the field is kept, with a console error.
   bool setFinite(F32& field, const char* text, const char* name);
   bool setFiniteRange(Point2F& field, const char* text, const char* name);
}

// The record the canvas hands to every control handler. The canvas keeps one
// and updates only the fields the current input event carries.
struct ControlEvent
{
   U16 ascii = 0;            // character of a key event
   U8 modifier = 0;          // the input event's modifier bits
   U8 keyCode = 0;           // low 8 bits of the key's control code
   Point2I mousePoint;       // cursor position in canvas (screen) pixels
   U8 mouseClickCount = 0;   // 1 single press, 2 double press, ...
};

// The look of controls: colours, border, font, justification, a bitmap cut
// into pieces, and sounds. Shared by many controls; the font and bitmap are
// loaded while at least one reference (an awake control or a profile field)
// holds the profile.
class GuiControlProfile : public SimObject
{
   typedef SimObject Parent;

public:
   enum Justify
   {
      LeftJustify = 0,
      RightJustify = 1,
      CenterJustify = 2,
   };

   GuiControlProfile();
   ~GuiControlProfile() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiControlProfile);

   bool onAdd() override;
   // Controls on the canvas drawing with the profile take their class profile
   // (GuiControl::replaceProfile): a deleted profile is never drawn with.
   void onRemove() override;

   // References: the first loads the font and bitmap, the last releases them.
   void incRef();
   void decRef();
   S32 getRefCount() const { return mRefCount; }
   GFont* getFont() const;
   // Takes every field of other (the look, font, bitmap and sounds).
   void copyFrom(const GuiControlProfile* other);

   // Cuts the bitmap into pieces at its separator colour (once); the count.
   S32 createBitmapArray();
   // The cutting rule on any bitmap: the colour of pixel (0, 0) separates
   // the pieces, appended to out row by row. False when (0, 0) is unreadable.
   static bool cutBitmapArray(const GBitmap& bitmap, Vector<RectI>& out);

   // Fonts loaded by first references of any profile (a figure for tests and
   // benchmarks: two controls sharing a profile load its font once).
   static U32 smFontLoads;

   S32 mRefCount;
   bool mTab;                 // tab
   bool mCanKeyFocus;         // canKeyFocus
   bool mModal;               // modal
   bool mOpaque;              // opaque
   ColorI mFillColor;
   ColorI mFillColorHL;
   ColorI mFillColorNA;
   S32 mBorder;
   S32 mBorderThickness;
   ColorI mBorderColor;
   ColorI mBorderColorHL;
   ColorI mBorderColorNA;
   ColorI mBevelColorHL;
   ColorI mBevelColorLL;
   InternedString mFontType;
   S32 mFontSize;
   // fontColors; fontColor, fontColorHL, fontColorNA, fontColorSEL,
   // fontColorLink and fontColorLinkHL name elements 0 to 5.
   enum
   {
      FontColor = 0,
      FontColorHL,
      FontColorNA,
      FontColorSEL,
      FontColorLink,
      FontColorLinkHL,
      FontColorCount = 10,
   };
   ColorI mFontColors[FontColorCount];
   ColorI& fontColor(U32 index) { return mFontColors[index]; }
   S32 mFontCharset;
   Resource<GFont> mFont;     // loaded while referenced
   S32 mJustify;              // justify
   bool mAutoSizeWidth;
   bool mAutoSizeHeight;
   bool mReturnTab;
   bool mNumbersOnly;
   bool mMouseOverSelected;
   ColorI mCursorColor;
   Point2I mTextOffset;
   InternedString mBitmapName;
   TextureRef mTexture;       // loaded while referenced
   Vector<RectI> mBitmapArray;
   SimObjectPtr<AudioProfile> mSoundButtonDown;
   SimObjectPtr<AudioProfile> mSoundButtonOver;
   SimObjectPtr<SimObject> mProfileForChildren;

   GuiControlProfile(const GuiControlProfile&) = delete;
   GuiControlProfile& operator=(const GuiControlProfile&) = delete;

private:
   void copyFromDefault();
   void loadResources();
};

DefineConsoleType(TypeGuiProfile)

// A cursor: a bitmap and the hot spot the canvas positions it by.
class GuiCursor : public SimObject
{
   typedef SimObject Parent;

public:
   GuiCursor();
   ~GuiCursor() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiCursor);

   bool onAdd() override;

   // Draws the cursor for the point (the canvas passes position - hot spot).
   void render(const Point2I& pos);

   Point2I getHotSpot() const { return mHotSpot; }
   Point2I getExtent() const { return mExtent; }

   InternedString mBitmapName;
   Point2I mHotSpot;
   Point2F mRenderOffset;
   Point2I mExtent;
   TextureRef mTexture;
};
