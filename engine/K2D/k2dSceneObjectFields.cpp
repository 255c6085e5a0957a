// The scene object's persistent fields and its collision settings. Every
// field goes through a set callback that converts the text and calls the
// same setter a script method uses, so a field value never lands in memory
// unchecked. Values kept in the physics record or the link points are read
// back through get callbacks.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dCollisionMaterial.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
   // Connects the text fields of a scene object to its state and holds the setters that check
   // collision and physics values. registerPersistentFields() binds each name to a set callback,
   // which converts the text and hands it to a setter or the physics record, and to a get callback
   // where the value has no member of its own. The setters for material values and collision
   // scales refuse bad input with a warning and keep the old value. setConfigDatablock() drives
   // the same path: it writes a datablock's values through the field callbacks, then joins its
   // users to receive later changes.
   typedef k2dSceneObject SO;

   // The cast is unchecked. It holds because these callbacks are registered by k2dSceneObject
   // alone, so the console object handed in is one.
   SO* self(ConsoleObject* object)
   {
      return static_cast<SO*>(object);
   }

   // Null is replaced here, so callbacks can pass on their text untested. toInt(), toF32() and the
   // point helpers do the same.
   bool toBool(const char* text)
   {
      return strToBool(text ? text : "");
   }

   S32 toInt(const char* text)
   {
      return strToInt(text ? text : "");
   }

   // The field texts below passed the number check of their field's type
   // before the field's set callback runs.
   F32 toF32(const char* text)
   {
      return strToFloat(text ? text : "");
   }

   // Reads two numbers starting at unit 0, so "3 4 9" gives (3, 4) and the 9 is not looked at. The
   // label "k2dSceneObject" is what the number reader is given to name its source.
   Point2F toPoint(const char* text)
   {
      ScriptNumbers numbers("k2dSceneObject");
      const k2dVector v = K2D::unitsToVector2(numbers, text ? text : "", 0);
      return Point2F(v.x, v.y);
   }

   // The units of the text taken in pairs.
   Vector<k2dVector> toPointList(const char* text)
   {
      ScriptNumbers numbers("k2dSceneObject");
      Vector<k2dVector> points;
      const U32 units = K2D::countStringUnits(text ? text : "");
      // The test on i + 1 drops a last number without a partner: "1 2 3 4 5" has five units, the
      // loop runs for i = 0 and 2, and the 5 is left out.
      for (U32 i = 0; i + 1 < units; i += 2)
         points.push_back(K2D::unitsToVector2(numbers, text, i));
      return points;
   }

   // "%g" keeps six significant digits, so 16.6 comes back as "16.6" but 1234567 as "1.23457e+06".
   // A value read as text and set again can therefore differ slightly from the one stored.
   const char* formatF32(F32 value)
   {
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, "%g", value);
      return out;
   }

   // The longest S32, -2147483648, takes 11 characters and the terminator, well within 32.
   const char* formatS32(S32 value)
   {
      char* out = Con::resultBuffer(32);
      std::snprintf(out, 32, "%d", value);
      return out;
   }

   // Both results are string literals, so no result buffer is used up.
   const char* formatBool(bool value)
   {
      return value ? "1" : "0";
   }

   // Three decimals are kept, so 0.0004 reads back as "0.000". Two F32 values at their widest take
   // 89 characters with the blank between them, which fits the 96.
   const char* formatPoint(const k2dVector& value)
   {
      char* out = Con::resultBuffer(96);
      std::snprintf(out, 96, "%.3f %.3f", value.x, value.y);
      return out;
   }

   // "%.3f %.3f " per point, the last blank removed.
   template <class List>
   const char* formatPointList(const List& list)
   {
      // Works on any list with size(), an index operator and elements with x and y. The points
      // (-1, -1) and (1, -1) become "-1.000 -1.000 1.000 -1.000", a form toPointList() can read
      // back.
      std::string text;
      char item[96];
      for (U32 i = 0; i < list.size(); i++)
      {
         std::snprintf(item, sizeof(item), "%.3f %.3f ", list[i].x, list[i].y);
         text += item;
      }
      // pop_back() on an empty string is undefined, and a list without points gets here with one.
      if (!text.empty())
         text.pop_back();
      // The extra byte is for the terminator, which the copy below takes along from c_str().
      char* out = Con::resultBuffer(U32(text.size()) + 1);
      std::memcpy(out, text.c_str(), text.size() + 1);
      return out;
   }

// The two macros fix the callback signatures that declareProtectedField() is given. Each set
// callback here returns false after dealing with the text itself, in keeping with the rule that a
// value reaches the object through its setter and not by a direct write to the field's offset.
#define SO_SET(name) bool name(ConsoleObject* object, const char* text)
#define SO_GET(name) const char* name(ConsoleObject* object, const char* text)

   // ---- scenes, namespaces, states
   SO_SET(setSceneGraphField)
   {
      // A text that names no scene graph changes nothing, so a mistyped name does not take the
      // object out of its present scene.
      SO* o = self(object);
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject(text ? text : ""));
      if (graph)
      {
         // The object leaves its old scene before it enters the new one, so it is not held by two
         // at once. Naming the scene it is already in removes it and adds it again.
         if (o->getSceneGraph())
            o->getSceneGraph()->removeFromScene(o);
         graph->addToScene(o);
      }
      return false;
   }
   // The scene is reported by its id, even when it has a name; the config getter below prefers the
   // name.
   SO_GET(getSceneGraphField)
   {
      (void)text;
      k2dSceneGraph* graph = self(object)->getSceneGraph();
      return graph ? graph->idText() : "";
   }
   // The text goes on unchanged because setConfigDatablock() deals with null and empty names
   // itself, taking them as a request to drop the config.
   SO_SET(setConfigField)
   {
      self(object)->setConfigDatablock(text);
      return false;
   }
   SO_GET(getConfigField)
   {
      (void)text;
      k2dSceneObjectDatablock* config = self(object)->getConfigDatablock();
      if (!config)
         return "";
      // An unnamed datablock is given by its id. Either form can be looked up again when the text
      // is set.
      return config->getName() ? config->getName() : config->idText();
   }
   // No get callback is registered for this field or for the class; both are read straight from
   // the member at their offset.
   SO_SET(setSuperclassField)
   {
      self(object)->setSuperClassNamespace(text);
      return false;
   }
   SO_SET(setClassField)
   {
      self(object)->setClassNamespace(text);
      return false;
   }
   SO_SET(setUseMouseEventsField)
   {
      self(object)->setUseMouseEvents(toBool(text));
      return false;
   }
   SO_SET(setEnabledField)
   {
      self(object)->setEnabled(toBool(text));
      return false;
   }
   SO_SET(setPausedField)
   {
      self(object)->setPaused(toBool(text));
      return false;
   }
   SO_SET(setVisibleField)
   {
      self(object)->setVisible(toBool(text));
      return false;
   }
   SO_SET(setLifetimeField)
   {
      self(object)->setLifetime(toF32(text));
      return false;
   }

   // ---- spatial
   // Moving or turning may reach a target whose script deletes the object.
   SO_SET(setPositionField)
   {
      // The watch has to be made before the move, while the object surely exists. Afterwards the
      // pointer may dangle, so it is not used again until alive() has confirmed it.
      k2dSceneObject::Watch watch(self(object));
      self(object)->setPosition(toPoint(text));
      if (watch.alive())
         self(object)->updateSpatialConfig(true);
      return false;
   }
   // Position, size and rotation live in the physics record, so the getters ask it and the scratch
   // memory behind these fields is not consulted.
   SO_GET(getPositionField)
   {
      (void)text;
      return formatPoint(self(object)->getPhysics().getPosition());
   }
   SO_SET(setSizeField)
   {
      self(object)->setSize(toPoint(text));
      self(object)->updateSpatialConfig(true);
      return false;
   }
   SO_GET(getSizeField)
   {
      (void)text;
      return formatPoint(self(object)->getPhysics().getSize());
   }
   // Follows the same pattern as the position: watch, change, then refresh the spatial
   // configuration if the object is still there.
   SO_SET(setRotationField)
   {
      k2dSceneObject::Watch watch(self(object));
      self(object)->setRotation(toF32(text));
      if (watch.alive())
         self(object)->updateSpatialConfig(true);
      return false;
   }
   SO_GET(getRotationField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getRotation());
   }
   // Goes straight to the physics record, without the watch and spatial refresh that a direct
   // change of rotation needs.
   SO_SET(setAutoRotationField)
   {
      self(object)->getPhysics().setAutoRotation(toF32(text));
      return false;
   }
   SO_GET(getAutoRotationField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getAutoRotation());
   }
   // Both flips refresh the spatial configuration after the change, as a new size does.
   SO_SET(setFlipXField)
   {
      self(object)->setFlipX(toBool(text));
      self(object)->updateSpatialConfig(true);
      return false;
   }
   SO_SET(setFlipYField)
   {
      self(object)->setFlipY(toBool(text));
      self(object)->updateSpatialConfig(true);
      return false;
   }
   SO_SET(setSortPointField)
   {
      self(object)->setSortPoint(toPoint(text));
      return false;
   }
   SO_SET(setLayerField)
   {
      self(object)->setLayer(toInt(text));
      return false;
   }
   SO_SET(setGraphGroupField)
   {
      self(object)->setGroup(toInt(text));
      return false;
   }
   SO_SET(setMountRotationField)
   {
      self(object)->setMountRotation(toF32(text));
      return false;
   }
   SO_SET(setAutoMountRotationField)
   {
      self(object)->setAutoMountRotation(toF32(text));
      return false;
   }

   // ---- world limit
   SO_SET(setWorldLimitModeField)
   {
      // The name is turned into its number first; setWorldLimitMode() works with numbers, as the
      // member does.
      self(object)->setWorldLimitMode(SO::worldLimitModeFromName(text ? text : ""));
      return false;
   }
   SO_SET(setWorldLimitMinField)
   {
      self(object)->setWorldLimitMin(toPoint(text));
      return false;
   }
   SO_SET(setWorldLimitMaxField)
   {
      self(object)->setWorldLimitMax(toPoint(text));
      return false;
   }
   SO_SET(setWorldLimitCallbackField)
   {
      self(object)->setWorldLimitCallback(toBool(text));
      return false;
   }

   // ---- collision
   SO_SET(setCollisionActiveSendField)
   {
      self(object)->setCollisionActiveSend(toBool(text));
      return false;
   }
   SO_SET(setCollisionActiveReceiveField)
   {
      self(object)->setCollisionActiveReceive(toBool(text));
      return false;
   }
   SO_SET(setCollisionPhysicsSendField)
   {
      self(object)->setCollisionPhysicsSend(toBool(text));
      return false;
   }
   SO_SET(setCollisionPhysicsReceiveField)
   {
      self(object)->setCollisionPhysicsReceive(toBool(text));
      return false;
   }
   // setCollisionMasks() replaces both masks, so the layer mask is read and passed back to keep
   // it. The text is a signed number used as bits: "5" sets bits 0 and 2, and "-1" sets all 32.
   SO_SET(setCollisionGroupsField)
   {
      self(object)->setCollisionMasks(U32(toInt(text)), self(object)->getCollisionLayers());
      return false;
   }
   // The counterpart of the group field: here the group mask is the one carried over.
   SO_SET(setCollisionLayersField)
   {
      self(object)->setCollisionMasks(self(object)->getCollisionGroups(), U32(toInt(text)));
      return false;
   }
   SO_SET(setCollisionCallbackField)
   {
      self(object)->setCollisionCallback(toBool(text));
      return false;
   }
   // The setter's result is dropped. A scale it refuses is reported by its warning and the old
   // scale stays.
   SO_SET(setCollisionPolyScaleField)
   {
      self(object)->setCollisionPolyScale(toPoint(text));
      return false;
   }
   SO_GET(getCollisionPolyScaleField)
   {
      (void)text;
      return formatPoint(self(object)->getPhysics().getCollisionPolyScale());
   }
   SO_SET(setCollisionCircleScaleField)
   {
      self(object)->setCollisionCircleScale(toF32(text));
      return false;
   }
   SO_GET(getCollisionCircleScaleField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getCollisionCircleScale());
   }
   SO_SET(setCollisionMaxIterationsField)
   {
      const S32 value = toInt(text);
      // The clamp comes before the cast: "-3" becomes 0, where a bare conversion to U32 would give
      // 4294967293.
      self(object)->getPhysics().setCollisionMaxIterations(value > 0 ? U32(value) : 0);
      return false;
   }
   SO_GET(getCollisionMaxIterationsField)
   {
      (void)text;
      return formatS32(S32(self(object)->getPhysics().getCollisionMaxIterations()));
   }
   // Converts the name to the enumeration of k2dPhysics, and the getter turns it back, so scripts
   // and files see names and not numbers.
   SO_SET(setCollisionDetectionModeField)
   {
      self(object)->getPhysics().setCollisionDetection(k2dPhysics::detectionModeFromName(text ? text : ""));
      return false;
   }
   SO_GET(getCollisionDetectionModeField)
   {
      (void)text;
      return k2dPhysics::detectionModeName(self(object)->getPhysics().getCollisionDetection());
   }
   SO_SET(setCollisionResponseModeField)
   {
      self(object)->getPhysics().setCollisionResponse(k2dPhysics::responseModeFromName(text ? text : ""));
      return false;
   }
   SO_GET(getCollisionResponseModeField)
   {
      (void)text;
      return k2dPhysics::responseModeName(self(object)->getPhysics().getCollisionResponse());
   }
   SO_SET(setCollisionCircleSuperscribedField)
   {
      self(object)->getPhysics().setCollisionCircleSuperscribed(toBool(text));
      return false;
   }
   SO_GET(getCollisionCircleSuperscribedField)
   {
      (void)text;
      return formatBool(self(object)->getPhysics().getCollisionCircleSuperscribed());
   }
   SO_SET(setCollisionPolyListField)
   {
      // The vector lives until this callback returns, so the address passed below is good for the
      // length of the call. Its size is a count of points, not of numbers.
      Vector<k2dVector> points = toPointList(text);
      self(object)->setCollisionPolyCustom(points.size(), points.address());
      return false;
   }
   // Shares the three decimal format of the other point fields; getCollisionPolyText() gives the
   // same polygon with five.
   SO_GET(getCollisionPolyListField)
   {
      (void)text;
      return formatPointList(self(object)->getPhysics().getPolygonDefinition());
   }

   // ---- blending
   SO_SET(setBlendingEnabledField)
   {
      self(object)->setBlendingStatus(toBool(text));
      return false;
   }
   SO_SET(setSrcBlendFactorField)
   {
      // GL_ZERO is 0 and a valid factor, so a failed lookup has to be recognised by a negative
      // result and not by zero. After the warning the old factor stays in use.
      const S32 factor = K2D::srcBlendFactorFromName(text);
      if (factor < 0)
         Con::warn("k2dSceneObject::SrcBlendFactor - Invalid source blend factor '%s'!", text ? text : "");
      else
         self(object)->setSrcBlendFactor(factor);
      return false;
   }
   // Looks the name up among the destination factors, which are a different set from the source
   // ones.
   SO_SET(setDstBlendFactorField)
   {
      const S32 factor = K2D::dstBlendFactorFromName(text);
      if (factor < 0)
         Con::warn("k2dSceneObject::DstBlendFactor - Invalid destination blend factor '%s'!", text ? text : "");
      else
         self(object)->setDstBlendFactor(factor);
      return false;
   }
   SO_SET(setBlendColorField)
   {
      // Three units leave the colour opaque: "1 0.5 0" is taken as alpha 1. Any count other than
      // three or four, such as "1 0", leaves the colour as it was, without a warning.
      const U32 units = K2D::countStringUnits(text ? text : "");
      if (units == 3 || units == 4)
      {
         const F32 r = toF32(K2D::getStringUnit(text, 0));
         const F32 g = toF32(K2D::getStringUnit(text, 1));
         const F32 b = toF32(K2D::getStringUnit(text, 2));
         const F32 a = units == 4 ? toF32(K2D::getStringUnit(text, 3)) : 1.0f;
         self(object)->setBlendColour(ColorF(r, g, b, a));
      }
      return false;
   }

   // ---- physics values
   SO_SET(setConstantForceField)
   {
      // One physics call sets the force and its gravitic flag together, so the flag is read and
      // handed back unchanged.
      k2dPhysics& p = self(object)->getPhysics();
      const Point2F force = toPoint(text);
      p.setConstantForce(k2dVector(force.x, force.y), p.getConstantForceGravitic());
      return false;
   }
   SO_GET(getConstantForceField)
   {
      (void)text;
      return formatPoint(self(object)->getPhysics().getConstantForce());
   }
   // The mirror of the force field: the flag changes and the stored force is passed back.
   SO_SET(setConstantForceGraviticField)
   {
      k2dPhysics& p = self(object)->getPhysics();
      p.setConstantForce(p.getConstantForce(), toBool(text));
      return false;
   }
   SO_GET(getConstantForceGraviticField)
   {
      (void)text;
      return formatBool(self(object)->getPhysics().getConstantForceGravitic());
   }
   SO_SET(setForceScaleField)
   {
      self(object)->getPhysics().setForceScale(toF32(text));
      return false;
   }
   SO_GET(getForceScaleField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getForceScale());
   }
   SO_SET(setImmovableField)
   {
      self(object)->getPhysics().setImmovable(toBool(text));
      return false;
   }
   SO_GET(getImmovableField)
   {
      (void)text;
      return formatBool(self(object)->getPhysics().getImmovable());
   }
   SO_SET(setForwardOnlyField)
   {
      self(object)->getPhysics().setForwardMovementOnly(toBool(text));
      return false;
   }
   SO_GET(getForwardOnlyField)
   {
      (void)text;
      return formatBool(self(object)->getPhysics().getForwardMovementOnly());
   }
   // The automatic mode, the mass and the inertia are three separate fields that go directly to
   // the physics record; the object has no checking setter for them in between.
   SO_SET(setAutoMassInertiaField)
   {
      self(object)->getPhysics().setAutoMassInertia(toBool(text));
      return false;
   }
   SO_GET(getAutoMassInertiaField)
   {
      (void)text;
      return formatBool(self(object)->getPhysics().getAutoMassInertia());
   }
   SO_SET(setMassField)
   {
      self(object)->getPhysics().setMass(toF32(text));
      return false;
   }
   SO_GET(getMassField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getMass());
   }
   SO_SET(setInertiaField)
   {
      self(object)->getPhysics().setInertialMoment(toF32(text));
      return false;
   }
   SO_GET(getInertiaField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getInertia());
   }
   // Density, friction, restitution and damping take the object's own setters, which test the
   // range. The other physics values in this group go to the record directly.
   SO_SET(setDensityField)
   {
      self(object)->setDensity(toF32(text));
      return false;
   }
   SO_GET(getDensityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getDensity());
   }
   SO_SET(setFrictionField)
   {
      self(object)->setDynamicFriction(toF32(text));
      return false;
   }
   SO_GET(getFrictionField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getFriction());
   }
   SO_SET(setRestitutionField)
   {
      self(object)->setRestitution(toF32(text));
      return false;
   }
   SO_GET(getRestitutionField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getRestitution());
   }
   SO_SET(setDampingField)
   {
      self(object)->setDamping(toF32(text));
      return false;
   }
   SO_GET(getDampingField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getDamping());
   }
   // The text helper yields a Point2F and the physics record takes a k2dVector, hence the
   // conversion.
   SO_SET(setLinearVelocityField)
   {
      const Point2F v = toPoint(text);
      self(object)->getPhysics().setLinearVelocity(k2dVector(v.x, v.y));
      return false;
   }
   SO_GET(getLinearVelocityField)
   {
      (void)text;
      return formatPoint(self(object)->getPhysics().getLinearVelocity());
   }
   SO_SET(setAngularVelocityField)
   {
      self(object)->getPhysics().setAngularVelocity(toF32(text));
      return false;
   }
   SO_GET(getAngularVelocityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getAngularVelocity());
   }
   SO_SET(setMinLinearVelocityField)
   {
      self(object)->getPhysics().setMinLinearVelocity(toF32(text));
      return false;
   }
   SO_GET(getMinLinearVelocityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getMinLinearVelocity());
   }
   SO_SET(setMaxLinearVelocityField)
   {
      self(object)->getPhysics().setMaxLinearVelocity(toF32(text));
      return false;
   }
   SO_GET(getMaxLinearVelocityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getMaxLinearVelocity());
   }
   SO_SET(setMinAngularVelocityField)
   {
      self(object)->getPhysics().setMinAngularVelocity(toF32(text));
      return false;
   }
   SO_GET(getMinAngularVelocityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getMinAngularVelocity());
   }
   SO_SET(setMaxAngularVelocityField)
   {
      self(object)->getPhysics().setMaxAngularVelocity(toF32(text));
      return false;
   }
   SO_GET(getMaxAngularVelocityField)
   {
      (void)text;
      return formatF32(self(object)->getPhysics().getMaxAngularVelocity());
   }

   // ---- link points and mounting
   SO_SET(setLinkPointsField)
   {
      // The new list replaces the old one. Without the removal, setting the field twice would add
      // the points a second time, and a text without any pair is the way to clear them.
      SO* o = self(object);
      o->removeAllLinkPoints();
      for (const k2dVector& point : toPointList(text))
         o->addLinkPoint(point);
      return false;
   }
   SO_GET(getLinkPointsField)
   {
      (void)text;
      return self(object)->getLinkPointsText();
   }
   SO_SET(setMountOffsetField)
   {
      // Where the offset goes depends on the mounting. A mounted object moves the parent's link
      // point it is attached to, so the offset is in the parent's terms; an unmounted one keeps
      // the value in its own member.
      SO* o = self(object);
      const Point2F offset = toPoint(text);
      if (o->getMountParent())
         o->getMountParent()->setLinkPoint(o->mMountNodeId, k2dVector(offset.x, offset.y));
      else if (K2D::finiteValues("k2dSceneObject::setMountOffset()", {offset.x, offset.y}))
         o->mMountOffset = offset;
      return false;
   }
   SO_SET(setMountForceField)
   {
      self(object)->setMountForce(toF32(text));
      return false;
   }
   // The three mount flags that follow need no check or side effect, so they are written to their
   // members directly. They take part the next time the code that uses them looks.
   SO_SET(setMountTrackRotationField)
   {
      self(object)->mMountTrackRotation = toBool(text);
      return false;
   }
   SO_SET(setMountOwnedField)
   {
      self(object)->mMountOwned = toBool(text);
      return false;
   }
   SO_SET(setMountInheritAttributesField)
   {
      self(object)->mMountInheritAttributes = toBool(text);
      return false;
   }

#undef SO_SET
#undef SO_GET
}

//-----------------------------------------------------------------------------
// Registration.

void k2dSceneObject::registerPersistentFields()
{
   // Fields whose value is kept elsewhere still need an offset of the right type to be registered.
   // They borrow the shared scratch member, so its contents mean nothing for any one field, and
   // each field registered with a scratch offset must also have a get callback.
   const U32 scratchF32 = Offset(mFieldScratch.f32, SO);
   const U32 scratchS32 = Offset(mFieldScratch.s32, SO);
   const U32 scratchFlag = Offset(mFieldScratch.flag, SO);
   const U32 scratchPoint = Offset(mFieldScratch.point, SO);
   const U32 scratchText = Offset(mFieldScratch.text, SO);
   const U32 scratchPoints = Offset(mFieldScratch.points, SO);

   // k2dSceneObjectDatablock declares no field of this name or the next, as a config presets
   // neither the scene nor another config.
   declareProtectedField("scenegraph", TypeString, scratchText, setSceneGraphField, getSceneGraphField);
   declareProtectedField("config", TypeString, scratchText, setConfigField, getConfigField);
   // A null get callback means the value is read from the member at the offset. That is right just
   // where the setter keeps that member up to date.
   declareProtectedField("superclass", TypeString, Offset(mSuperclassName, SO), setSuperclassField, nullptr);
   declareProtectedField("class", TypeString, Offset(mClassName, SO), setClassField, nullptr);
   declareProtectedField("UseMouseEvents", TypeBool, Offset(mUseMouseEvents, SO), setUseMouseEventsField, nullptr);
   declareProtectedField("Enabled", TypeBool, Offset(mEnabled, SO), setEnabledField, nullptr);
   declareProtectedField("Paused", TypeBool, Offset(mPaused, SO), setPausedField, nullptr);
   declareProtectedField("Visible", TypeBool, Offset(mVisible, SO), setVisibleField, nullptr);
   declareProtectedField("Lifetime", TypeF32, Offset(mLifetime, SO), setLifetimeField, nullptr);
   // Scratch offset and get callback go together here, since the position is held by the physics
   // record.
   declareProtectedField("Position", TypePoint2F, scratchPoint, setPositionField, getPositionField);
   declareProtectedField("Size", TypePoint2F, scratchPoint, setSizeField, getSizeField);
   declareProtectedField("Rotation", TypeF32, scratchF32, setRotationField, getRotationField);
   declareProtectedField("AutoRotation", TypeF32, scratchF32, setAutoRotationField, getAutoRotationField);
   declareProtectedField("FlipX", TypeBool, Offset(mFlipX, SO), setFlipXField, nullptr);
   declareProtectedField("FlipY", TypeBool, Offset(mFlipY, SO), setFlipYField, nullptr);
   declareProtectedField("SortPoint", TypePoint2F, Offset(mSortPoint, SO), setSortPointField, nullptr);
   declareProtectedField("Layer", TypeS32, Offset(mLayer, SO), setLayerField, nullptr);
   declareProtectedField("GraphGroup", TypeS32, Offset(mGraphGroup, SO), setGraphGroupField, nullptr);
   declareProtectedField("MountRotation", TypeF32, Offset(mMountRotation, SO), setMountRotationField, nullptr);
   declareProtectedField("AutoMountRotation", TypeF32, Offset(mAutoMountRotation, SO), setAutoMountRotationField,
                         nullptr);
   // The table passed last is the one the datablock uses for its field of the same name, so the
   // text copied by a config means the same on both sides.
   declareProtectedField("WorldLimitMode", TypeEnum, Offset(mWorldLimitMode, SO), setWorldLimitModeField, nullptr, 1,
                         &K2D::worldLimitModeTable);
   declareProtectedField("WorldLimitMin", TypePoint2F, Offset(mWorldLimitMin, SO), setWorldLimitMinField, nullptr);
   declareProtectedField("WorldLimitMax", TypePoint2F, Offset(mWorldLimitMax, SO), setWorldLimitMaxField, nullptr);
   declareProtectedField("WorldLimitCallback", TypeBool, Offset(mWorldLimitCallback, SO),
                         setWorldLimitCallbackField, nullptr);
   declareProtectedField("CollisionActiveSend", TypeBool, Offset(mCollisionActiveSend, SO),
                         setCollisionActiveSendField, nullptr);
   declareProtectedField("CollisionActiveReceive", TypeBool, Offset(mCollisionActiveReceive, SO),
                         setCollisionActiveReceiveField, nullptr);
   declareProtectedField("CollisionPhysicsSend", TypeBool, Offset(mCollisionPhysicsSend, SO),
                         setCollisionPhysicsSendField, nullptr);
   declareProtectedField("CollisionPhysicsReceive", TypeBool, Offset(mCollisionPhysicsReceive, SO),
                         setCollisionPhysicsReceiveField, nullptr);
   declareProtectedField("CollisionGroups", TypeS32, Offset(mCollisionGroups, SO), setCollisionGroupsField,
                         nullptr);
   declareProtectedField("CollisionLayers", TypeS32, Offset(mCollisionLayers, SO), setCollisionLayersField,
                         nullptr);
   declareProtectedField("CollisionCallback", TypeBool, Offset(mCollisionCallback, SO), setCollisionCallbackField,
                         nullptr);
   declareProtectedField("CollisionPolyScale", TypePoint2F, scratchPoint, setCollisionPolyScaleField,
                         getCollisionPolyScaleField);
   declareProtectedField("CollisionCircleScale", TypeF32, scratchF32, setCollisionCircleScaleField,
                         getCollisionCircleScaleField);
   declareProtectedField("CollisionMaxIterations", TypeS32, scratchS32, setCollisionMaxIterationsField,
                         getCollisionMaxIterationsField);
   declareProtectedField("CollisionDetectionMode", TypeEnum, scratchS32, setCollisionDetectionModeField,
                         getCollisionDetectionModeField, 1, &K2D::detectionModeTable);
   declareProtectedField("CollisionResponseMode", TypeEnum, scratchS32, setCollisionResponseModeField,
                         getCollisionResponseModeField, 1, &K2D::responseModeTable);
   declareProtectedField("CollisionCircleSuperscribed", TypeBool, scratchFlag, setCollisionCircleSuperscribedField,
                         getCollisionCircleSuperscribedField);
   // The point type matches the datablock's declaration, though the datablock stores a list of
   // Point2F and the object hands k2dVector points to its physics. The text is the common form.
   declareProtectedField("CollisionPolyList", TypePoint2FVector, scratchPoints, setCollisionPolyListField,
                         getCollisionPolyListField);
   declareProtectedField("BlendingEnabled", TypeBool, Offset(mBlendingEnabled, SO), setBlendingEnabledField,
                         nullptr);
   declareProtectedField("SrcBlendFactor", TypeEnum, Offset(mSrcBlendFactor, SO), setSrcBlendFactorField, nullptr,
                         1, &K2D::srcBlendFactorTable);
   declareProtectedField("DstBlendFactor", TypeEnum, Offset(mDstBlendFactor, SO), setDstBlendFactorField, nullptr,
                         1, &K2D::dstBlendFactorTable);
   declareProtectedField("BlendColor", TypeColorF, Offset(mBlendColor, SO), setBlendColorField, nullptr);
   declareProtectedField("ConstantForce", TypePoint2F, scratchPoint, setConstantForceField, getConstantForceField);
   declareProtectedField("ConstantForceGravitic", TypeBool, scratchFlag, setConstantForceGraviticField,
                         getConstantForceGraviticField);
   declareProtectedField("ForceScale", TypeF32, scratchF32, setForceScaleField, getForceScaleField);
   declareProtectedField("Immovable", TypeBool, scratchFlag, setImmovableField, getImmovableField);
   declareProtectedField("ForwardOnly", TypeBool, scratchFlag, setForwardOnlyField, getForwardOnlyField);
   declareProtectedField("AutoMassInertia", TypeBool, scratchFlag, setAutoMassInertiaField,
                         getAutoMassInertiaField);
   declareProtectedField("Mass", TypeF32, scratchF32, setMassField, getMassField);
   declareProtectedField("Inertia", TypeF32, scratchF32, setInertiaField, getInertiaField);
   declareProtectedField("Density", TypeF32, scratchF32, setDensityField, getDensityField);
   declareProtectedField("Friction", TypeF32, scratchF32, setFrictionField, getFrictionField);
   declareProtectedField("Restitution", TypeF32, scratchF32, setRestitutionField, getRestitutionField);
   declareProtectedField("Damping", TypeF32, scratchF32, setDampingField, getDampingField);
   declareProtectedField("LinearVelocity", TypePoint2F, scratchPoint, setLinearVelocityField,
                         getLinearVelocityField);
   declareProtectedField("AngularVelocity", TypeF32, scratchF32, setAngularVelocityField,
                         getAngularVelocityField);
   declareProtectedField("MinLinearVelocity", TypeF32, scratchF32, setMinLinearVelocityField,
                         getMinLinearVelocityField);
   declareProtectedField("MaxLinearVelocity", TypeF32, scratchF32, setMaxLinearVelocityField,
                         getMaxLinearVelocityField);
   declareProtectedField("MinAngularVelocity", TypeF32, scratchF32, setMinAngularVelocityField,
                         getMinAngularVelocityField);
   declareProtectedField("MaxAngularVelocity", TypeF32, scratchF32, setMaxAngularVelocityField,
                         getMaxAngularVelocityField);
   // Read back from the mount nodes, not from the scratch list at this offset.
   declareProtectedField("LinkPoints", TypePoint2FVector, scratchPoints, setLinkPointsField, getLinkPointsField);
   declareProtectedField("MountOffset", TypePoint2F, Offset(mMountOffset, SO), setMountOffsetField, nullptr);
   declareProtectedField("MountForce", TypeF32, Offset(mMountForce, SO), setMountForceField, nullptr);
   declareProtectedField("MountTrackRotation", TypeBool, Offset(mMountTrackRotation, SO),
                         setMountTrackRotationField, nullptr);
   declareProtectedField("MountOwned", TypeBool, Offset(mMountOwned, SO), setMountOwnedField, nullptr);
   declareProtectedField("MountInheritAttributes", TypeBool, Offset(mMountInheritAttributes, SO),
                         setMountInheritAttributesField, nullptr);
}

//-----------------------------------------------------------------------------
// Collision directions and masks.

void k2dSceneObject::setCollisionActive(bool send, bool receive)
{
   // A direction that is not allowed is turned off rather than the whole call refused. With
   // receiving disallowed, (true, true) ends as send on and receive off, plus one warning.
   // Switching a direction off needs no permission.
   if (send && !mCollisionSendAllowed)
   {
      Con::warn("k2dSceneObject::setCollisionActive() - Send collision not allowed for this object! (%d).",
                S32(getId()));
      send = false;
   }
   if (receive && !mCollisionReceiveAllowed)
   {
      Con::warn("k2dSceneObject::setCollisionActive() - Receive collision not allowed for this object! (%d).",
                S32(getId()));
      receive = false;
   }
   // Both flags are stored after both checks, so neither member holds a disallowed value in
   // between.
   mCollisionActiveSend = send;
   mCollisionActiveReceive = receive;
   noteStepWork();
}

// Changes the sending side and leaves the receive flag alone, under the same permission rule as
// setCollisionActive().
void k2dSceneObject::setCollisionActiveSend(bool send)
{
   if (send && !mCollisionSendAllowed)
   {
      Con::warn("k2dSceneObject::setCollisionActive() - Send collision not allowed for this object! (%d).",
                S32(getId()));
      send = false;
   }
   mCollisionActiveSend = send;
   noteStepWork();
}

// The receiving counterpart; the send flag is left as it is.
void k2dSceneObject::setCollisionActiveReceive(bool receive)
{
   if (receive && !mCollisionReceiveAllowed)
   {
      Con::warn("k2dSceneObject::setCollisionActive() - Receive collision not allowed for this object! (%d).",
                S32(getId()));
      receive = false;
   }
   mCollisionActiveReceive = receive;
}

// The stored flag is masked by the suppression state and not altered by it, so lifting the
// suppression brings the old setting back. The CollisionPhysicsSend field reads the member and
// thus shows the setting itself, even while this returns false.
bool k2dSceneObject::getCollisionPhysicsSend() const
{
   return mCollisionPhysicsSend && !mPhysics.getPhysicsSuppress();
}

// Masked in the same way as the sending side.
bool k2dSceneObject::getCollisionPhysicsReceive() const
{
   return mCollisionPhysicsReceive && !mPhysics.getPhysicsSuppress();
}

// No permission is asked for here; the allowed flags limit the active directions alone.
void k2dSceneObject::setCollisionPhysics(bool send, bool receive)
{
   mCollisionPhysicsSend = send;
   mCollisionPhysicsReceive = receive;
}

// Overwrites both masks as a whole. Callers that want to change one have to pass the other back,
// as the field callbacks do.
void k2dSceneObject::setCollisionMasks(U32 groups, U32 layers)
{
   mCollisionGroups = groups;
   mCollisionLayers = layers;
}

// Makes this object's masks cover the group and layer of another one; the other object is not
// changed. With a group mask of 2 and the other's at 8, the result is 10, or just 8 when the old
// masks are cleared.
void k2dSceneObject::setCollisionAgainst(const k2dSceneObject* other, bool clearMasks)
{
   if (!other)
      return;
   if (clearMasks)
      setCollisionMasks(other->getGroupMask(), other->getLayerMask());
   else
      setCollisionMasks(mCollisionGroups | other->getGroupMask(), mCollisionLayers | other->getLayerMask());
}

//-----------------------------------------------------------------------------
// Collision shape.

bool k2dSceneObject::setCollisionPolyScale(const Point2F& scale)
{
   // Each axis has to lie above 0 and at most 1. One bad axis refuses the pair, so (0.5, 0)
   // changes neither value.
   if (scale.x <= 0.0f || scale.y <= 0.0f)
   {
      Con::warn("k2dSceneObject::setCollisionPolyScale() - Collision Scales must be greater than zero! '%f,%f'.",
                scale.x, scale.y);
      return false;
   }
   // Exactly 1 passes, which is also the datablock's starting value for both axes.
   if (scale.x > 1.0f || scale.y > 1.0f)
   {
      Con::warn("k2dSceneObject::setCollisionPolyScale() - Collision Scales cannot be greater than one! '%f,%f'.",
                scale.x, scale.y);
      return false;
   }
   mPhysics.setCollisionPolyScale(k2dVector(scale.x, scale.y));
   return true;
}

bool k2dSceneObject::setCollisionCircleScale(F32 scale)
{
   // A positive scale that is nearly zero is refused as well. There is no upper limit, so 1.5 is
   // accepted here although the polygon scale would reject it.
   if (scale < 0.0f || K2D::nearZero(scale))
   {
      Con::warn("k2dSceneObject::setCollisionCircleScale() - Collision scale must be greater than zero! '%f'.", scale);
      return false;
   }
   mPhysics.setCollisionCircleScale(scale);
   return true;
}

bool k2dSceneObject::setCollisionPolyPrimitive(U32 edges)
{
   // The count is unsigned, so zero is the lone value to catch at the bottom end. A refusal leaves
   // the present polygon in place.
   if (edges == 0)
   {
      Con::warn("k2dSceneObject::setCollisionPolyPrimitive() - Invalid Polygon Edge Count '%d' (>1).", S32(edges));
      return false;
   }
   // A polygon with exactly MaxPolygonVertices edges is still allowed.
   if (edges > K2D::MaxPolygonVertices)
   {
      Con::warn("k2dSceneObject::setCollisionPolyPrimitive() - Cannot generate a %d edged collision polygon.  "
                "Maximum is %d!",
                S32(edges), S32(K2D::MaxPolygonVertices));
      return false;
   }
   mPhysics.setCollisionPolyPrimitive(edges);
   return true;
}

// Counts the vertices of the polygon definition, each of which appears as two numbers in
// getCollisionPolyText().
U32 k2dSceneObject::getCollisionPolyCount() const
{
   return mPhysics.getPolygonDefinition().size();
}

// Gives five decimals and keeps the blank after the last number, unlike the field's text: the
// point (-1, 1) becomes "-1.00000 1.00000 ". Code that compares the two texts has to allow for
// that.
const char* k2dSceneObject::getCollisionPolyText() const
{
   const Vector<k2dVector>& points = mPhysics.getPolygonDefinition();
   std::string text;
   char item[96];
   for (const k2dVector& point : points)
   {
      std::snprintf(item, sizeof(item), "%0.5f %0.5f ", point.x, point.y);
      text += item;
   }
   char* out = Con::resultBuffer(U32(text.size()) + 1);
   std::memcpy(out, text.c_str(), text.size() + 1);
   return out;
}

//-----------------------------------------------------------------------------
// Physics values and collision materials.

bool k2dSceneObject::setDynamicFriction(F32 friction)
{
   // Zero is allowed. The result tells a script whether the value was taken; after a refusal the
   // old friction stays.
   if (friction < 0.0f)
   {
      Con::warn("k2dSceneObject::setDynamicFriction() - Cannot have negative friction! (%f)", friction);
      return false;
   }
   mPhysics.setFriction(friction);
   return true;
}

bool k2dSceneObject::setRestitution(F32 restitution)
{
   // Both ends belong to the range: 0 and 1 are accepted, 1.01 and -0.1 are not.
   if (restitution < 0.0f || restitution > 1.0f)
   {
      Con::warn("k2dSceneObject::setRestitution() - Restitution must be in the range (0->1)! (%f)", restitution);
      return false;
   }
   mPhysics.setRestitution(restitution);
   return true;
}

bool k2dSceneObject::setDensity(F32 density)
{
   // Zero passes the test; a negative density is refused before it can reach the physics record.
   if (density < 0.0f)
   {
      Con::warn("k2dSceneObject::setDensity() - Cannot have negative density! (%f)", density);
      return false;
   }
   mPhysics.setDensity(density);
   return true;
}

bool k2dSceneObject::setDamping(F32 damping)
{
   // Just the sign is tested, so damping has no upper limit at this point.
   if (damping < 0.0f)
   {
      Con::warn("k2dSceneObject::setDamping - Invalid Damping! (%f)", damping);
      return false;
   }
   mPhysics.setDamping(damping);
   return true;
}

// Copies the material's values into the object and keeps no reference to the material, so later
// edits of the material need another call to take effect.
bool k2dSceneObject::setCollisionMaterial(const char* name)
{
   // A missing name fails without a message; a name that finds no collision material is reported
   // below.
   if (!name || !*name)
      return false;
   k2dCollisionMaterialDatablock* material = dynamic_cast<k2dCollisionMaterialDatablock*>(Sim::lookupObject(name));
   if (!material)
   {
      Con::warn("k2dSceneObject::setCollisionMaterial() - Invalid k2dCollisionMaterialDatablock datablock (%s)", name);
      return false;
   }
   // Four of the values pass through the checking setters. If one is refused, its warning is
   // printed, the object keeps its old value for it, the rest are still applied and the result is
   // true all the same.
   setDynamicFriction(material->friction);
   setRestitution(material->restitution);
   // The automatic flag is passed on before the mass and the inertia, the same order in which the
   // fields are registered.
   mPhysics.setAutoMassInertia(material->autoMassInertia);
   mPhysics.setMass(material->mass);
   mPhysics.setInertialMoment(material->inertialMoment);
   setDensity(material->density);
   mPhysics.setForceScale(material->forceScale);
   setDamping(material->damping);
   mPhysics.setImmovable(material->immovable);
   return true;
}

//-----------------------------------------------------------------------------
// World limit, mount rotation, link points.

const char* k2dSceneObject::getWorldLimitText() const
{
   // One line holds the mode, both corners and the callback flag, as in "CLAMP -50.000000
   // -37.500000 50.000000 37.500000 true". Four F32 values at their widest take 188 characters,
   // which leaves room in 256 for the two words.
   char* out = Con::resultBuffer(256);
   std::snprintf(out, 256, "%s %f %f %f %f %s", worldLimitModeName(mWorldLimitMode), mWorldLimitMin.x,
                 mWorldLimitMin.y, mWorldLimitMax.x, mWorldLimitMax.y, mWorldLimitCallback ? "true" : "false");
   return out;
}

void k2dSceneObject::setAutoMountRotation(F32 rate)
{
   // An infinite or undefined rate is dropped and the previous one goes on.
   if (!K2D::finiteValues("k2dSceneObject::setAutoMountRotation()", {rate}))
      return;
   mAutoMountRotation = rate;
   // The flag is derived from the rate and has to change along with it, so a rate of zero, or one
   // very close to it, switches the automatic turning off.
   mAutoMountRotationActive = K2D::notNearZero(rate);
   noteStepWork();
}

// Lists the nodes' local offsets in the order they are stored. This is the text the LinkPoints
// field returns; setting it again rebuilds the same points to three decimals.
const char* k2dSceneObject::getLinkPointsText() const
{
   Vector<k2dVector> offsets;
   for (const k2dMountNode& node : mMountNodes)
      offsets.push_back(node.localOffset);
   return formatPointList(offsets);
}

//-----------------------------------------------------------------------------
// Configuration datablocks.

k2dSceneObjectDatablock* k2dSceneObject::getConfigDatablock() const
{
   // Null when the object has no config, so callers test the result, as the config field's getter
   // does.
   return mConfig;
}

// Replaces the object's config in a fixed order: leave the old datablock, find the new one, copy
// its fixed fields, copy its dynamic fields, then join its users. The copied values are the
// object's own afterwards; dropping the config does not undo them.
void k2dSceneObject::setConfigDatablock(const char* name)
{
   // Leaving comes first, so the old datablock no longer sends changes whatever happens below.
   // Naming the same datablock again works too: the object leaves, copies the values afresh and
   // rejoins.
   if (mConfig)
      mConfig->removeUser(this);
   if (!name || !*name)
   {
      mConfig = nullptr;
      return;
   }
   // The name may also be an id. An object of another class fails the cast and is treated like one
   // that was not found.
   k2dSceneObjectDatablock* datablock = dynamic_cast<k2dSceneObjectDatablock*>(Sim::lookupObject(name));
   if (!datablock)
   {
      // The link with the old datablock has ended: the reference goes too,
      // so no change of that datablock is taken for one of ours.
      mConfig = nullptr;
      return;
   }

   // Without a default datablock there is nothing to compare with, and each value that is not
   // empty gets copied.
   k2dSceneObjectDatablock* defaults = k2dSceneObjectDatablock::getDefault();
   // The walk goes over the object's fields, not the datablock's, so a datablock field the object
   // lacks is passed over. Entries without storage on either side have no value to copy.
   for (const FieldRecord& field : getFieldList())
   {
      if (!field.hasStorage())
         continue;
      const FieldRecord* source = datablock->findField(field.name);
      if (!source || !source->hasStorage())
         continue;
      const FieldRecord* fallback = defaults ? defaults->findField(field.name) : nullptr;
      for (S32 i = 0; i < field.elementCount; i++)
      {
         char indexText[16];
         std::snprintf(indexText, sizeof(indexText), "%d", i);
         // An index is passed just for array fields; a field with a single element is addressed
         // without one.
         const char* index = field.elementCount > 1 ? indexText : nullptr;
         // Copies: the texts may live in the console's shared result space.
         const std::string value = datablock->getFieldText(field.name, index);
         // Empty counts as not set, so the object keeps what it has.
         if (value.empty())
            continue;
         if (fallback)
         {
            // A value equal to the default's counts as not chosen by this config. If both have
            // Layer 3, an object on layer 7 stays there. Letter case is ignored, so "clamp" equals
            // "CLAMP". When the config is itself the default datablock, the values match
            // throughout and no fixed field is copied.
            const std::string standard = defaults->getFieldText(field.name, index);
            if (strCompareNoCase(standard.c_str(), value.c_str()) == 0)
               continue;
         }
         // Going through the field text runs the set callbacks above, with their checks and side
         // effects, just as if a script had set the field.
         setFieldText(field.name, index, value.c_str());
      }
   }
   if (DynamicFieldTable* dynamic = datablock->getFieldDictionary())
   {
      // The entries of all buckets are gathered first, so the chains are not being followed while
      // setting a field runs other code.
      Vector<DynamicFieldEntry*> entries;
      for (U32 b = 0; b < DynamicFieldTable::BucketCount; b++)
         for (DynamicFieldEntry* entry = dynamic->bucket(b); entry; entry = entry->next)
            entries.push_back(entry);
      // Dynamic fields are copied without the tests used above: neither an empty value nor one
      // that the default datablock also has is left out.
      for (DynamicFieldEntry* entry : entries)
      {
         const std::string value = entry->text();
         setFieldText(entry->name, nullptr, value.c_str());
      }
   }
   // Joining comes last, so changes to the datablock made while its values are being copied are
   // not also sent here. From this point onFieldModified() reaches the object.
   datablock->addUser(this);
   mConfig = datablock;
}
