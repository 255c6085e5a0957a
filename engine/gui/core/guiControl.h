// GuiControl: the base class of every control.
//
// A control is a SimGroup whose members are its child controls, so the
// screen is one tree rooted at the canvas. A control has a position and an
// extent in its parent's space with sizing rules that follow the parent's
// size, a profile that gives its look, script callbacks, keyboard focus
// (the first-responder chain), tab stops, accelerators and a command.
//
// Subclasses override the virtual operations below; the defaults draw the
// profile's fill and border and the children, pass keys and wheel steps to
// the parent, and treat controls without a modal profile as transparent to
// the mouse.
#pragma once

#include "console/namespaceChain.h"
#include "console/simSet.h"
#include "gui/core/guiTypes.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GuiCanvas;
class LangTable;
struct InputEventData;

class GuiControl : public SimGroup
{
   typedef SimGroup Parent;

public:
   enum HorizSizingOptions
   {
      horizResizeRight = 0,
      horizResizeWidth,
      horizResizeLeft,
      horizResizeCenter,
      horizResizeRelative,
   };
   enum VertSizingOptions
   {
      vertResizeBottom = 0,
      vertResizeHeight,
      vertResizeTop,
      vertResizeCenter,
      vertResizeRelative,
   };

   GuiControl();
   ~GuiControl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiControl);

   // ---- members (read by control classes)
   InternedString mClassName;        // class
   InternedString mSuperClassName;   // superclass
   SimObjectPtr<GuiControlProfile> mProfile;          // Profile
   SimObjectPtr<GuiControlProfile> mTooltipProfile;   // tooltipprofile
   S32 mHoverTime;                   // hovertime, milliseconds
   bool mVisible;                    // Visible
   bool mActive;
   bool mAwake;
   bool mCanSave;                    // canSave
   S32 mLayer;
   Point2I mPosition;                // Position
   Point2I mExtent;                  // Extent
   Point2I mMinExtent;               // MinExtent
   InternedString mLangTableMod;     // langTableMod
   // Cache of getLangTable, cleared on wake; weak, so a deleted table is
   // not used.
   SimObjectPtr<SimObject> mLangTable;
   SimObjectPtr<GuiControl> mFirstResponder;   // focus kept for this subtree
   S32 mHorizSizing;                 // HorizSizing
   S32 mVertSizing;                  // VertSizing
   InternedString mVariable;         // Variable
   InternedString mCommand;          // Command
   InternedString mAltCommand;       // AltCommand
   InternedString mAccelerator;      // Accelerator
   InternedString mTooltip;          // tooltip
   // What the parent's layout last counted of this control (a stack sums
   // its children's lengths, a cell array counts its cells): whether it
   // took room, and its length along the parent's axis. Only the parent
   // reads and writes them.
   bool mCounted = false;
   S32 mCountedLength = 0;

   // ---- SimObject / SimSet / SimGroup operations
   bool onAdd() override;
   void onRemove() override;
   void beforeInspectorApply() override;
   void afterInspectorApply() override;
   void emitScript(Stream& stream, U32 level, U32 flags) override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;

   // ---- the control's own virtual operations, in their order
   virtual void setVisible(bool value);
   // Line steps a scroll parent uses for this child (30 and 30).
   virtual void getScrollStep(S32& rowHeight, S32& columnWidth);
   // The cursor over this control (none: the canvas's default) and whether
   // it shows.
   virtual void chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent);
   virtual void resize(const Point2I& newPosition, const Point2I& newExtent);
   virtual void setPosition(const Point2I& point);
   virtual void setExtent(const Point2I& extent);
   virtual void setBoundsRect(const RectI& rect);
   virtual void setLeftPos(S32 x);
   virtual void setTopPos(S32 y);
   virtual void setWidthOnly(S32 width);
   virtual void setHeightOnly(S32 height);
   virtual void noteChildResized(GuiControl* child);
   virtual void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent);
   // Draws the control at offset (screen) within the update rectangle.
   virtual void onRender(Point2I offset, const RectI& updateRect);
   virtual bool drawTooltip(Point2I point, const char* text = nullptr);
   virtual void requestRedraw();
   virtual bool onWake();
   virtual void onSleep();
   virtual void preRender();
   virtual void onChildRemoved(GuiControl* child);
   virtual void onChildAdded(GuiControl* child);
   virtual const char* getValue();
   virtual void setValue(const char* value);
   // point in the parent's space
   virtual bool pointInControl(const Point2I& point);
   // point in the control's own space
   virtual GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1);
   virtual bool onInputEvent(const InputEventData* event);
   virtual void onMouseUp(const ControlEvent& event);
   virtual void onMouseDown(const ControlEvent& event);
   virtual void onMouseMove(const ControlEvent& event);
   virtual void onMouseDragged(const ControlEvent& event);
   virtual void onMouseEnter(const ControlEvent& event);
   virtual void onMouseLeave(const ControlEvent& event);
   virtual bool onMouseWheelUp(const ControlEvent& event);
   virtual bool onMouseWheelDown(const ControlEvent& event);
   virtual void onRightMouseDown(const ControlEvent& event);
   virtual void onRightMouseUp(const ControlEvent& event);
   virtual void onRightMouseDragged(const ControlEvent& event);
   virtual void onMiddleButtonDown(const ControlEvent& event);
   virtual void onMiddleButtonUp(const ControlEvent& event);
   virtual void onMiddleButtonDragged(const ControlEvent& event);
   virtual bool onEditorMouseDown(const ControlEvent& event, Point2I offset);
   virtual bool onEditorMouseUp(const ControlEvent& event, Point2I offset);
   virtual bool onEditorRightMouseDown(const ControlEvent& event, Point2I offset);
   virtual bool onEditorMouseDragged(const ControlEvent& event, Point2I offset);
   virtual GuiControl* firstTabStop();
   virtual GuiControl* lastTabStop(bool firstCall = true);
   virtual GuiControl* prevTabStop(GuiControl* from, bool firstCall = true);
   virtual GuiControl* nextTabStop(GuiControl* from, bool firstCall = true);
   virtual bool hasDescendant(GuiControl* control);
   virtual void setFirstResponder();
   virtual void setFirstResponder(GuiControl* control);
   virtual void makeFirstResponder(bool value);
   virtual void onLoseFirstResponder();
   virtual void collectAccelerators();
   virtual void onAcceleratorDown(U32 index);
   virtual void onAcceleratorUp(U32 index);
   virtual bool onKeyDown(const ControlEvent& event);
   virtual bool onKeyRelease(const ControlEvent& event);
   virtual bool onKeyAutoRepeat(const ControlEvent& event);
   virtual void onAction();
   virtual void receiveMessage(GuiControl* sender, S32 message);
   virtual void onDialogPush();
   virtual void onDialogPop();

   // ---- tree
   GuiControl* getParent() const;
   // The topmost control ancestor when it is the canvas, else none.
   GuiCanvas* getRootCanvas() const;
   bool isAwake() const { return mAwake; }
   bool isVisible() const { return mVisible; }
   bool isActive() const { return mActive; }
   void setActive(bool value);
   // Wakes the subtree (children first), then the control itself; a failed
   // wake deletes the control.
   void awaken();
   // Puts the subtree to sleep (children first).
   void sleep();
   // True when a control below this one is awake.
   bool hasAwakeChild() const;
   // preRender on every awake control, children before parents.
   void preRenderAll();
   // The layout state of a container: a change to its children (added at
   // either end or in the middle, removed, reordered, resized, shown or
   // hidden) or to its own size marks it, and the container places its
   // children once, before they are next drawn, hit or read, rather than at
   // each change. Due before a read: children wait to be moved; due before
   // the frame: the places stand, and one more layout takes in what the
   // container was not told (a field written directly).
   enum LayoutDue : U8
   {
      LayoutCurrent,
      LayoutDueBeforeFrame,
      LayoutDueBeforeRead,
   };
   LayoutDue layoutDue() const { return LayoutDue(mLayoutDue); }
   // settleLayout places now what waits for a read; settleForFrame what
   // waits for a frame or a hit test (the frame's pre-render walk, and the
   // canvas before it hit-tests, run it on every awake control);
   // settleAncestors runs settleLayout on every ancestor, the topmost
   // first, before the control's place is read (or moved).
   virtual void settleLayout();
   void settleForFrame();
   void settleAncestors();
   // settleForFrame on every awake control of the subtree, parents before
   // and after their children (preRenderAll does the same before a frame).
   void settleTree();
   // The walk of both: this control settled, visitChild on each child
   // still in it, this control settled again; it ends where self is gone.
   void settleAround(const SimObject::HandlerGuard& self, void (GuiControl::*visitChild)());
   // Counts the layouts marked due: a walk that settles every layout need
   // not run again until it changes.
   static U64 layoutsMarked() { return smLayoutsMarked; }
   // Tells the parent this control changed size or visibility. A layout
   // never calls back into itself for the same control: a report made
   // while the parent still handles one from this control (the parent
   // placing it again, the control fitting itself back) is not passed on,
   // so a parent and a child that disagree on a size settle within one
   // pass. The deepest chain of reports is kept for the tests.
   void reportResized();
   // Whether a resize to this extent changes the control's size, which
   // GuiControl::resize reports to the parent (the same size only moves
   // the control).
   bool resizeReports(const Point2I& extent) const;
   static U32 deepestReportChain() { return smDeepestReports; }
   static void resetDeepestReportChain() { smDeepestReports = 0; }
   // How many times a control was placed or sized (resize, and the
   // containers' resizes in place), for the tests.
   static U64 placements() { return smPlacements; }
   static void countPlacement() { smPlacements++; }
   // A container's resize in place tells its children nothing through
   // onParentResized: whatever a held pass left untold is dropped.
   void forgetUntoldChildren() { mChildrenUntold = false; }
   S32 getLayer() const { return mLayer; }
   void setLayer(S32 layer) { mLayer = layer; }
   GuiControl* getFirstResponder() const { return mFirstResponder; }

   // ---- geometry
   const Point2I& getPosition() const { return mPosition; }
   const Point2I& getExtent() const { return mExtent; }
   const Point2I& getMinExtent() const { return mMinExtent; }
   RectI getBounds() const { return RectI(mPosition, mExtent); }
   S32 getLeft() const { return mPosition.x; }
   S32 getTop() const { return mPosition.y; }
   S32 getWidth() const { return mExtent.x; }
   S32 getHeight() const { return mExtent.y; }
   // A point in the parent's space to the screen, and a screen point to the
   // control's own space.
   Point2I localToScreen(const Point2I& point) const;
   Point2I screenToLocal(const Point2I& point) const;
   bool cursorInControl();
   // Adds a rectangle in the parent's space to the canvas's dirty region.
   void requestRedrawRect(const RectI& rect);

   // ---- drawing
   void drawChildren(Point2I offset, const RectI& updateRect);
   void drawAlignedText(Point2I offset, Point2I extent, const char* text);

   // ---- focus, capture, messages, accelerators
   bool hasFocus();
   void clearFocusUpward();
   void captureMouse();
   void captureMouseFor(GuiControl* control);
   void releaseMouse();
   bool hasMouseCapture();
   void messageSiblings(S32 message);
   void addAccelerator();
   void setProfile(GuiControlProfile* profile);
   GuiControlProfile* getProfile() const { return mProfile; }
   // The profile the control takes when woken without one: the one named
   // after its class (GuiButtonCtrl: GuiButtonProfile), else GuiDefaultProfile;
   // never excluded. Null when neither exists.
   GuiControlProfile* classProfile(const GuiControlProfile* excluded = nullptr) const;
   // A profile being deleted: every control of the tree under root that draws
   // with it takes its class profile instead, and drops it as tooltip
   // profile. An awake control for which neither exists takes the canvas's
   // last-resort copy of the deleted profile (counted in keptLook); one
   // asleep is left without and chooses again when it wakes.
   static void replaceProfile(GuiControl* root, GuiControlProfile* gone, U32& keptLook);

   // ---- console variable mirroring
   void setVariable(const char* value);
   void setIntVariable(S32 value);
   void setFloatVariable(F32 value);
   const char* getVariable();

   // ---- language
   LangTable* getLangTable();
   const UTF8* getLocalizedString(S32 id);

   // Raises a script callback with the object's id as the only argument when
   // the namespace chain has the method.
   void raiseCallback(const char* name);

protected:
   // Clears every ancestor's focus link to this control (sleep and removal).
   void forgetFocus();

   // A container that places its children itself right after the base
   // resize told them of its new size (GuiControl::resize, then each child
   // placed) holds them through that base resize: a held child told its
   // parent resized takes the bounds its sizing gives (and runs its own
   // onParentResized work) but tells its own children nothing yet; the
   // placement that follows sizes it once, telling them once, from the size
   // they last knew. So a chain of such containers costs one pass per level,
   // not two. releaseChildren tells the children of any child the
   // container did not place.
   void holdChildren(bool hold);
   void releaseChildren();

   // Marks the layout due, at least at level; a container that places its
   // children overrides layOutChildren, which settling runs.
   void markLayoutDue(LayoutDue level);
   // A whole layout run directly (a script's own call, a wake) leaves
   // nothing waiting.
   void clearLayoutDue() { mLayoutDue = LayoutCurrent; }
   virtual void layOutChildren() {}

   // The links onAdd made below the class namespace (superclass, class,
   // object name), undone on removal.
   NamespaceChain mNamespaceChain;

   // Shared markers of the tab-stop walks: the last candidate (lastTabStop,
   // prevTabStop) and the found marker (nextTabStop).
   static GuiControl* smLastCandidate;
   static GuiControl* smFoundMarker;

private:
   // The held child's bounds taken without telling its children.
   void takeHeldBounds(const Point2I& position, const Point2I& extent);

   U8 mLayoutDue = LayoutCurrent;
   bool mHolding = false;          // holds its children through its base resize
   U32 mHeldChildren = 0;          // children held since the last release
   bool mChildrenUntold = false;   // the children last knew mToldExtent
   Point2I mToldExtent;
   bool mReporting = false;   // a report of this control's size is being handled
   static U64 smLayoutsMarked, smPlacements;
   static U32 smReportDepth, smDeepestReports;
};
