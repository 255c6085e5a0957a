// SelectionToolWidget: a small script-defined button that the selection
// tool shows in a bar above the acquired object under the mouse. It has an
// icon, a tooltip, the name of a script method called on the scene edit
// with the object's id when it is pressed, and rules for which objects it
// is shown: a list of class names (shown only for them, or for every class
// but them) and conditions on mounting and paths.
#pragma once

#include "console/simObject.h"
#include "qgl/textureManager.h"

#include <vector>

class k2dSceneObject;
class LevelBuilderSceneEdit;

class SelectionToolWidget : public SimObject
{
   typedef SimObject Parent;

public:
   // Display-rule bits: the widget is hidden when the object is mounted,
   // not mounted, on a path, or on no path.
   enum DisplayRule : U32
   {
      RuleNone = 0,
      RuleUnmounted = 0x1,
      RuleMounted = 0x2,
      RuleUnpathed = 0x4,
      RulePathed = 0x8,
   };

   SelectionToolWidget();
   static void registerFields();
   DECLARE_CONOBJECT(SelectionToolWidget);

   bool shouldShowFor(k2dSceneObject* object) const;
   // Calls the callback method on the scene edit with the object's id.
   void invoke(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object);

   void addClass(const char* className);
   void setTexture(const char* name);
   // ORs in the rule's bit; an unknown name (or "None") adds nothing.
   void setDisplayRule(const char* rule);

   const TextureRef& getTexture() const { return mTexture; }
   InternedString getTooltip() const { return mTooltip; }
   InternedString getCallback() const { return mCallback; }
   U32 getDisplayRule() const { return mDisplayRule; }
   const std::vector<InternedString>& getClasses() const { return mClasses; }
   bool getShowClasses() const { return mShowClasses; }

private:
   TextureRef mTexture;
   InternedString mTooltip;
   S32 mPriority;
   S32 mPosition;
   std::vector<InternedString> mClasses;
   bool mShowClasses;
   U32 mDisplayRule;
   InternedString mCallback;
};
