// A scene object's mouse callbacks and the GUI control attached to it.
#include "k2dTestUtil.h"

#include "gui/core/guiControl.h"
#include "gui/core/guiTypes.h"

using k2dtest::SceneFixture;

// A window onto a scene: world points map to window points by an offset.
class k2dTestSceneView : public GuiControl, public k2dAttachedGuiHost
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(k2dTestSceneView);

   k2dSceneGraph* getHostSceneGraph() const override { return scene; }
   Point2F hostWorldToWindowPoint(const Point2F& world) const override
   {
      return Point2F(world.x - origin.x, world.y - origin.y);
   }

   k2dSceneGraph* scene = nullptr;
   Point2F origin;
};

IMPLEMENT_CONOBJECT(k2dTestSceneView);

TEST_F(SceneFixture, K2DAttachedControlFollowsItsObject)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dTestSceneView* view = simtest::make<k2dTestSceneView>();
   view->scene = graph;
   view->origin.set(-100.0f, 50.0f);
   GuiControl* holder = simtest::make<GuiControl>();
   GuiControl* label = simtest::make<GuiControl>();
   holder->addObject(label);
   label->resize(Point2I(0, 0), Point2I(100, 20));

   // The object's position shows at window point (300.7, 200.2).
   k2dSceneObject* o = makeObject(graph, 200.7f, 250.2f);
   o->setSize(Point2F(40, 20));
   o->attachGui(label, view, false);
   EXPECT_EQ(label->getParent(), view);
   EXPECT_FALSE(holder->isMember(label));
   graph->processFrame(0.01f);
   EXPECT_EQ(label->getPosition(), Point2I(250, 190));
   EXPECT_EQ(label->getExtent(), Point2I(100, 20));

   // Sized to the world box, which grows as the object turns.
   o->attachGui(label, view, true);
   o->setPosition(Point2F(200.5f, 250.25f));
   graph->processFrame(0.01f);
   EXPECT_EQ(label->getPosition(), Point2I(280, 190));
   EXPECT_EQ(label->getExtent(), Point2I(40, 20));
   o->setRotation(90.0f);
   graph->processFrame(0.01f);
   EXPECT_NEAR(label->getExtent().x, 20, 1);
   EXPECT_NEAR(label->getExtent().y, 40, 1);

   // A window showing another scene detaches the control, with one warning.
   view->scene = makeBareGraph();
   {
      contest::CapturedOutput out;
      graph->processFrame(0.01f);
      graph->processFrame(0.01f);
      U32 warnings = 0;
      for (const std::string& text : out.texts())
         warnings += text == "k2dSceneObject::updateAttachedGui() - k2dSceneWindow is not attached to my k2dSceneGraph!";
      EXPECT_EQ(warnings, 1u);
   }
   EXPECT_EQ(o->mAttachedGuiControl, nullptr);
   EXPECT_EQ(label->getParent(), view);   // stays where it is

   // A deleted control clears the reference: the next update does nothing.
   view->scene = graph;
   o->attachGui(label, view, false);
   label->dispose();
   EXPECT_EQ(o->mAttachedGuiControl, nullptr);
   EXPECT_EQ(o->mAttachedGuiWindow, view);
   graph->processFrame(0.01f);

   // Leaving the scene lets go of the control, which stays in the window.
   GuiControl* second = simtest::make<GuiControl>();
   o->attachGui(second, view, false);
   graph->removeFromScene(o);
   EXPECT_EQ(o->mAttachedGuiControl, nullptr);
   EXPECT_EQ(o->mAttachedGuiWindow, nullptr);
   EXPECT_EQ(second->getParent(), view);

   // A deleted object releases its references.
   graph->addToScene(o);
   o->attachGui(second, view, false);
   o->dispose();
   second->dispose();
   view->dispose();
}

TEST_F(SceneFixture, K2DMouseEventsBecomeScriptCallbacks)
{
   // The class namespace is linked when the object is registered.
   Con::evalString("new k2dSceneObject(MouseObject) { class = \"MouseThing\"; };");
   k2dSceneObject* o = dynamic_cast<k2dSceneObject*>(Sim::lookupObject("MouseObject"));
   ASSERT_NE(o, nullptr);
   Con::evalString("function MouseThing::onMouseDown(%this, %modifier, %position, %clicks)"
                   "{ $K2DMouse = %this SPC %modifier @ \"|\" @ %position @ \"|\" @ %clicks; }");
   ControlEvent event;
   event.modifier = 4;
   event.mouseClickCount = 2;
   o->sendMouseEvent("onMouseDown", event, Point2F(1.5f, -2.0f));
   EXPECT_EQ(std::string(Con::readVariable("K2DMouse")), std::to_string(o->getId()) + " 4|1.500000 -2.000000|2");
}
