// The 3D shape object: loading and releasing its shape, skins, playing
// sequences on its one thread, detail levels, the per-step animation, spin
// and trigger callbacks, drawing into its screen rectangle, and the "2DS3"
// stream part.
#include "K2D/k2dShape3D.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/resManager.h"
#include "math/mMatrix.h"
#include "math/mathTypes.h"
#include "math/mRect.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/profiler.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Puts an animated 3D mesh into the 2D scene. setShape builds the shape instance that the skin,
// animation, trigger and detail calls need, so they refuse to work until it has succeeded. Each
// step integrateObject advances the animation thread, calls back script for triggers and turns the
// quaternion; renderObject then draws the instance into the object's screen rectangle with its own
// matrices and depth. Angles are held in radians and vectors with y and z swapped against script
// order, while the stream part holds degrees in script order. Script callbacks may delete the
// object or change its shape in the middle of a step.
IMPLEMENT_CONOBJECT(k2dShape3D);

namespace
{
   const U32 kShape3DTag = K2D::streamTag("2DS3");
   const U32 kShape3DVersion = 1;
   const F32 kToDegrees = 180.0f / F32(M_PI);
   const F32 kToRadians = F32(M_PI) / 180.0f;

   // Pairs a version number with its reader and writer. The bodies hold bare values without names
   // or tags, so a reader depends on the exact order and width its writer used.
   const K2D::StreamVersion<k2dShape3D> kShape3DVersions[] = {
      {1, 0, &k2dShape3D::readBody1, &k2dShape3D::writeBody1},
   };

   // The cast is unchecked, so the field setters below may be registered for this class's own
   // fields only.
   k2dShape3D* self(ConsoleObject* object)
   {
      return static_cast<k2dShape3D*>(object);
   }

   // The setters in this group return false whether or not the call accepted the text, so a
   // refused value shows only in the console message.
   bool setShapeField(ConsoleObject* object, const char* text)
   {
      self(object)->setShape(text ? text : "");
      return false;
   }
   // Starts at the beginning without a blend. The shape has to be set first, since playAnimation
   // refuses to run without one.
   bool setAnimationField(ConsoleObject* object, const char* text)
   {
      self(object)->playAnimation(text ? text : "", 0.0f, 0.0f);
      return false;
   }
   // Writing this field also resets the intra level to 1.0.
   bool setDetailLevelField(ConsoleObject* object, const char* text)
   {
      self(object)->setDetailLevel(strToInt(text ? text : ""), 1.0f);
      return false;
   }
   bool setIntraDetailLevelField(ConsoleObject* object, const char* text)
   {
      self(object)->setDetailLevel(self(object)->getCurrentDetailLevel(), strToFloat(text ? text : ""));
      return false;
   }
   // The field texts passed the number check of their type (Point3F).
   Point3F toVector3(const char* text)
   {
      ScriptNumbers numbers("k2dShape3D");
      return K2D::unitsToVector3(numbers, text ? text : "", 0);
   }

   // The four vector setters hand the text on without toStored and without a degree conversion, so
   // these fields take stored order, and the two angle fields take radians.
   bool setAngularVelocityField(ConsoleObject* object, const char* text)
   {
      self(object)->setShapeAngularVelocity(toVector3(text));
      return false;
   }
   bool setOffsetField(ConsoleObject* object, const char* text)
   {
      self(object)->setShapeOffset(toVector3(text));
      return false;
   }
   bool setRotationField(ConsoleObject* object, const char* text)
   {
      self(object)->setShapeRotation(toVector3(text));
      return false;
   }
   bool setScaleField(ConsoleObject* object, const char* text)
   {
      self(object)->setShapeScale(toVector3(text));
      return false;
   }

   void writeDefault(k2dSceneObjectDatablock* defaults, const char* name, const char* value)
   {
      defaults->setFieldText(gStringTable->intern(name), nullptr, value);
   }

   // Radians as the stream part's degrees: those read when the radians are
   // still the ones they gave, else converted.
   template <U32 N>
   void toDegrees(const F32 (&radians)[N], const bool held, const F32* readDegrees, const F32* readRadians,
                  F32 (&degrees)[N])
   {
      // The comparison is bitwise over N floats. Converting degrees to radians and back can change
      // the last bits, so an unchanged value is written with the very degrees that were read, and
      // a load followed by a save does not drift.
      const bool same = held && std::memcmp(radians, readRadians, sizeof(radians)) == 0;
      for (U32 i = 0; i < N; i++)
         degrees[i] = same ? readDegrees[i] : radians[i] * kToDegrees;
   }

   // The script order (x, y, z) as stored (x, z, y), and back.
   Point3F toStored(const Point3F& script)
   {
      // Swapping is its own inverse, so one function serves both directions: (1, 2, 3) becomes (1,
      // 3, 2), and a second call gives (1, 2, 3) again.
      return Point3F(script.x, script.z, script.y);
   }
}

k2dShape3D::k2dShape3D()
   : mShape(gStringTable->intern("")), mShapeInstance(nullptr), mAnimationThread(nullptr),
     mAnimation(gStringTable->intern("")), mDetailLevel(0), mIntraDetailLevel(0.0f), mShapeRotation(0, 0, 0),
     mShapeAngularVelocity(0, 0, 0), mSpinActive(false), mTriggersActive(false), mShapeOffset(0, 0, 0),
     mShapeScale(1, 1, 1), mShapeSerialiseId(1), mShapeStreamTag(kShape3DTag), mReadQuaternion(), mReadSpin()
{
   // Animation, triggers and spin advance in integrateObject, so the object has to be stepped even
   // while it stands still in the scene.
   mStepsWhenStill = true;
   // Each construction writes these texts again; without a default datablock the step is skipped.
   if (k2dSceneObjectDatablock* defaults = k2dSceneObjectDatablock::getDefault())
   {
      writeDefault(defaults, "detailLevel", "0");
      writeDefault(defaults, "intraDetailLevel", "1");
      writeDefault(defaults, "shapeAngularVelocity", "0 0 0");
      writeDefault(defaults, "shapeOffset", "0 0 0");
      writeDefault(defaults, "shapeRotation", "0 0 0");
      writeDefault(defaults, "shapeScale", "1 1 1");
   }
}

k2dShape3D::~k2dShape3D()
{
   // The shape goes with removal; an object never registered still frees it.
   releaseShape();
}

// Writes go through the setters above so that values are checked and derived state, such as the
// quaternion and the spin flag, follows them. A plain write to the member would leave that state
// behind.
void k2dShape3D::registerFields()
{
   declareProtectedField("shape", TypeString, Offset(mShape, k2dShape3D), setShapeField, &defaultProtectedGetFn);
   declareProtectedField("animation", TypeString, Offset(mAnimation, k2dShape3D), setAnimationField,
                         &defaultProtectedGetFn);
   declareProtectedField("detailLevel", TypeS32, Offset(mDetailLevel, k2dShape3D), setDetailLevelField,
                         &defaultProtectedGetFn);
   declareProtectedField("intraDetailLevel", TypeF32, Offset(mIntraDetailLevel, k2dShape3D),
                         setIntraDetailLevelField, &defaultProtectedGetFn);
   declareProtectedField("shapeAngularVelocity", TypePoint3F, Offset(mShapeAngularVelocity, k2dShape3D),
                         setAngularVelocityField, &defaultProtectedGetFn);
   declareProtectedField("shapeOffset", TypePoint3F, Offset(mShapeOffset, k2dShape3D), setOffsetField,
                         &defaultProtectedGetFn);
   declareProtectedField("shapeRotation", TypePoint3F, Offset(mShapeRotation, k2dShape3D), setRotationField,
                         &defaultProtectedGetFn);
   declareProtectedField("shapeScale", TypePoint3F, Offset(mShapeScale, k2dShape3D), setScaleField,
                         &defaultProtectedGetFn);
   Parent::registerFields();
}

bool k2dShape3D::onAdd()
{
   return Parent::onAdd();
}

// The shape is freed before the parent's removal, while the object is still part of the scene.
void k2dShape3D::onRemove()
{
   releaseShape();
   Parent::onRemove();
}

// May be called repeatedly: both pointers are cleared, so removal followed by destruction frees
// the instance once. The thread belongs to the instance and is taken out of it first, as it could
// not be reached after the delete. Clearing it also lets getAnimationThread create a new one for
// the next shape.
void k2dShape3D::releaseShape()
{
   if (mShapeInstance && mAnimationThread)
      mShapeInstance->removeThread(mAnimationThread);
   mAnimationThread = nullptr;
   delete mShapeInstance;
   mShapeInstance = nullptr;
}

//-----------------------------------------------------------------------------
// Shape, skin and textures.

bool k2dShape3D::setShape(const char* fileName)
{
   // An empty name is refused before anything is released, so the current shape stays.
   if (!fileName || !*fileName)
   {
      Con::warn("k2dShape3D::setShape() - Invalid Shape filename specified!");
      return false;
   }
   // The old instance goes before the new file is tried, so a failed load leaves the object
   // without a shape.
   releaseShape();
   char expanded[256];
   Con::expandGamePath(expanded, sizeof(expanded), fileName);
   ResourceHandle handle(gResourceManager ? gResourceManager->acquire(expanded, ResourceKind::Shape) : nullptr);
   // The cast gives null for a missing manager, a file that did not load and a resource of another
   // type alike, so one test covers all three.
   TSShape* shape = dynamic_cast<TSShape*>(handle.getInstance());
   if (!shape)
   {
      Con::warn("k2dShape3D::setShape() - Could not load shape '%s'.", fileName);
      return false;
   }
   // The expanded path is kept, not the text passed in, because setSkin and getTextureFileList
   // derive the shape's folder from it.
   mShape = gStringTable->intern(expanded);
   mShapeInstance = V_NEW TSShapeInstance(handle, true);
   mShapeInstance->setDetailLevel(0, 1.0f);
   // Creates the thread at once when the shape has sequences; otherwise it stays null.
   getAnimationThread();
   mShapeInstance->setTriggerBits(0xFFFFFFFF, false);
   return true;
}

// Creates the one thread on first need and returns the same one afterwards. Null means there is no
// shape or it has no sequences. Callers use the result as their test and then work with
// mAnimationThread directly.
TSShapeThread* k2dShape3D::getAnimationThread()
{
   if (!mAnimationThread && mShapeInstance && mShapeInstance->shape && !mShapeInstance->shape->sequences.empty())
      mAnimationThread = mShapeInstance->createThread();
   return mAnimationThread;
}

bool k2dShape3D::setSkin(const char* skinSet, const char* skinName)
{
   if (!mShapeInstance)
   {
      Con::warn("k2dShape3D::setSkin() - Cannot set skin without a shape! SkinSet:%s/SkinName:%s", skinSet,
                skinName);
      return false;
   }
   const char* shapeFolder = gResourceManager ? gResourceManager->folderOf(mShape) : nullptr;
   char folder[512];
   ResourceManager::joinPath(folder, sizeof(folder), shapeFolder, skinSet);
   // The list is made this instance's own before its entries are replaced, so that other instances
   // of the same shape keep their textures.
   mShapeInstance->makeOwnMaterialList();
   TSMaterialList* list = mShapeInstance->materialList;
   // A shape without materials has nothing to change, which counts as success.
   if (!list)
      return true;
   for (U32 i = 0; i < list->size(); i++)
   {
      const char* material = list->getMaterialName(i);
      if (!material)
         continue;
      char texture[1024];
      // The text from the last dot on is carried over to the new name. With skin set "desert" and
      // skin name "night", material "hull.body" asks for "desert/desert.night.body" under the
      // shape's folder.
      const char* dot = strFindLastChar(material, '.');
      if (dot)
         std::snprintf(texture, sizeof(texture), "%s/%s.%s%s", folder, skinSet, skinName, dot);
      else
         std::snprintf(texture, sizeof(texture), "%s/%s", folder, skinSet);
      TextureEntry* entry = TextureManager::findOrLoad(texture, MeshTexture, false, false);
      // An entry is replaced only when the texture differs, so setting the same skin again leaves
      // the list as it is.
      if (entry != list->getMaterial(i).getEntry())
         list->getMaterial(i) = entry;
   }
   return true;
}

// Builds a tab-separated list in a console result buffer: first the material textures found on
// disk, then the paths of the shape's IFL materials. Without a shape the result is empty.
const char* k2dShape3D::getTextureFileList()
{
   if (!mShapeInstance)
      return "";
   mShapeInstance->makeOwnMaterialList();
   TSMaterialList* list = mShapeInstance->materialList;
   static const char* const kExtensions[] = {".jpg", ".png", ".gif", ".bmp", ".bm8"};
   char* result = Con::resultBuffer(8192);
   U32 used = 0;
   result[0] = 0;
   auto append = [&](const char* entry) {
      char item[512];
      std::snprintf(item, sizeof(item), "%s", entry);
      const U32 length = U32(strLength(item));
      // The 2 covers the tab and the closing zero. With 8000 bytes used, an item of 190 characters
      // just fits (8192), while one of 191 is left out. A shorter item after it can still be
      // added.
      if (used + length + 2 > 8192)
         return;
      if (used)
         result[used++] = '\t';
      // Copies the closing zero too, so the result is a complete string after each item; the next
      // item's tab overwrites that zero.
      std::memcpy(result + used, item, length + 1);
      used += length;
   };
   for (U32 i = 0; list && i < list->size(); i++)
   {
      TextureEntry* entry = list->getMaterial(i).getEntry();
      if (!entry || !entry->texFileName || !*entry->texFileName)
         continue;
      // The texture's name is tried with each extension in this order and the first file that
      // exists is listed, so a .jpg hides a .png of the same name. A texture with no such file is
      // left out.
      for (const char* extension : kExtensions)
      {
         char path[512];
         std::snprintf(path, sizeof(path), "%s%s", entry->texFileName, extension);
         if (Platform::isPlainFile(path))
         {
            append(gStringTable->intern(path));
            break;
         }
      }
   }
   const char* shapeFolder = gResourceManager ? gResourceManager->folderOf(mShape) : nullptr;
   TSShape* shape = mShapeInstance->shape;
   // These paths are joined from the shape's name table and listed without a look at the disk.
   for (const TSShapeInstance::IflMaterialInstance& ifl : mShapeInstance->iflMaterialInstances)
   {
      char path[512];
      ResourceManager::joinPath(path, sizeof(path), shapeFolder, shape->nameAt(ifl.material->nameIndex));
      append(path);
   }
   return result;
}

//-----------------------------------------------------------------------------
// Animation.

bool k2dShape3D::startAnimation(S32 sequence, F32 startTime, F32 transitionTime, const char* method)
{
   const ShapeSequence& seq = mShapeInstance->shape->sequences[U32(sequence)];
   // A start time of 1.0 becomes 0.9999 on a cyclic sequence and stays 1.0 on any other; a start
   // of -0.5 becomes 0 on both. The caller is told but the animation still plays.
   if ((seq.flags & ShapeSequence::SequenceCyclic) && startTime > 0.9999f)
   {
      Con::print("k2dShape3D::%s() - Cannot set start-time to >1 on cyclic animations!", method);
      startTime = 0.9999f;
   }
   else if (startTime < 0.0f)
   {
      Con::print("k2dShape3D::%s() - Cannot set start-time to <0!", method);
      startTime = 0.0f;
   }
   // Triggers left from the previous sequence are cleared so that they are not reported as
   // belonging to the new one.
   mShapeInstance->setTriggerBits(0xFFFFFFFF, false);
   // A positive transition time blends from the current pose; zero or less switches at once.
   if (transitionTime > 0.0f)
      mShapeInstance->blendThreadToSequence(mAnimationThread, sequence, startTime, transitionTime, true);
   else
      mShapeInstance->setThreadSequence(mAnimationThread, sequence, startTime);
   return true;
}

bool k2dShape3D::playAnimation(const char* name, F32 startTime, F32 transitionTime)
{
   if (!K2D::finiteValues("k2dShape3D::playAnimation()", {startTime, transitionTime}))
      return false;
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::playAnimation() - Cannot play animation without valid shape!");
      return false;
   }
   if (!getAnimationThread())
   {
      Con::print("k2dShape3D::playAnimation() - Cannot play animation; shape has no animations!");
      return false;
   }
   TSShape* shape = mShapeInstance->shape;
   // The lookup takes two steps, from text to an index in the shape's name table and from that to
   // the sequence. A negative result means there is no such sequence, and the one playing goes on
   // undisturbed.
   const S32 sequence = shape->lookupSequence(shape->lookupName(name ? name : ""));
   if (sequence < 0)
   {
      Con::warn("k2dShape3D::playAnimationName() - Attempt to play invalid sequence name '%s'.", name ? name : "");
      return false;
   }
   startAnimation(sequence, startTime, transitionTime, "playAnimation");
   // Stored only after success, so the animation field does not take on a refused name.
   mAnimation = gStringTable->intern(name);
   return true;
}

// Plays by index and leaves mAnimation alone, so that member still names the last sequence started
// by name.
bool k2dShape3D::playAnimationSequence(S32 index, F32 startTime, F32 transitionTime)
{
   if (!K2D::finiteValues("k2dShape3D::playAnimationSequence()", {startTime, transitionTime}))
      return false;
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::playAnimationSequence() - Cannot play animation sequence without valid shape!");
      return false;
   }
   if (!getAnimationThread())
   {
      Con::print("k2dShape3D::playAnimationSequence() - Cannot play animation; shape has no animations!");
      return false;
   }
   const S32 count = S32(mShapeInstance->shape->sequences.size());
   if (index < 0 || index >= count)
   {
      Con::warn("k2dShape3D::playAnimationSequence() - Attempt to play animation sequence %d; object only has %d "
                "animation sequences!",
                index, count);
      return false;
   }
   return startAnimation(index, startTime, transitionTime, "playAnimation");
}

bool k2dShape3D::setTimeScale(F32 timeScale)
{
   if (!K2D::finiteValues("k2dShape3D::setTimeScale()", {timeScale}))
      return false;
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::setTimeScale() - Cannot set time-scale without valid shape!");
      return false;
   }
   if (!getAnimationThread())
   {
      Con::print("k2dShape3D::setTimeScale() - Cannot set time-scale; shape has no animations!");
      return false;
   }
   // The scale is kept on the thread and not in this object, so it is lost when setShape replaces
   // the thread.
   mShapeInstance->setThreadTimeScale(mAnimationThread, timeScale);
   return true;
}

bool k2dShape3D::setTriggerActive(bool status)
{
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::setTriggerActive() - Cannot set trigger status without valid shape!");
      return false;
   }
   mTriggersActive = status;
   // Clearing the bits on every change means that switching triggers on does not report those
   // passed while they were off. The flag itself outlives a change of shape.
   mShapeInstance->setTriggerBits(0xFFFFFFFF, false);
   return true;
}

//-----------------------------------------------------------------------------
// Detail levels.

bool k2dShape3D::setDetailLevel(S32 level, F32 intra)
{
   if (!K2D::finiteValues("k2dShape3D::setDetailLevel()", {intra}))
      return false;
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::setDetailLevel() - Cannot set current detail-level without valid shape!");
      return false;
   }
   const S32 count = mShapeInstance->getDetailLevelCount();
   // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295, which is never
   // below the count. With a count of 3, levels 0 to 2 pass.
   if (U32(level) >= U32(count))
   {
      Con::print("k2dShape3D::setDetailLevel() - Cannot set detail (%d); valid detail levels are 0 to %d!", level,
                 count - 1);
      return false;
   }
   if (!(intra >= 0.0f && intra <= 1.0f))
   {
      Con::print("k2dShape3D::setDetailLevel() - Cannot set intra-detail (%f); must be in the range 0.0 to 1.0!",
                 intra);
      return false;
   }
   mDetailLevel = level;
   mIntraDetailLevel = intra;
   return true;
}

S32 k2dShape3D::getDetailLevelCount() const
{
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::getDetailLevelCount() - Cannot retrieve detail-level count without valid shape!");
      return 0;
   }
   return mShapeInstance->getDetailLevelCount();
}

S32 k2dShape3D::getCurrentDetailLevel() const
{
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::getDetailLevel() - Cannot retrieve detail-level without valid shape!");
      return 0;
   }
   // This is the instance's own level, so a value stored by setDetailLevel shows here only after a
   // draw has applied it.
   return mShapeInstance->getCurrentDetailLevel();
}

F32 k2dShape3D::getCurrentIntraDetailLevel() const
{
   if (!mShapeInstance)
   {
      Con::print("k2dShape3D::getDetailIntraLevel() - Cannot retrieve detail intra-level without valid shape!");
      return 0.0f;
   }
   return mShapeInstance->getCurrentIntraDetailLevel();
}

//-----------------------------------------------------------------------------
// Orientation, spin, offset and scale (stored convention).

bool k2dShape3D::setShapeRotation(const Point3F& radians)
{
   if (!K2D::finiteValues("k2dShape3D::setShapeRotation()", {radians.x, radians.y, radians.z}))
      return false;
   mShapeRotation = radians;
   // The quaternion is what gets spun, drawn and saved; the angles are kept beside it for reading,
   // so both must be set together.
   mShapeQuaternion.fromEuler(radians.x, radians.y, radians.z);
   return true;
}

bool k2dShape3D::setShapeAngularVelocity(const Point3F& radiansPerSecond)
{
   const Point3F& v = radiansPerSecond;
   if (!K2D::finiteValues("k2dShape3D::setShapeAngularVelocity()", {v.x, v.y, v.z}))
      return false;
   mShapeAngularVelocity = radiansPerSecond;
   // An axis counts as spinning above 0.01 radians a second, compared as squares to ignore the
   // sign. A velocity of 0.02 gives 0.0004 and spins, while 0.005 gives 0.000025 and does not,
   // though it is still stored and saved.
   mSpinActive = v.x * v.x > 0.0001f || v.y * v.y > 0.0001f || v.z * v.z > 0.0001f;
   return true;
}

bool k2dShape3D::setShapeOffset(const Point3F& offset)
{
   if (!K2D::finiteValues("k2dShape3D::setShapeOffset()", {offset.x, offset.y, offset.z}))
      return false;
   mShapeOffset = offset;
   return true;
}

bool k2dShape3D::setShapeScale(const Point3F& scale)
{
   if (!K2D::finiteValues("k2dShape3D::setShapeScale()", {scale.x, scale.y, scale.z}))
      return false;
   // Zero is refused as well as negatives. With zero on all axes renderObject would get a depth
   // range of no depth.
   if (!(scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f))
   {
      Con::warn("k2dShape3D::setShapeScale() - Scale components cannot be negative!");
      return false;
   }
   mShapeScale = scale;
   return true;
}

// Recomputes the angles from the quaternion, because spin and loading change only that, and stores
// them in mShapeRotation, which is why the method is not const. The same orientation can have
// several sets of angles, so the result may differ from the set passed to setShapeRotation: 3 pi /
// 2 cannot come back, as atan2 stays within pi of zero.
Point3F k2dShape3D::getShapeRotation()
{
   const QuaternionF& q = mShapeQuaternion;
   F32 s = 2.0f * (q.y * q.w - q.z * q.x);
   // Rounding can push the value slightly past 1 or -1, where asin would return NaN.
   s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
   mShapeRotation.set(-std::atan2(2.0f * (q.z * q.y + q.x * q.w), 1.0f - 2.0f * (q.y * q.y + q.x * q.x)),
                      -std::asin(s),
                      -std::atan2(2.0f * (q.z * q.w + q.y * q.x), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)));
   return mShapeRotation;
}

//-----------------------------------------------------------------------------
// Update and drawing.

void k2dShape3D::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dShape3D_integrateObject);
   // The parent's step may delete this object, so the watch is asked before a member is touched
   // again.
   Watch watch(this);
   Parent::integrateObject(sceneTime, dt, stats);
   if (!watch.alive())
      return;
   // The shape is drawn into an upright screen rectangle, so a 2D rotation given to the object is
   // put back to zero on each step.
   if (getRotation() != 0.0f)
      setRotation(0.0f);
   if (!mShapeInstance)
      return;

   if (getAnimationThread())
   {
      // Time moves first, then the pose is worked out from it, and only then are triggers
      // reported, so a callback sees the pose of this step.
      mShapeInstance->advanceThreadTime(mAnimationThread, dt);
      mShapeInstance->animateCurrentDetail();
      if (mTriggersActive)
         for (U32 state = 1; state <= 32; state++)
         {
            // A callback may delete this object or give it another shape.
            if (!watch.alive() || !mShapeInstance)
               return;
            if (!mShapeInstance->testTrigger(state, true))
               continue;
            char number[16];
            std::snprintf(number, sizeof(number), "%d", S32(state));
            Con::executeArgs(this, 2, "onAnimationTrigger", number);
         }
      // The loop tests the watch before each state, so a deletion in the callback for state 32,
      // the last, is caught only here.
      if (!watch.alive())
         return;
   }

   // Runs for shapes without sequences too. The step is the turn made in dt: at 2 radians a second
   // and a dt of 0.05 it is 0.1 radians. Repeated products slowly lose unit length through
   // rounding, and the quaternion would then distort the drawn matrix, so it is made unit again
   // each time.
   if (mSpinActive)
   {
      QuaternionF step;
      step.fromEuler(dt * mShapeAngularVelocity.x, dt * mShapeAngularVelocity.y, dt * mShapeAngularVelocity.z);
      mShapeQuaternion.multiplyBy(step);
      mShapeQuaternion.makeUnit();
   }
}

void k2dShape3D::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   PROFILE_SCOPE(K2D_k2dShape3D_renderObject);
   const char* device = Con::readVariable("$pref::Video::displayDevice");
   // Without a shape, or on the D3D device, only the parent's drawing is done.
   if (!mShapeInstance || (device && strCompareNoCase(device, "D3D") == 0))
   {
      Parent::renderObject(viewPort, viewIntersection);
      return;
   }

   // Quads queued before are drawn first, under the shape.
   k2dQuadBatch::flushAll(true);
   const RectI savedViewport = qgl::getViewport();
   k2dSceneGraph* graph = getSceneGraph();
   k2dSceneWindow* window = graph ? graph->getRenderWindow() : nullptr;
   bool scissored = false;
   if (window)
   {
      // Two opposite corners of the world bounds are taken to screen pixels, and their difference
      // gives the size of the viewport.
      const RectF& box = getWorldBoundingRect();
      const Point2F low = window->worldToWindowPoint(box.point);
      const Point2F high = window->worldToWindowPoint(box.point + box.extent);
      const Point2I first = window->localToScreen(Point2I(S32(low.x), S32(low.y)));
      const Point2I second = window->localToScreen(Point2I(S32(high.x), S32(high.y)));
      const RectI area(first.x, first.y, second.x - first.x, second.y - first.y);
      // The viewport keeps the full rectangle even where it leaves the view, and only the scissor
      // is cut. If a 200 pixel wide area starts at 700 in a view 800 wide, the shape is still
      // scaled to 200 and its left 100 pixels show. Clipping the viewport instead would squeeze
      // the picture.
      qgl::setViewport(area);
      RectI scissor = area;
      scissor.clipTo(savedViewport);
      U32 windowW = 0, windowH = 0;
      Platform::windowExtent(windowW, windowH);
      glEnable(GL_SCISSOR_TEST);
      // OpenGL counts scissor rows from the bottom of the window. For a window 600 high, an area
      // at y 100 with height 200 starts at 600 - 100 - 200 = 300.
      glScissor(scissor.point.x, S32(windowH) - scissor.point.y - scissor.extent.y, scissor.extent.x,
                scissor.extent.y);
      scissored = true;
   }

   // The shape lies in front of a depth half way through the range.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   glEnable(GL_DEPTH_TEST);
   // GL_ALWAYS replaces the depth that earlier drawing left, and with the colour mask shut the
   // quad changes depth without being seen.
   glDepthFunc(GL_ALWAYS);
   glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
   glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
   glBegin(GL_TRIANGLE_FAN);
   glVertex3f(-1.0f, -1.0f, 0.0f);
   glVertex3f(-1.0f, 1.0f, 0.0f);
   glVertex3f(1.0f, 1.0f, 0.0f);
   glVertex3f(1.0f, -1.0f, 0.0f);
   glEnd();
   // Colour writing must be opened again before the shape is rendered, or it would leave no
   // picture.
   glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

   TSShape* shape = mShapeInstance->shape;
   const Box3F& b = shape->bounds;
   const F32 r = shape->radius;
   // The largest of the three scales widens the depth range so that the scaled shape is not cut in
   // depth. With radius 2 and scale (1, 3, 2), s is 3 and the range runs from -6 to 60.
   F32 s = mShapeScale.x > mShapeScale.y ? mShapeScale.x : mShapeScale.y;
   s = mShapeScale.z > s ? mShapeScale.z : s;
   // The bounds are used without the scale, so a larger shapeScale enlarges the picture inside the
   // rectangle instead of being cancelled out.
   const F32 halfW = (b.max.x - b.min.x) * 0.5f;
   const F32 halfH = (b.max.y - b.min.y) * 0.5f;
   qgl::setProjection(-halfW, halfW, -halfH, halfH, -r * s, 10.0f * r * s, true);

   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   MatrixF rotation;
   mShapeQuaternion.toMatrix(&rotation);
   // OpenGL applies the last call to the vertices first: the shape is moved to its centre, then
   // scaled, then rotated. It therefore turns about its centre shifted by the offset, and the
   // offset is scaled and turned along with it.
   qgl::multiplyMatrix(rotation);
   glScalef(mShapeScale.x, mShapeScale.y, mShapeScale.z);
   const Point2F size = getSize();
   const Point3F& c = shape->center;
   const Point3F& o = mShapeOffset;
   // The offset's x and z are divided by the object's width and height, while y is used as it is.
   // With size (10, 5), an offset of (5, 2, 1) moves the shape by 0.5, 2 and 0.2 before scaling.
   glTranslatef(-(c.x + o.x / size.x), -(c.y + o.y), -(c.z + o.z / size.y));

   glEnable(GL_DEPTH_TEST);
   // Replaces GL_ALWAYS, under which later triangles would cover nearer ones.
   glDepthFunc(GL_LEQUAL);
   mShapeInstance->setDetailLevel(mDetailLevel, mIntraDetailLevel);
   // Only the alpha of the blend colour reaches the shape.
   mShapeInstance->setForcedAlpha(getBlendColour().alpha);
   mShapeInstance->render();

   // The state is put back for the 2D drawing that follows. Each pop acts on the current matrix
   // mode, so the modelview is popped before the switch to the projection, and the modelview mode
   // is selected again at the end.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glDisable(GL_DEPTH_TEST);
   qgl::setViewport(savedViewport);
   if (scissored)
      glDisable(GL_SCISSOR_TEST);
   // The parent draws last, over the shape and in the restored viewport.
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dShape3D::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // An object reached twice in one save is written once; the second call with the same id
   // succeeds without writing.
   if (serialiseId == mShapeSerialiseId)
      return true;
   // The parent's part comes before this one, and loadStream reads them in the same order.
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   mShapeSerialiseId = serialiseId;
   return K2D::writeStreamPart("k2dShape3D", this, stream, mShapeStreamTag, kShape3DVersion, kShape3DVersions,
                               serialiseId, referenceNumber);
}

bool k2dShape3D::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dShape3D", this, stream, mShapeStreamTag, kShape3DVersions, graph, references,
                              copy);
}

// Writes the body in the order readBody1 expects; the chain stops at the first failed write. All
// four quaternion components are scaled by 180 / pi as if they were angles, so a w of 1 is written
// as about 57.29578. The playing sequence and the time scale are not part of this body.
bool k2dShape3D::writeBody1(k2dShape3D* object, Stream& stream, U32, U32)
{
   const QuaternionF& q = object->mShapeQuaternion;
   const F32 rotation[4] = {q.x, q.y, q.z, q.w};
   F32 rotationDegrees[4];
   toDegrees(rotation, object->mReadQuaternion.held, object->mReadQuaternion.degrees,
             object->mReadQuaternion.radians, rotationDegrees);
   const Point3F& v = object->mShapeAngularVelocity;
   const F32 velocity[3] = {v.x, v.y, v.z};
   F32 velocityDegrees[3];
   toDegrees(velocity, object->mReadSpin.held, object->mReadSpin.degrees, object->mReadSpin.radians,
             velocityDegrees);
   const Point3F spin = toStored(Point3F(velocityDegrees[0], velocityDegrees[1], velocityDegrees[2]));
   const Point3F offset = toStored(object->mShapeOffset);
   const Point3F scale = toStored(object->mShapeScale);
   return K2D::writeText(stream, object->mShape) && stream.write(U8(object->mTriggersActive ? 1 : 0)) &&
          stream.write(U32(object->mDetailLevel)) && stream.write(object->mIntraDetailLevel) &&
          stream.write(rotationDegrees[0]) && stream.write(rotationDegrees[1]) && stream.write(rotationDegrees[2]) &&
          stream.write(rotationDegrees[3]) && stream.write(spin.x) && stream.write(spin.y) && stream.write(spin.z) &&
          stream.write(offset.x) && stream.write(offset.y) && stream.write(offset.z) && stream.write(scale.x) &&
          stream.write(scale.y) && stream.write(scale.z);
}

bool k2dShape3D::readBody1(k2dShape3D* object, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   K2D::StreamReader in(stream);
   char shapeFile[256] = "";
   in.text(shapeFile);
   const bool triggers = in.u8() != 0;
   const S32 detailLevel = in.s32();
   const F32 intra = in.f32();
   F32 q[4];
   for (F32& component : q)
      component = in.f32();
   F32 spin[3], offset[3], scale[3];
   for (F32& v : spin)
      v = in.f32();
   for (F32& v : offset)
      v = in.f32();
   for (F32& v : scale)
      v = in.f32();
   // Everything is read before the object is changed, so a stream that ends early leaves this
   // part's members as they were.
   if (!in.ok())
      return false;

   // An empty name keeps the current shape. A shape that does not load is warned about by setShape
   // but does not fail the read.
   if (shapeFile[0])
      object->setShape(shapeFile);
   // Must follow setShape, because without an instance the call prints a message and leaves the
   // flag unchanged.
   object->setTriggerActive(triggers);
   object->mDetailLevel = detailLevel;
   object->mIntraDetailLevel = intra;
   // Undoes the scaling of writeBody1, component by component.
   object->mShapeQuaternion.set(q[0] * kToRadians, q[1] * kToRadians, q[2] * kToRadians, q[3] * kToRadians);
   ReadDegrees& readRotation = object->mReadQuaternion;
   const QuaternionF& now = object->mShapeQuaternion;
   // The radians are taken back from the quaternion itself, since toDegrees later compares them
   // bit for bit with that member.
   const F32 radians[4] = {now.x, now.y, now.z, now.w};
   std::memcpy(readRotation.degrees, q, sizeof(q));
   std::memcpy(readRotation.radians, radians, sizeof(radians));
   readRotation.held = true;
   // A velocity that is not finite is refused, and then no degrees are remembered for it.
   if (object->setShapeAngularVelocity(toStored(Point3F(spin[0], spin[1], spin[2]) * kToRadians)))
   {
      // Kept in the member's order: the part's order swapped back.
      ReadDegrees& readSpin = object->mReadSpin;
      const Point3F& v = object->mShapeAngularVelocity;
      const Point3F degrees = toStored(Point3F(spin[0], spin[1], spin[2]));
      // The fourth slot is filler: the record is shared with the quaternion, and writeBody1
      // compares only three values for the spin.
      const F32 keptDegrees[4] = {degrees.x, degrees.y, degrees.z, 0.0f};
      const F32 keptRadians[4] = {v.x, v.y, v.z, 0.0f};
      std::memcpy(readSpin.degrees, keptDegrees, sizeof(keptDegrees));
      std::memcpy(readSpin.radians, keptRadians, sizeof(keptRadians));
      readSpin.held = true;
   }
   // A refused offset or scale leaves the earlier one in place, and the read still succeeds.
   object->setShapeOffset(toStored(Point3F(offset[0], offset[1], offset[2])));
   object->setShapeScale(toStored(Point3F(scale[0], scale[1], scale[2])));
   return true;
}
