// The scene object's persistent fields and collision settings, scene
// object datablocks (configs, propagation, the default datablock) and
// collision materials.
#include "k2dTestUtil.h"

#include "K2D/k2dCollisionMaterial.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "console/simBase.h"

#include <string>

using k2dtest::SceneFixture;

namespace
{
   // Sets fields and collision properties by name, by script and by direct calls, and checks the
   // stored value, its text form and the warnings. The field test shows that an assignment passes
   // the same checks as the matching setter. The datablock tests then follow values from a
   // datablock into the objects that use it: a config keeps a set of users and passes later
   // changes on to them, while a collision material is applied by each call. The tests run as
   // sequences on one object, so a refused value is recognised by the previous one still being
   // there.
   void setField(SimObject* o, const char* name, const char* value)
   {
      // Fields are looked up by interned name, so a plain literal has to go through the string
      // table first.
      o->setFieldText(gStringTable->intern(name), nullptr, value);
   }

   std::string fieldText(SimObject* o, const char* name)
   {
      return o->getFieldText(gStringTable->intern(name), nullptr);
   }
}

TEST_F(SceneFixture, K2DFieldsGoThroughTheSetters)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* o = makeObject(graph, 0, 0, "FieldObject");

   // A layer out of range warns like setLayer and keeps the old one; the
   // same holds for a script assignment.
   setField(o, "Layer", "7");
   {
      contest::CapturedOutput out;
      setField(o, "Layer", "40");
      EXPECT_TRUE(out.saw("k2dSceneObject::setLayer() - Invalid Layer '40' (0-31)."));
      // The script assignment takes the same path as the field call above, so -1 meets the same
      // range check.
      Con::evalString("FieldObject.Layer = -1;");
      EXPECT_TRUE(out.saw("k2dSceneObject::setLayer() - Invalid Layer '-1' (0-31)."));
   }
   EXPECT_EQ(o->getLayer(), 7);
   // The mask follows the accepted layer, so it is still bit 7, or 128.
   EXPECT_EQ(o->getLayerMask(), 1u << 7);
   EXPECT_EQ(fieldText(o, "Layer"), "7");

   // Values kept in the physics record are set and read through it.
   struct Case
   {
      const char* name;
      const char* value;
      // The text expected after the assignment. The rows share one object, so a refused value
      // shows what was there before: restitution 1.5 leaves the 0.5 of the row above, and friction
      // -1 leaves 0.3, which no row had changed. Mode names read back in upper case.
      const char* readBack;
   } cases[] = {
      {"Position", "12 -4", "12.000 -4.000"},
      {"Size", "30 20", "30.000 20.000"},
      {"Size", "5", "0.000 0.000"},   // fewer than two units: (0, 0), raised to the minimum
      {"Rotation", "90", "90"},
      {"CollisionDetectionMode", "circle", "CIRCLE"},
      {"CollisionResponseMode", "BOUNCE", "BOUNCE"},
      {"CollisionPolyList", "-1 -1 1 -1 0 1", "-1.000 -1.000 1.000 -1.000 0.000 1.000"},
      {"LinkPoints", "0.5 0.5 -1 0", "0.500 0.500 -1.000 0.000"},
      {"WorldLimitMode", "kill", "KILL"},
      {"WorldLimitMode", "sideways", ""},
      {"SrcBlendFactor", "one", "ONE"},
      {"DstBlendFactor", "src_color", "SRC_COLOR"},
      {"BlendColor", "0.5 0.25 1", "0.5 0.25 1 1"},
      {"BlendColor", "1 2", "0.5 0.25 1 1"},
      {"ConstantForce", "0 10", "0.000 10.000"},
      {"Restitution", "0.5", "0.5"},
      {"Restitution", "1.5", "0.5"},
      {"Friction", "-1", "0.3"},
      {"Damping", "0.25", "0.25"},
      {"Class", "FieldThing", "FieldThing"},
   };
   for (const Case& c : cases)
   {
      setField(o, c.name, c.value);
      EXPECT_EQ(fieldText(o, c.name), c.readBack) << c.name << " = " << c.value;
   }
   // The last mode assigned was the unknown name "sideways". It does not keep KILL: the stored
   // mode becomes 7, whose field text is empty.
   EXPECT_EQ(o->mWorldLimitMode, 7);
   setField(o, "ConstantForceGravitic", "1");
   // The gravitic flag is a field of its own, and setting it leaves the force vector alone.
   EXPECT_EQ(fieldText(o, "ConstantForce"), "0.000 10.000");
   EXPECT_TRUE(o->getPhysics().getConstantForceGravitic());

   // An unknown blend-factor name is refused and the factor kept.
   {
      contest::CapturedOutput out;
      setField(o, "SrcBlendFactor", "HALF");
      EXPECT_FALSE(out.messages().empty());
   }
   // The factor is still 1, the value of GL_ONE set by the "one" row in the table.
   EXPECT_EQ(o->getSrcBlendFactor(), 1);
   EXPECT_STREQ(K2D::srcBlendFactorName(0x0308), "SRC_ALPHA_SATURATE");
   // Source and destination factors have separate name tables. SRC_ALPHA_SATURATE is known only as
   // a source here, so the destination lookup gives -1, and 0x0306 (GL_DST_COLOR) has no
   // destination name.
   EXPECT_EQ(K2D::dstBlendFactorFromName("SRC_ALPHA_SATURATE"), -1);
   EXPECT_STREQ(K2D::dstBlendFactorName(0x0306), "");

   // The scene graph field moves the object; any other text does nothing.
   k2dSceneGraph* other = makeBareGraph();
   // The field accepts the id of a scene graph as text.
   setField(o, "scenegraph", other->idText());
   EXPECT_EQ(o->getSceneGraph(), other);
   setField(o, "scenegraph", "NoSuchScene");
   EXPECT_EQ(o->getSceneGraph(), other);
}

TEST_F(SceneFixture, K2DCollisionSettingsAreChecked)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* o = makeObject(graph);
   contest::CapturedOutput out;
   const std::string id = o->idText();

   // The allowed flags limit what can be switched on. Sending is refused with a warning, while
   // receiving, asked for in the same call, still takes effect.
   o->mCollisionSendAllowed = false;
   o->setCollisionActive(true, true);
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionActive() - Send collision not allowed for this object! (" + id +
                       ")."));
   EXPECT_FALSE(o->getCollisionActiveSend());
   EXPECT_TRUE(o->getCollisionActiveReceive());
   o->mCollisionReceiveAllowed = false;
   o->setCollisionActiveReceive(true);
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionActive() - Receive collision not allowed for this object! (" +
                       id + ")."));
   // Receiving was active before the permission was withdrawn, but it must read as off after the
   // refused call.
   EXPECT_FALSE(o->getCollisionActiveReceive());

   o->mCollisionSendAllowed = o->mCollisionReceiveAllowed = true;
   o->setCollisionActive(true, true);
   o->setCollisionSuppress(true);
   EXPECT_FALSE(o->getCollisionActiveSend());
   // Suppression changes only what the getter answers. The stored flag stays set, which is why
   // lifting the suppression restores sending without another call to activate it.
   EXPECT_TRUE(o->mCollisionActiveSend);
   o->setCollisionSuppress(false);
   EXPECT_TRUE(o->getCollisionActiveSend());

   out.clear();
   struct ScaleCase
   {
      Point2F scale;
      // A scale is accepted when both axes are above 0 and at most 1. One bad axis refuses the
      // pair, as 1.01 does beside a valid 1.
      bool accepted;
      const char* message;
   } scales[] = {
      {Point2F(1, 1), true, nullptr},
      {Point2F(1.01f, 1), false,
       "k2dSceneObject::setCollisionPolyScale() - Collision Scales cannot be greater than one! '1.010000,1.000000'."},
      {Point2F(0, 0.5f), false,
       "k2dSceneObject::setCollisionPolyScale() - Collision Scales must be greater than zero! '0.000000,0.500000'."},
   };
   for (const ScaleCase& c : scales)
   {
      EXPECT_EQ(o->setCollisionPolyScale(c.scale), c.accepted);
      if (c.message)
      {
         EXPECT_TRUE(out.saw(c.message)) << c.message;
      }
   }
   // A scale this close to zero counts as zero, although it is positive.
   EXPECT_FALSE(o->setCollisionCircleScale(0.00001f));
   EXPECT_TRUE(o->setCollisionCircleScale(0.5f));

   // The limit of 64 edges is itself allowed; 65 is the first count refused.
   EXPECT_TRUE(o->setCollisionPolyPrimitive(64));
   EXPECT_EQ(o->getCollisionPolyCount(), 64u);
   EXPECT_FALSE(o->setCollisionPolyPrimitive(65));
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionPolyPrimitive() - Cannot generate a 65 edged collision polygon.  "
                       "Maximum is 64!"));
   EXPECT_FALSE(o->setCollisionPolyPrimitive(0));
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionPolyPrimitive() - Invalid Polygon Edge Count '0' (>1)."));
   // Neither refused count, 65 or 0, replaced the polygon of 64 edges.
   EXPECT_EQ(o->getCollisionPolyCount(), 64u);

   const k2dVector good[3] = {k2dVector(-1, -1), k2dVector(1, -1), k2dVector(0, 1)};
   o->setCollisionPolyCustom(3, good);
   // This text has five decimals and a trailing space, unlike the three decimals of the
   // CollisionPolyList field.
   EXPECT_STREQ(o->getCollisionPolyText(), "-1.00000 -1.00000 1.00000 -1.00000 0.00000 1.00000 ");
   // One coordinate outside -1 to +1 is enough to have the polygon refused, here the 1.2.
   const k2dVector bad[3] = {k2dVector(-1, -1), k2dVector(1.2f, 0), k2dVector(0, 1)};
   o->setCollisionPolyCustom(3, bad);
   EXPECT_TRUE(out.saw(
      "k2dSceneObject::setCollisionPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! '(1.200000,0.000000)'"));
   EXPECT_EQ(o->getCollisionPolyCount(), 3u);

   // Masks against another object.
   k2dSceneObject* other = makeObject(graph);
   other->setLayer(4);
   other->setGroup(2);
   o->setCollisionMasks(1, 1);
   // With false, the other object's bits are added: group 2 adds 4 and layer 4 adds 16 to the
   // masks of 1.
   o->setCollisionAgainst(other, false);
   EXPECT_EQ(o->getCollisionGroups(), 1u | 4u);
   EXPECT_EQ(o->getCollisionLayers(), 1u | 16u);
   // With true, the masks are replaced, so the old layer bit 1 is gone and only 16 remains.
   o->setCollisionAgainst(other, true);
   EXPECT_EQ(o->getCollisionLayers(), 16u);
   // The field takes the mask itself, so "8" means bit 3 and not group 8. The layer mask is not
   // touched.
   setField(o, "CollisionGroups", "8");
   EXPECT_EQ(o->getCollisionGroups(), 8u);
   EXPECT_EQ(o->getCollisionLayers(), 16u);

   o->setWorldLimitMode(k2dSceneObject::WorldLimitBounce);
   o->mWorldLimitMin.set(-5, -6);
   o->mWorldLimitMax.set(7, 8);
   // The text gives the mode, the minimum corner, the maximum corner and then a flag.
   EXPECT_STREQ(o->getWorldLimitText(), "BOUNCE -5.000000 -6.000000 7.000000 8.000000 false");
}

TEST_F(SceneFixture, K2DConfigDatablocksConfigureTheirUsers)
{
   k2dSceneGraph* graph = makeBareGraph();
   // BigConfig leaves Position unset and adds Flavour, which is not a built-in field, so both
   // inherited defaults and extra fields are tested. NotAConfig exists but is of another class.
   Con::evalString("datablock k2dSceneObjectDatablock(BigConfig) { Size = \"20 20\"; Layer = 0; AutoMassInertia = false; Mass = 3;"
                   " Class = \"BigThing\"; Flavour = \"sour\"; };"
                   "datablock k2dSceneObjectDatablock(PlainDefault) { Position = \"5 5\"; };"
                   "datablock AudioDescription(NotAConfig) { volume = 1; };");
   k2dSceneObjectDatablock* config = dynamic_cast<k2dSceneObjectDatablock*>(Sim::lookupObject("BigConfig"));
   // The cast gives null for a missing object as well as for one of the wrong class, and the rest
   // of the test depends on it.
   ASSERT_NE(config, nullptr);

   k2dSceneObject* o = makeObject(graph, 50, 60, "Configured");
   o->setLayer(7);
   setField(o, "config", "BigConfig");
   EXPECT_EQ(o->getConfigDatablock(), config);
   EXPECT_EQ(fieldText(o, "Size"), "20.000 20.000");
   // Without a default datablock each value is copied, so even a layer of 0 replaces the 7.
   EXPECT_EQ(o->getLayer(), 0);
   EXPECT_FLOAT_EQ(o->getPhysics().getMass(), 3.0f);
   EXPECT_STREQ(o->getClassNamespace(), "BigThing");
   EXPECT_EQ(fieldText(o, "Flavour"), "sour");
   // The position falls from (50, 60) to the datablock's own default, because fields that
   // BigConfig never mentions are copied too.
   EXPECT_EQ(fieldText(o, "Position"), "0.000 0.000");
   EXPECT_EQ(fieldText(o, "config"), "BigConfig");

   // A later change of the datablock reaches its users.
   Con::evalString("BigConfig.Size = \"30 30\";");
   EXPECT_EQ(fieldText(o, "Size"), "30.000 30.000");
   // The world box must follow the new size as well, not just the stored field.
   EXPECT_FLOAT_EQ(o->getWorldBoundingRect().extent.x, 30.0f);

   // With a default datablock, values equal to its values are not copied.
   Con::evalString("setDefaultSceneObjectDatablock(PlainDefault);");
   EXPECT_EQ(k2dSceneObjectDatablock::getDefault(),
             dynamic_cast<k2dSceneObjectDatablock*>(Sim::lookupObject("PlainDefault")));
   Con::evalString("setDefaultSceneObjectDatablock(NotAConfig);");
   // Naming a datablock of the wrong class does not leave the default null.
   EXPECT_NE(k2dSceneObjectDatablock::getDefault(), nullptr);
   k2dSceneObject* second = makeObject(graph, 50, 60);
   second->setLayer(9);
   second->setConfigDatablock("BigConfig");
   EXPECT_EQ(second->getLayer(), 9);   // 0 in both: untouched
   // Position is still copied: BigConfig has (0, 0), which differs from the (5, 5) of the default
   // datablock.
   EXPECT_EQ(fieldText(second, "Position"), "0.000 0.000");
   EXPECT_EQ(fieldText(second, "Size"), "30.000 30.000");

   // A deleted user leaves the set; a removed config no longer follows.
   EXPECT_EQ(config->getUsers().size(), 2u);
   second->dispose();
   EXPECT_EQ(config->getUsers().size(), 1u);
   o->setConfigDatablock("");
   EXPECT_EQ(o->getConfigDatablock(), nullptr);
   Con::evalString("BigConfig.Size = \"40 40\";");
   // Values already copied stay when the config is removed; only later changes, such as the 40
   // here, no longer arrive.
   EXPECT_EQ(fieldText(o, "Size"), "30.000 30.000");

   // A name that is no scene-object datablock changes no other field.
   o->setConfigDatablock("BigConfig");
   // Attaching the config again has overwritten the size, so a value of its own is needed to show
   // whether the next assignment copies anything.
   setField(o, "Size", "8 8");
   setField(o, "config", "NotAConfig");
   EXPECT_EQ(fieldText(o, "Size"), "8.000 8.000");
   EXPECT_EQ(o->getConfigDatablock(), nullptr);
   // The failed assignment also ended the old link: the object has left BigConfig's set of users.
   EXPECT_TRUE(config->getUsers().empty());

   // Deleting the datablock clears its users' config.
   o->setConfigDatablock("BigConfig");
   config->dispose();
   EXPECT_EQ(o->getConfigDatablock(), nullptr);
}

TEST_F(SceneFixture, K2DCollisionMaterialsSetThePhysics)
{
   k2dSceneGraph* graph = makeBareGraph();
   Con::evalString("datablock k2dCollisionMaterialDatablock(Heavy) { density = 1; mass = 7; friction = 0.5; };"
                   "datablock k2dCollisionMaterialDatablock(Rock) { immovable = true; };"
                   "datablock k2dCollisionMaterialDatablock(Springy) { restitution = 1.5; damping = 2; };"
                   "datablock k2dSceneObjectDatablock(NoMaterial) {};");
   k2dSceneObject* o = makeObject(graph);
   o->setSize(Point2F(10, 10));

   EXPECT_TRUE(o->setCollisionMaterial("Heavy"));
   // The mass is computed from density and area, 1 x 10 x 10 = 100, and the material's own mass of
   // 7 is not used.
   EXPECT_FLOAT_EQ(o->getPhysics().getMass(), 100.0f);
   EXPECT_FLOAT_EQ(o->getPhysics().getFriction(), 0.5f);

   // A value the material does not mention, changed so that the reset to 0.3 below can be seen.
   o->getPhysics().setFriction(0.9f);
   EXPECT_TRUE(o->setCollisionMaterial("Rock"));
   EXPECT_TRUE(o->getPhysics().getImmovable());
   // Rock sets only immovable; its other properties still apply, with their defaults.
   EXPECT_FLOAT_EQ(o->getPhysics().getFriction(), 0.3f);
   EXPECT_FLOAT_EQ(o->getPhysics().getRestitution(), 1.0f);

   o->getPhysics().setRestitution(0.25f);
   contest::CapturedOutput out;
   EXPECT_TRUE(o->setCollisionMaterial("Springy"));
   EXPECT_TRUE(out.saw("k2dSceneObject::setRestitution() - Restitution must be in the range (0->1)! (1.500000)"));
   // The invalid restitution is skipped and 0.25 stays, but the call still succeeds and applies
   // the remaining values, such as the damping.
   EXPECT_FLOAT_EQ(o->getPhysics().getRestitution(), 0.25f);
   EXPECT_FLOAT_EQ(o->getPhysics().getDamping(), 2.0f);
   // Springy does not mention immovable, so its default clears what Rock had set.
   EXPECT_FALSE(o->getPhysics().getImmovable());

   EXPECT_FALSE(o->setCollisionMaterial("NoMaterial"));
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionMaterial() - Invalid k2dCollisionMaterialDatablock datablock "
                       "(NoMaterial)"));
   // A datablock of the wrong class is refused before any property changes.
   EXPECT_FLOAT_EQ(o->getPhysics().getDamping(), 2.0f);
   EXPECT_FALSE(o->setCollisionMaterial(""));
}
