// Drop-down menus. GuiPopUpMenuCtrl shows the chosen entry's text; a click
// or Return opens a pop-up made of three transient controls: a background
// over the whole canvas on dialog layer 99, a scroll control below or
// above the drop-down, and in it a text list with one row per entry.
// Choosing a row, Return, Escape or a click outside closes it, stores the
// choice and raises onSelect or onCancel.
//
// GuiPopUpMenuCtrlEx is a second family with the same behaviour and its own
// transient classes; it differs only in setSelected (always calls back, no
// flag) and in not releasing the list's mouse capture before deleting it.
// Both share GuiPopUpMenuBase, which has no script class of its own.
#pragma once

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "qgl/textureManager.h"

#include <vector>

class GuiPopUpMenuBase;

// The pop-up list; reports the class of its base.
class GuiPopupTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   explicit GuiPopupTextListCtrl(GuiPopUpMenuBase* menu = nullptr);

   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;
   void cellChosen(Point2I cell) override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // The owning drop-down; a script may delete it while the pop-up is open.
   SimObjectPtr<GuiPopUpMenuBase> mMenu;
};

// Covers the canvas while the pop-up is open; a click on it cancels.
class GuiPopUpBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPopUpBackgroundCtrl(GuiPopUpMenuBase* menu = nullptr, GuiPopupTextListCtrl* list = nullptr);
   void onMouseDown(const ControlEvent& event) override;

   SimObjectPtr<GuiPopUpMenuBase> mMenu;
   SimObjectPtr<GuiPopupTextListCtrl> mList;
};

// The transient classes of the second family.
class GuiPopupTextListCtrlEx final : public GuiPopupTextListCtrl
{
public:
   using GuiPopupTextListCtrl::GuiPopupTextListCtrl;
};

class GuiPopUpBackgroundCtrlEx final : public GuiPopUpBackgroundCtrl
{
public:
   using GuiPopUpBackgroundCtrl::GuiPopUpBackgroundCtrl;
};

class GuiPopUpMenuBase : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   struct PopUpEntry
   {
      char text[256];
      S32 id;
      U16 schemeId;
      bool hasColorBox;
      ColorI colorBox;
   };
   struct PopUpColorScheme
   {
      S32 id;
      ColorI fontColor;
      ColorI fontColorHL;
      ColorI fontColorSEL;
   };

   explicit GuiPopUpMenuBase(bool exFamily);
   ~GuiPopUpMenuBase() override;

   static void registerFields();

   bool onAdd() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   const char* getValue() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;
   void onAction() override;
   virtual void buildPopup();
   virtual void onEntryAdded() {}
   virtual void closePopup();

   void addEntry(const char* text, S32 id, U32 scheme);
   void addScheme(S32 id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL);
   void clear();
   void sort();
   void sortID();
   S32 getSelected() const;
   void setSelected(S32 id, bool callback);
   void setFirstSelected();
   void setNoneSelected();
   const char* getTextById(S32 id) const;
   void setEnumContent(const char* className, const char* fieldName);
   S32 findText(const char* text) const;
   S32 entryCount() const { return S32(mEntries.size()); }
   void replaceText(bool value) { mReplaceText = value; }

   // The colour of a list row's text from its entry's scheme or the profile.
   ColorI rowTextColor(S32 id, bool selected, bool mouseOver) const;
   const PopUpEntry* entryById(S32 id) const;

   bool isOpen() const { return mPopupOpen; }
   GuiPopupTextListCtrl* getPopupList() const { return mList; }
   GuiScrollCtrl* getPopupScroll() const { return mScroll; }
   GuiControl* getPopupBackground() const { return mBackground; }
   S32 getSelectedIndex() const { return mSelIndex; }
   bool isExFamily() const { return mExFamily; }

   // fields
   S32 mMaxPopupHeight;      // maxPopupHeight
   bool mSbUsesNAColor;      // sbUsesNAColor
   bool mReverseTextList;    // reverseTextList
   InternedString mBitmapName;   // bitmap
   Point2I mBitmapBounds;    // bitmapBounds

   bool mBackgroundCancelled;

protected:
   void drawColorBox(const RectI& box, const ColorI& color);
   // Takes the pop-up down without callbacks: pops the background and
   // deletes the transient controls (unregistered: when their registration
   // failed and nothing was shown).
   void discardPopup(bool unregistered);
   void chooseText(const char* text);

   const bool mExFamily;
   std::vector<PopUpEntry> mEntries;
   std::vector<PopUpColorScheme> mSchemes;
   S32 mSelIndex;
   bool mReplaceText;
   S32 mRevNum;
   bool mPopupOpen;
   bool mMouseOver;
   TextureRef mTextureNormal;
   TextureRef mTextureDepressed;
   // The transient controls while open (scripts can reach and delete them).
   SimObjectPtr<GuiPopupTextListCtrl> mList;
   SimObjectPtr<GuiScrollCtrl> mScroll;
   SimObjectPtr<GuiPopUpBackgroundCtrl> mBackground;
};

class GuiPopUpMenuCtrl : public GuiPopUpMenuBase
{
   typedef GuiPopUpMenuBase Parent;

public:
   GuiPopUpMenuCtrl() : GuiPopUpMenuBase(false) {}
   static void registerFields() { Parent::registerFields(); }
   DECLARE_CONOBJECT(GuiPopUpMenuCtrl);
};

class GuiPopUpMenuCtrlEx : public GuiPopUpMenuBase
{
   typedef GuiPopUpMenuBase Parent;

public:
   GuiPopUpMenuCtrlEx() : GuiPopUpMenuBase(true) {}
   static void registerFields() { Parent::registerFields(); }
   DECLARE_CONOBJECT(GuiPopUpMenuCtrlEx);
};
