// guiK2DObjectCtrl: a button that shows a live picture of one 2D scene
// object, scaled into the button with its proportions kept, under a
// shadowed caption. Editor palettes use it to offer objects to pick; it
// tells scripts when the mouse enters, leaves, drags over it and
// double-clicks it. The object is held weakly: once it is deleted the
// picture disappears.
#pragma once

#include "K2D/k2dSceneObject.h"
#include "gui/controls/guiButtonBaseCtrl.h"

class guiK2DObjectCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   guiK2DObjectCtrl();
   ~guiK2DObjectCtrl() override;
   static void registerFields();
   DECLARE_CONOBJECT(guiK2DObjectCtrl);

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   // Shows the scene object the text names (name or id); "" or a text that
   // names no scene object shows nothing.
   void setSceneObject(const char* text);
   k2dSceneObject* getSceneObject() const { return mObject; }
   InternedString getSceneObjectText() const { return mSceneObjectText; }
   void setCaption(const char* caption);
   InternedString getCaption() const { return mCaption; }
   S32 getRenderMargin() const { return mRenderMargin; }

   // Where the object was last drawn (canvas pixels, top-left origin); zero
   // extent when nothing was drawn.
   const RectI& getLastPictureRect() const { return mLastPicture; }

private:
   void renderPicture(const RectI& control, const RectI& picture);

   InternedString mSceneObjectText;   // sceneObject
   SimObjectPtr<k2dSceneObject> mObject;
   S32 mRenderMargin;                 // renderMargin
   InternedString mCaption;
   RectI mLastPicture;
};
