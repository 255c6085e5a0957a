// Objects at rest leave the scene's step and come back when something gives
// them work. Each case takes two twin objects that have stood for a few
// steps: one plain, which the step then leaves out, and one with a link
// point, which is stepped every time. The same change is made to both
// (between steps, or from a callback of a moving object inside a step,
// before or after the twins in the object list), and for 40 steps after it
// the twins must move, turn, call back and go exactly alike.
#include "k2dTestUtil.h"

#include "console/simBase.h"

#include <cstring>
#include <string>

using k2dtest::SceneFixture;

namespace
{
   const char* kRestTwinScript = R"(
      function RestTwin::onWorldLimit(%this, %mode, %limit) {
         %this.limits = %this.limits @ %mode @ "/" @ %limit @ "@" @ $RestTwinStep @ " ";
      }
      function RestTwin::onPositionTarget(%this) {
         %this.targets++;
      }
      // A mover across its NULL limit calls back every step: from its
      // callback the twins get their change inside the step.
      function RestTwinMover::onWorldLimit(%this, %mode, %limit) {
         if ($RestTwinStep == $RestTwinActStep)
            restTwinAct();
      }
      function restTwinMake(%name, %linked) {
         %o = new k2dSceneObject(%name) { scenegraph = RestTwinScene; class = RestTwin; Position = "100 100";
            Size = "10 10"; };
         %o.setWorldLimit("BOUNCE", "0 0 400 300", true);
         if (%linked)
            %o.addLinkPoint("0.5 0.5");
         return %o;
      }
      function restTwinMover() {
         %m = new k2dSceneObject(RestTwinMoverObject) { scenegraph = RestTwinScene; class = RestTwinMover;
            Position = "99 150"; Size = "4 4"; LinearVelocity = "0 5"; };
         %m.setWorldLimit("NULL", "100 0 400 200", true);
         return %m;
      }
      function restTwinAct() {
         if (strstr($RestTwinAction, "%o") < 0) {
            restTwinChange(0);
            return;
         }
         restTwinChange(RestTwinPlain);
         restTwinChange(RestTwinLinked);
      }
   )";

   struct RestTwinCase
   {
      const char* name;
      const char* action;
      // Where the change is made: 0 between steps, 1 from the mover's
      // callback with the mover before the twins, 2 with it after them.
      int when;
   };

   const RestTwinCase kRestTwinCases[] = {
      {"velocity", "%o.setLinearVelocity(\"40 -30\");", 0},
      {"turn", "%o.setAngularVelocity(45);", 0},
      {"auto rotation", "%o.setAutoRotation(60);", 0},
      {"own force", "%o.setConstantForce(\"0 50\", false);", 0},
      {"scene force", "RestTwinScene.setConstantForce(\"0 40\", false);", 0},
      {"impulse", "%o.setImpulseForce(\"30 10\");", 0},
      {"position beyond the limit", "%o.setPosition(\"397 150\");", 0},
      {"limit moved over it", "%o.setWorldLimit(\"CLAMP\", \"0 0 50 50\", true);", 0},
      {"limit field", "%o.WorldLimitMax = \"60 60\";", 0},
      {"lifetime", "%o.setLifetime(0.2);", 0},
      {"position target", "%o.setPositionTarget(\"150 150\", true, true, true, 1); %o.setLinearVelocity(\"50 50\");", 0},
      {"size over the limit", "%o.setSize(\"300 20\");", 0},
      {"rotation", "%o.setRotation(30);", 0},
      {"collision on", "%o.setCollisionActive(true, false); %o.setLinearVelocity(\"0 10\");", 0},
      {"mounted to a mover", "%o.mount(RestTwinMoverObject, \"0 0\", 0, true);", 0},
      {"velocity inside the step, after the mover", "%o.setLinearVelocity(\"-25 35\");", 1},
      {"velocity inside the step, before the mover", "%o.setLinearVelocity(\"-25 35\");", 2},
      {"turn inside the step, after the mover", "%o.setAngularVelocity(-70);", 1},
      {"deleted inside the step", "%o.delete();", 1},
   };

   std::string restTwinState(const char* name)
   {
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::findObject(name));
      if (!object)
         return "gone";
      const k2dPhysics& p = object->getPhysics();
      const F32 values[] = {p.getPosition().x, p.getPosition().y, p.getLinearVelocity().x, p.getLinearVelocity().y,
                            p.getRotation(), p.getAngularVelocity()};
      std::string out;
      for (F32 value : values)
      {
         U32 bits;
         std::memcpy(&bits, &value, sizeof(bits));
         out += std::to_string(bits) + " ";
      }
      out += object->getFieldText(gStringTable->intern("limits"), nullptr);
      out += "|";
      out += object->getFieldText(gStringTable->intern("targets"), nullptr);
      return out;
   }
}

TEST_F(SceneFixture, K2DObjectsAtRestRejoinTheStepAsIfAlwaysStepped)
{
   Con::evalString(kRestTwinScript);
   for (const RestTwinCase& c : kRestTwinCases)
   {
      SCOPED_TRACE(c.name);
      Con::evalString("new k2dSceneGraph(RestTwinScene);");
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("RestTwinScene"));
      ASSERT_NE(graph, nullptr);
      if (c.when != 2)
         Con::evalString("restTwinMover();");
      Con::evalString("restTwinMake(RestTwinPlain, false); restTwinMake(RestTwinLinked, true);");
      if (c.when == 2)
         Con::evalString("restTwinMover();");
      Con::writeVariable("$RestTwinAction", c.action);
      Con::evalString((std::string("function restTwinChange(%o) { ") + c.action + " }").c_str());
      Con::writeIntVariable("$RestTwinActStep", c.when ? 6 : -1);
      k2dSceneObject* plain = dynamic_cast<k2dSceneObject*>(Sim::findObject("RestTwinPlain"));
      ASSERT_NE(plain, nullptr);
      std::string standing;
      for (S32 step = 1; step <= 46; step++)
      {
         if (step == 6)
         {
            // Standing since their first step, the plain twin is left out.
            EXPECT_FALSE(plain->getPhysics().isStepActive());
            standing = restTwinState("RestTwinPlain");
            EXPECT_EQ(standing, restTwinState("RestTwinLinked"));
            if (!c.when)
               Con::evalString("restTwinAct();");
         }
         Con::writeIntVariable("$RestTwinStep", step);
         graph->processFrame(1.0f / 60.0f);
         ASSERT_EQ(restTwinState("RestTwinPlain"), restTwinState("RestTwinLinked")) << "step " << step;
      }
      EXPECT_NE(restTwinState("RestTwinPlain"), standing) << "the change did nothing";
      Con::evalString("RestTwinScene.delete();");
   }
}
