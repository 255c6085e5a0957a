// Builds small animated shapes for the instance tests on top of the test
// shape writer: nodes with rest translations, sequences with translation,
// rotation and visibility keys and triggers, objects with meshes, detail
// levels. The result is written as version-24 bytes and read back through
// the engine's ".qts" create function.
#pragma once

#include "fixtures/shapeFileWriter.h"
#include "unit/ts/shapeTestUtil.h"

#include <string>
#include <utility>
#include <vector>

namespace shapebuild
{
   using namespace shapegen;

   // node -> one (x, y, z) per key
   typedef std::vector<std::pair<int, Floats>> TranslationKeys;
   // node -> one quaternion (4 shorts) per key
   typedef std::vector<std::pair<int, std::vector<int16_t>>> RotationKeys;
   // object -> one visibility per key
   typedef std::vector<std::pair<int, Floats>> VisibilityKeys;
   // (state, position)
   typedef std::vector<std::pair<uint32_t, float>> Triggers;

   struct SequenceKeys
   {
      SequenceKeys(std::string aName, uint32_t aFlags, int32_t aKeys, float aDuration = 1.0f, int32_t aPriority = 0,
                   TranslationKeys t = {}, RotationKeys r = {}, VisibilityKeys v = {}, Triggers tr = {})
         : name(std::move(aName)), flags(aFlags), keys(aKeys), duration(aDuration), priority(aPriority),
           translations(std::move(t)), rotations(std::move(r)), visibility(std::move(v)), triggers(std::move(tr))
      {
      }
      std::string name;
      uint32_t flags;
      int32_t keys;
      float duration;
      int32_t priority;
      TranslationKeys translations;
      RotationKeys rotations;
      VisibilityKeys visibility;
      Triggers triggers;
   };

   class Builder
   {
   public:
      Shape s;

      // parents[i] is node i's parent (-1 for a root); rest[i] its rest
      // translation.
      Builder(const Ints& parents, const std::vector<Floats>& rest)
      {
         s.names = {""};
         for (size_t i = 0; i < parents.size(); i++)
         {
            s.nodes.push_back(name("node" + std::to_string(i)));
            s.nodes.push_back(parents[i]);
            s.defaultRot.insert(s.defaultRot.end(), {0, 0, 0, 32767});
            s.defaultTrans.insert(s.defaultTrans.end(), rest[i].begin(), rest[i].end());
         }
         s.subFirstNode = {0};
         s.subNodeCount = {int32_t(parents.size())};
         s.subFirstObject = {0};
         s.subObjectCount = {0};
         s.subFirstDecal = {0};
         s.subDecalCount = {0};
         s.hasMaterials = true;
         // One material for the meshes; tests with textures replace it.
         Material plain;
         plain.name = "plain";
         s.materials = {plain};
      }

      int32_t name(const std::string& text)
      {
         s.names.push_back(text);
         return int32_t(s.names.size() - 1);
      }

      // An object on a node with one mesh per object detail.
      int object(const std::string& objectName, int node, const std::vector<Mesh>& meshes)
      {
         const int32_t first = int32_t(s.meshes.size());
         s.objects.insert(s.objects.end(), {name(objectName), int32_t(meshes.size()), first, node});
         s.meshes.insert(s.meshes.end(), meshes.begin(), meshes.end());
         s.objectStates.push_back(1.0f);
         s.objectStateFrames.insert(s.objectStateFrames.end(), {0, 0});
         s.subObjectCount[0]++;
         return int(s.objects.size() / 4 - 1);
      }

      void detail(const std::string& detailName, int subShape, int objectDetail, float size)
      {
         s.details.push_back({name(detailName), subShape, objectDetail, size});
      }

      int sequence(const SequenceKeys& k)
      {
         Sequence q;
         q.name = name(k.name);
         q.flags = k.flags;
         q.keys = k.keys;
         q.duration = k.duration;
         q.priority = k.priority;
         q.baseTrans = int32_t(s.trans.size() / 3);
         for (const auto& t : k.translations)
         {
            q.trans.set(t.first);
            s.trans.insert(s.trans.end(), t.second.begin(), t.second.end());
         }
         q.baseRot = int32_t(s.rot.size() / 4);
         for (const auto& r : k.rotations)
         {
            q.rot.set(r.first);
            s.rot.insert(s.rot.end(), r.second.begin(), r.second.end());
         }
         q.baseObjectState = int32_t(s.objectStates.size());
         for (const auto& v : k.visibility)
         {
            q.vis.set(v.first);
            for (float value : v.second)
            {
               s.objectStates.push_back(value);
               s.objectStateFrames.insert(s.objectStateFrames.end(), {0, 0});
            }
         }
         q.firstTrigger = int32_t(s.triggers.size());
         q.triggerCount = int32_t(k.triggers.size());
         s.triggers.insert(s.triggers.end(), k.triggers.begin(), k.triggers.end());
         s.sequences.push_back(q);
         return int(s.sequences.size() - 1);
      }

      shapetest::ShapePtr build() const { return shapetest::readShape(writeBuffered(s, 24)); }
      std::string bytes() const { return writeBuffered(s, 24); }
   };

   // A square of side `side` in the x-z plane (facing -y, the direction the
   // views look along), centred on the origin, with one material.
   inline Mesh square(float side, uint32_t material)
   {
      const float h = side * 0.5f;
      Mesh m;
      m.verts = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
      m.tverts = {0, 0, 1, 0, 1, 1, 0, 1};
      m.normals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
      m.prims = {{0, 6, material}};
      m.indices = {0, 2, 1, 0, 3, 2};
      m.vertsPerFrame = 4;
      return m;
   }

   // A cube of side 2 (bounds -1..1), one material "red"; sequence "pulse"
   // (cyclic, path motion, 1 s) sets trigger states 1 and 2 together at
   // 0.5 and clears them at 0.9; "still" is a second sequence.
   inline Builder pulsingCube()
   {
      Builder b({-1}, {{0, 0, 0}});
      Mesh m;
      const float axes[6][3][3] = {
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
         {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      };
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int f = 0; f < 6; f++)
      {
         for (const auto& c : corners)
         {
            for (int k = 0; k < 3; k++)
               m.verts.push_back(axes[f][0][k] + c[0] * axes[f][1][k] + c[1] * axes[f][2][k]);
            m.tverts.insert(m.tverts.end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            for (int k = 0; k < 3; k++)
               m.normals.push_back(axes[f][0][k]);
         }
         const int base = f * 4;
         m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
      }
      m.prims = {{0, 36, 0}};
      m.vertsPerFrame = 24;
      b.object("cube", 0, {m});
      b.detail("detail64", 0, 0, 64);
      b.detail("detail8", 0, 0, 8);
      b.sequence({"pulse", 0x10 | 0x20, 2, 1.0f, 0, {}, {}, {}, {{0x80000003u, 0.5f}, {0x00000003u, 0.9f}}});
      b.sequence({"still", 0x10, 2, 1.0f});
      Material red;
      red.name = "red";
      b.s.materials = {red};
      b.s.radius = 1.8f;
      return b;
   }
}
