// Control profiles, cursors and the profile field type.
#include "gui/core/guiTypes.h"

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simObjectRefType.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <climits>
#include <cmath>
#include <cstdlib>

IMPLEMENT_CONOBJECT(GuiControlProfile);
IMPLEMENT_CONOBJECT(GuiCursor);

U32 GuiControlProfile::smFontLoads = 0;

namespace
{
   const EnumTable::Enums gCharsetEnums[] = {
      {0, "ANSI"},        {1, "SYMBOL"},       {2, "SHIFTJIS"}, {3, "HANGEUL"},  {4, "HANGUL"},
      {5, "GB2312"},      {6, "CHINESEBIG5"},  {7, "OEM"},      {8, "JOHAB"},    {9, "HEBREW"},
      {10, "ARABIC"},     {11, "GREEK"},       {12, "TURKISH"}, {13, "VIETNAMESE"}, {14, "THAI"},
      {15, "EASTEUROPE"}, {16, "RUSSIAN"},     {17, "MAC"},     {18, "BALTIC"},
   };
   // The leading number is the row count and must follow any change to the list above.
   const EnumTable gCharsetTable = {19, gCharsetEnums};

   const EnumTable::Enums gJustifyEnums[] = {
      {GuiControlProfile::LeftJustify, "left"},
      {GuiControlProfile::RightJustify, "right"},
      {GuiControlProfile::CenterJustify, "center"},
   };
   const EnumTable gJustifyTable = {3, gJustifyEnums};

   GuiControlProfile* findProfile(const char* text)
   {
      // An object of that name but of another class gives null, just as a missing one does.
      return dynamic_cast<GuiControlProfile*>(Sim::findObject(text));
   }
}

// ---------------------------------------------------------------------------
// TypeGuiProfile: a counted reference to a profile, by name. A text naming no
// profile takes "GuiDefaultProfile".

namespace
{
   class GuiProfileRefType : public SimObjectRefType<GuiControlProfile>
   {
   public:
      using SimObjectRefType<GuiControlProfile>::SimObjectRefType;

      void assign(void* data, SimObject* object) override
      {
         SimObjectPtr<GuiControlProfile>& slot = *static_cast<SimObjectPtr<GuiControlProfile>*>(data);
         GuiControlProfile* profile = static_cast<GuiControlProfile*>(object);
         // Assigning the same profile again must do nothing: dropping its last reference first
         // would release the font and bitmap only to load them again.
         if (profile == slot.get())
            return;
         // The slot holds one counted reference. The old profile gives up its count before the
         // slot is overwritten, since afterwards it could no longer be reached from here.
         if (slot)
            slot->decRef();
         slot = profile;
         if (profile)
            profile->incRef();
      }
   };
}

S32 TypeGuiProfile = -1;
static GuiProfileRefType gConsoleTypeTypeGuiProfileInstance(&TypeGuiProfile, "TypeGuiProfile", "GuiProfile",
                                                            SimObjectRefText::nameWithFallback("GuiDefaultProfile"));

// ---------------------------------------------------------------------------
// GuiControlProfile

GuiControlProfile::GuiControlProfile()
   : mRefCount(0), mTab(false), mCanKeyFocus(false), mModal(false), mOpaque(false),
     mFillColor(0, 0, 0, 0), mFillColorHL(0, 0, 0, 0), mFillColorNA(0, 0, 0, 0), mBorder(0),
     mBorderThickness(1), mBorderColor(0, 0, 0, 0), mBorderColorHL(0, 0, 0, 0), mBorderColorNA(0, 0, 0, 0),
     mBevelColorHL(0, 0, 0, 0), mBevelColorLL(0, 0, 0, 0), mFontType(gStringTable->intern("")), mFontSize(0),
     mFontCharset(0), mJustify(LeftJustify), mAutoSizeWidth(false), mAutoSizeHeight(false), mReturnTab(false),
     mNumbersOnly(false), mMouseOverSelected(false), mCursorColor(0, 0, 0, 0), mTextOffset(0, 0),
     mBitmapName(nullptr)
{
   // The plain values set so far stay in force when no default profile can be found, because
   // copyFrom then returns at once.
   for (ColorI& color : mFontColors)
      color = ColorI(0, 0, 0, 0);
   copyFromDefault();
}

void GuiControlProfile::copyFromDefault()
{
   copyFrom(findProfile("GuiDefaultProfile"));
}

// Copies settings only. The reference count, the loaded font and texture and the cut pieces remain
// this profile's own, so copying into a profile already in use does not load the new font or
// bitmap; the next first reference does.
void GuiControlProfile::copyFrom(const GuiControlProfile* def)
{
   if (!def || def == this)
      return;
   mTab = def->mTab;
   mCanKeyFocus = def->mCanKeyFocus;
   mModal = def->mModal;
   mOpaque = def->mOpaque;
   mFillColor = def->mFillColor;
   mFillColorHL = def->mFillColorHL;
   mFillColorNA = def->mFillColorNA;
   mBorder = def->mBorder;
   mBorderThickness = def->mBorderThickness;
   mBorderColor = def->mBorderColor;
   mBorderColorHL = def->mBorderColorHL;
   mBorderColorNA = def->mBorderColorNA;
   mBevelColorHL = def->mBevelColorHL;
   mBevelColorLL = def->mBevelColorLL;
   mFontType = def->mFontType;
   mFontSize = def->mFontSize;
   mFontCharset = def->mFontCharset;
   for (U32 i = 0; i < FontColorCount; i++)
      mFontColors[i] = def->mFontColors[i];
   mBitmapName = def->mBitmapName;
   mTextOffset = def->mTextOffset;
   mSoundButtonDown = def->mSoundButtonDown;
   mSoundButtonOver = def->mSoundButtonOver;
   mJustify = def->mJustify;
   mAutoSizeWidth = def->mAutoSizeWidth;
   mAutoSizeHeight = def->mAutoSizeHeight;
   mReturnTab = def->mReturnTab;
   mNumbersOnly = def->mNumbersOnly;
   mCursorColor = def->mCursorColor;
   mProfileForChildren = def->mProfileForChildren;
}

// Lets the font and texture go whatever the reference count says.
GuiControlProfile::~GuiControlProfile()
{
   mFont.release();
   mTexture = TextureRef();
}

void GuiControlProfile::registerFields()
{
   Parent::registerFields();

   declareField("tab", TypeBool, Offset(mTab, GuiControlProfile));
   declareField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, GuiControlProfile));
   declareField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, GuiControlProfile));
   declareField("modal", TypeBool, Offset(mModal, GuiControlProfile));
   declareField("opaque", TypeBool, Offset(mOpaque, GuiControlProfile));
   declareField("fillColor", TypeColorI, Offset(mFillColor, GuiControlProfile));
   declareField("fillColorHL", TypeColorI, Offset(mFillColorHL, GuiControlProfile));
   declareField("fillColorNA", TypeColorI, Offset(mFillColorNA, GuiControlProfile));
   declareField("border", TypeS32, Offset(mBorder, GuiControlProfile));
   // Set through a callback so that the number is clamped before it is stored. The callback stores
   // the value itself and returns false, which keeps the console from writing the raw text over
   // it.
   declareProtectedField(
      "borderThickness", TypeS32, Offset(mBorderThickness, GuiControlProfile),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiControlProfile*>(o)->mBorderThickness, t, -GuiBounds::MaxCoordinate,
                                  GuiBounds::MaxCoordinate, "GuiControlProfile::borderThickness");
      },
      &defaultProtectedGetFn);
   declareField("borderColor", TypeColorI, Offset(mBorderColor, GuiControlProfile));
   declareField("borderColorHL", TypeColorI, Offset(mBorderColorHL, GuiControlProfile));
   declareField("borderColorNA", TypeColorI, Offset(mBorderColorNA, GuiControlProfile));
   declareField("bevelColorHL", TypeColorI, Offset(mBevelColorHL, GuiControlProfile));
   declareField("bevelColorLL", TypeColorI, Offset(mBevelColorLL, GuiControlProfile));
   declareField("fontType", TypeString, Offset(mFontType, GuiControlProfile));
   // Zero is allowed and a negative number becomes 0; the upper end is the largest size the font
   // class takes.
   declareProtectedField(
      "fontSize", TypeS32, Offset(mFontSize, GuiControlProfile),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiControlProfile*>(o)->mFontSize, t, 0, GFont::MaxSize,
                                  "GuiControlProfile::fontSize");
      },
      &defaultProtectedGetFn);
   declareField("fontCharset", TypeEnum, Offset(mFontCharset, GuiControlProfile), 1, &gCharsetTable);
   declareField("fontColors", TypeColorI, Offset(mFontColors, GuiControlProfile), FontColorCount, nullptr);
   // The single names below are offsets into the same array, so fontColorNA and fontColors[2] are
   // one colour and the later write wins. Elements 6 to 9 have no name of their own. A change to
   // the order of the enum moves these names to other elements.
   const U32 base = Offset(mFontColors, GuiControlProfile);
   const U32 step = U32(sizeof(ColorI));
   declareField("fontColor", TypeColorI, base + FontColor * step);
   declareField("fontColorHL", TypeColorI, base + FontColorHL * step);
   declareField("fontColorNA", TypeColorI, base + FontColorNA * step);
   declareField("fontColorSEL", TypeColorI, base + FontColorSEL * step);
   declareField("fontColorLink", TypeColorI, base + FontColorLink * step);
   declareField("fontColorLinkHL", TypeColorI, base + FontColorLinkHL * step);
   declareField("justify", TypeEnum, Offset(mJustify, GuiControlProfile), 1, &gJustifyTable);
   declareProtectedField(
      "textOffset", TypePoint2I, Offset(mTextOffset, GuiControlProfile),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiControlProfile*>(o)->mTextOffset, t, "GuiControlProfile::textOffset");
      },
      &defaultProtectedGetFn);
   declareField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, GuiControlProfile));
   declareField("autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, GuiControlProfile));
   declareField("returnTab", TypeBool, Offset(mReturnTab, GuiControlProfile));
   declareField("numbersOnly", TypeBool, Offset(mNumbersOnly, GuiControlProfile));
   declareField("cursorColor", TypeColorI, Offset(mCursorColor, GuiControlProfile));
   declareField("bitmap", TypeFilename, Offset(mBitmapName, GuiControlProfile));
   declareField("soundButtonDown", TypeAudioProfilePtr, Offset(mSoundButtonDown, GuiControlProfile));
   declareField("soundButtonOver", TypeAudioProfilePtr, Offset(mSoundButtonOver, GuiControlProfile));
   declareField("profileForChildren", TypeSimObjectPtr, Offset(mProfileForChildren, GuiControlProfile));
}

bool GuiControlProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Joined only after the parent has accepted the object; a profile refused there is left out of
   // the group.
   if (SimGroup* group = Sim::guiDataGroup())
      group->addObject(this);
   return true;
}

void GuiControlProfile::onRemove()
{
   if (gCanvas)
   {
      U32 keptLook = 0;
      // Done before Parent::onRemove, so the controls have moved to another profile before the
      // parent class handles the removal. keptLook comes back with the number of controls for
      // which no other profile was left.
      GuiControl::replaceProfile(gCanvas, this, keptLook);
      // Profiles that go as the object system stops (at exit, with the
      // root group) say nothing: all of them go then, and no control draws
      // again.
      SimGroup* root = Sim::rootGroup();
      // A root group that is gone or already removed means the whole object system is going down.
      const bool stopping = !root || root->isRemoved();
      if (keptLook && !stopping)
         Con::error("GuiControlProfile::onRemove - %s was the last profile left for %u awake controls: they keep "
                    "its look",
                    getName() ? getName() : "", keptLook);
   }
   Parent::onRemove();
}

GFont* GuiControlProfile::getFont() const
{
   return mFont.get();
}

void GuiControlProfile::incRef()
{
   // Tests the count before it is raised, so only the step from 0 to 1 loads. Later references
   // share what is loaded, and settings changed meanwhile wait until the count has been back at 0.
   if (mRefCount++ == 0)
      loadResources();
}

void GuiControlProfile::decRef()
{
   // A decRef too many is ignored. A count below zero would make the next incRef miss the step
   // from 0 to 1, and the profile would be used without its font.
   if (mRefCount <= 0)
      return;
   if (--mRefCount == 0)
   {
      mFont.release();
      mTexture = TextureRef();
   }
}

// Runs for the first reference, in a fixed order: font, then bitmap, then the pieces, which are
// cut from the bitmap. A failure at any step is reported and the reference still counts.
void GuiControlProfile::loadResources()
{
   const char* cacheFolder = Con::readVariable("$GUI::fontCacheDirectory");
   mFont.release();
   // Fonts live in the resource manager; without one there is no font.
   if (gResourceManager)
      mFont = GFont::findOrCreate(mFontType ? mFontType : "", U32(mFontSize > 0 ? mFontSize : 0), cacheFolder, 0);
   // Without a font getFont returns null, so code that draws text must be ready for that. The
   // counter rises only for fonts really obtained.
   if (mFont.get())
      smFontLoads++;
   else
      Con::error("Failed to load/create profile font (%s/%d)", mFontType ? mFontType : "", mFontSize);

   // A null or empty name means the profile has no bitmap, which is not an error.
   if (mBitmapName && *mBitmapName)
   {
      // The texture type is the one that keeps the bitmap's pixels at hand, as createBitmapArray
      // reads them after loading.
      mTexture = TextureManager::findOrLoad(mBitmapName, BitmapKeepTexture, false, false);
      if (!mTexture)
         Con::error("Failed to load profile bitmap (%s)", mBitmapName);
   }

   // These two borders are put together from pieces, so the rectangles must exist before the first
   // draw. The texture has to be loaded by now, or there is nothing to cut.
   if (mBorder == -1 || mBorder == -2)
      createBitmapArray();
}

S32 GuiControlProfile::createBitmapArray()
{
   // Cutting reads the picture pixel by pixel, so it is done once. The rectangles outlast a
   // release of the texture and are found here again at the next load.
   if (!mBitmapArray.empty())
      return S32(mBitmapArray.size());
   GBitmap* bitmap = mTexture.getBitmap();
   // No texture, or one without pixels in memory, gives 0 pieces and no message; a failed load has
   // been reported already.
   if (!mTexture || !bitmap)
      return 0;

   if (!cutBitmapArray(*bitmap, mBitmapArray))
   {
      Con::error("Failed to create bitmap array from %s for profile %s - couldn't ascertain seperator color!",
                 mBitmapName ? mBitmapName : "", getName() ? getName() : "");
      return 0;
   }
   return S32(mBitmapArray.size());
}

// Column 0 finds the rows and the top line of each row finds its pieces. Take a picture 7 wide and
// 5 high with separators in rows 0 and 4 and in column 3. Row 1 is the first top; x runs from 0 to
// 3 and the height from 1 to 4, giving the piece (0, 1, 3, 3). Column 3 is skipped and (4, 1, 3,
// 3) follows. Pieces go to the end of out, so their order is the piece number that drawing code
// uses.
bool GuiControlProfile::cutBitmapArray(const GBitmap& bitmap, Vector<RectI>& out)
{
   ColorI separator;
   if (!bitmap.getPixelColor(0, 0, separator))
      return false;

   const S32 width = S32(bitmap.getMipWidth(0));
   const S32 height = S32(bitmap.getMipHeight(0));
   // A pixel that cannot be read counts as part of a piece, not as a separator.
   auto isSeparator = [&](S32 x, S32 y) {
      ColorI color;
      return bitmap.getPixelColor(U32(x), U32(y), color) && color == separator;
   };

   S32 y = 0;
   while (y < height)
   {
      // Down column 0 to the top of the next row of pieces.
      while (y < height && isSeparator(0, y))
         y++;
      if (y >= height)
         break;
      const S32 top = y;
      S32 x = 0;
      // Widths are measured along the top line alone, so a piece must have no separator colour in
      // its top line or it is split there.
      while (x < width)
      {
         if (isSeparator(x, top))
         {
            x++;
            continue;
         }
         const S32 x0 = x;
         while (x < width && !isSeparator(x, top))
            x++;
         // The height is measured down the piece's own left column, so pieces of one row may
         // differ in height. Where the next row is looked for depends only on column 0, that is,
         // on the row's first piece.
         S32 bottom = top;
         while (bottom < height && !isSeparator(x0, bottom))
            bottom++;
         out.push_back(RectI(x0, top, x - x0, bottom - top));
      }
      // Down column 0 past this row.
      while (y < height && !isSeparator(0, y))
         y++;
   }
   // A picture made of the separator colour alone also succeeds, with nothing added to out.
   return true;
}

// ---------------------------------------------------------------------------
// GuiCursor

GuiCursor::GuiCursor()
   : mBitmapName(gStringTable->intern("")), mHotSpot(0, 0), mRenderOffset(0.0f, 0.0f), mExtent(1, 1)
{
}

GuiCursor::~GuiCursor()
{
}

void GuiCursor::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiCursor*>(o)->mHotSpot, t, "GuiCursor::hotSpot");
      },
      &defaultProtectedGetFn);
   declareField("renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor));
   declareField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor));
}

bool GuiCursor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (SimGroup* group = Sim::guiDataGroup())
      group->addObject(this);
   return true;
}

void GuiCursor::render(const Point2I& pos)
{
   // The bitmap is loaded at the first draw rather than when the cursor is created. After a failed
   // load the texture is still null, so the next draw tries again.
   if (!mTexture && mBitmapName && *mBitmapName)
   {
      mTexture = TextureManager::findOrLoad(mBitmapName, BitmapTexture, false, false);
      if (!mTexture)
         return;
      // Until this point getExtent reports the 1 by 1 set by the constructor.
      mExtent.set(S32(mTexture.getBitmapWidth()), S32(mTexture.getBitmapHeight()));
   }
   if (!mTexture)
      return;
   // The offset is a share of the bitmap's size, not pixels: at x 100 with an offset of 0.5 and a
   // bitmap 32 wide, drawing starts at 84.
   F32 x = F32(pos.x) - mRenderOffset.x * F32(mTexture.getBitmapWidth());
   F32 y = F32(pos.y) - mRenderOffset.y * F32(mTexture.getBitmapHeight());
   // Clears any tint left by earlier drawing, so the cursor shows its own colours.
   qgl::resetModulationColor();
   qgl::drawBitmap(mTexture, Point2I(S32(x), S32(y)));
}

// ---------------------------------------------------------------------------
// Field bounds

bool GuiBounds::setS32(S32& field, const char* text, S32 lo, S32 hi, const char* name)
{
   const S32 value = strToInt(text ? text : "");
   // With a range of 0 to 10, the text "-5" stores 0 and "12" stores 10. The number asked for is
   // kept in value, so the message below can name both.
   field = value < lo ? lo : value > hi ? hi : value;
   if (field != value)
      Con::error("%s: %d is out of range (%d to %d); %d is used.", name, value, lo, hi, field);
   return false;
}

bool GuiBounds::setCoordinate(S32& field, const char* text, const char* name)
{
   return setS32(field, text, -MaxCoordinate, MaxCoordinate, name);
}

bool GuiBounds::setCoordinateList(Vector<S32>& field, const char* text, const char* name)
{
   // The whole list is read into the field first, by the console's own type, and the numbers are
   // then corrected in place.
   ConsoleBaseType::typeById(TypeS32Vector)->writeText(&field, 1, &text, nullptr, 0);
   // Remembers that some number was changed, so a long list gives one message rather than one for
   // each number.
   bool clamped = false;
   for (S32& v : field)
   {
      const S32 within = clampCoordinate(v);
      clamped = clamped || within != v;
      v = within;
   }
   if (clamped)
      Con::error("%s: \"%s\" reaches beyond the GUI's coordinate range (%d to %d); each number is clamped to it.", name,
                 text ? text : "", -MaxCoordinate, MaxCoordinate);
   return false;
}

bool GuiBounds::setPoint(Point2I& field, const char* text, const char* name)
{
   // Starts from the present point, so a number missing in the text keeps its old value: "7" on
   // the point (3, 4) gives (7, 4).
   S32 read[2] = {field.x, field.y};
   ScriptNumbers::scanInts(name, text, read, 2);
   const Point2I wanted(read[0], read[1]);
   field = clampPoint(wanted);
   // Compares with the point as read, so a change in either coordinate is reported, and one
   // message covers both.
   if (field != wanted)
      Con::error("%s: \"%d %d\" is beyond the GUI's coordinate range (%d to %d); \"%d %d\" is used.", name, wanted.x,
                 wanted.y, -MaxCoordinate, MaxCoordinate, field.x, field.y);
   return false;
}

bool GuiBounds::setFinite(F32& field, const char* text, const char* name)
{
   const F32 value = strToFloat(text ? text : "");
   // Infinity and NaN are refused rather than clamped, as NaN has no nearest value and would
   // spread through later sums.
   if (!std::isfinite(value))
   {
      Con::error("%s: \"%s\" is not a finite number; the value is kept.", name, text ? text : "");
      return false;
   }
   field = value;
   return false;
}

bool GuiBounds::setFiniteRange(Point2F& field, const char* text, const char* name)
{
   // Reads into a copy, so the field stays untouched until both numbers have passed. One bad
   // number refuses the pair, and a new first number never ends up beside an old second one.
   Point2F range = field;
   ConsoleBaseType::typeById(TypePoint2F)->writeText(&range, 1, &text, nullptr, 0);
   if (!std::isfinite(range.x) || !std::isfinite(range.y))
   {
      Con::error("%s: \"%s\" is not a finite range; the range is kept.", name, text ? text : "");
      return false;
   }
   field = range;
   return false;
}
