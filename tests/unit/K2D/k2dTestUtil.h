// Helpers of the 2D scene tests: a fixture with the object system running,
// registered scene graphs and objects, time events through the game, and
// stream sections built by hand.
#pragma once

#include "../console/simTestUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/iTickable.h"
#include "core/memStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace k2dtest
{
   class SceneFixture : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
      }

      // A registered scene graph in the root group.
      k2dSceneGraph* makeGraph(const char* name = nullptr) { return simtest::make<k2dSceneGraph>(name); }

      // A registered scene graph without its global tile map in the scene,
      // for tests that count what the bins hold.
      k2dSceneGraph* makeBareGraph()
      {
         k2dSceneGraph* graph = makeGraph();
         if (k2dSceneObject* map = graph->firstObject())
            graph->removeFromScene(map);
         return graph;
      }

      // A registered object added to the graph.
      template <class T = k2dSceneObject>
      T* makeObject(k2dSceneGraph* graph, F32 x = 0.0f, F32 y = 0.0f, const char* name = nullptr)
      {
         T* object = simtest::make<T>(name);
         object->setPosition(Point2F(x, y));
         if (graph)
            graph->addToScene(object);
         object->updateSpatialConfig(true);
         return object;
      }
   };

   // The bytes of a stream section built by hand, field by field as the
   // engine's streams write them.
   struct StreamBytes
   {
      std::string data;
      StreamBytes& u32(U32 v)
      {
         data.append(reinterpret_cast<const char*>(&v), 4);
         return *this;
      }
      StreamBytes& s32(S32 v) { return u32(U32(v)); }
      StreamBytes& f32(F32 v)
      {
         data.append(reinterpret_cast<const char*>(&v), 4);
         return *this;
      }
      StreamBytes& u8(U8 v)
      {
         data.push_back(char(v));
         return *this;
      }
      StreamBytes& flag(bool v) { return u8(v ? 1 : 0); }
      StreamBytes& tag(const char* t)
      {
         data.append(t, 4);
         return *this;
      }
      StreamBytes& text(const char* t)
      {
         u8(U8(std::strlen(t)));
         data.append(t);
         return *this;
      }
      StreamBytes& raw(const std::string& more)
      {
         data += more;
         return *this;
      }
   };

   // A read-only memory stream over a copy of the bytes.
   struct StreamReader
   {
      std::vector<U8> copy;
      MemStream stream;
      explicit StreamReader(const std::string& bytes)
         : copy(bytes.begin(), bytes.end()), stream(U32(copy.size()), copy.data(), true, false)
      {
      }
   };

   // A float's bits as 8 hex digits and a space (traces compared to the
   // last bit).
   inline void appendFloatBits(std::string& trace, F32 value)
   {
      U32 bits;
      std::memcpy(&bits, &value, sizeof(bits));
      char text[12];
      std::snprintf(text, sizeof(text), "%08x ", bits);
      trace += text;
   }

   // An object's position, velocity and rotation as float bits, one line.
   inline void appendMotionBits(std::string& trace, const k2dPhysics& p)
   {
      appendFloatBits(trace, p.getPosition().x);
      appendFloatBits(trace, p.getPosition().y);
      appendFloatBits(trace, p.getLinearVelocity().x);
      appendFloatBits(trace, p.getLinearVelocity().y);
      appendFloatBits(trace, p.getRotation());
      trace += '\n';
   }

   // Each object of a list of ids: its motion line (appendMotionBits), or
   // "gone " when it no longer exists. Gives the number gone; counts those
   // standing still in *resting when given.
   inline U32 appendObjectMotions(std::string& trace, const std::string& ids, U32* resting = nullptr)
   {
      U32 gone = 0;
      std::istringstream words(ids);
      std::string id;
      while (words >> id)
      {
         k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::findObject(id.c_str()));
         if (!object)
         {
            trace += "gone ";
            gone++;
            continue;
         }
         const k2dPhysics& p = object->getPhysics();
         if (resting)
            *resting += p.getLinearVelocity().x == 0.0f && p.getLinearVelocity().y == 0.0f;
         appendMotionBits(trace, p);
      }
      return gone;
   }

   // What a step's callbacks appended to a script log variable (entries
   // "X...;", X their kind), taken and the variable cleared.
   inline std::string takeStepLog(const char* variable)
   {
      std::string log = Con::readVariable(variable);
      Con::writeVariable(variable, "");
      return log;
   }

   // The entries of such a log of one kind.
   inline U32 countEntries(const std::string& log, char kind)
   {
      U32 count = 0;
      for (size_t at = 0; at < log.size(); at = log.find(';', at) + 1)
         count += log[at] == kind;
      return count;
   }

   // A 64-bit FNV-1a digest of a trace, for pinning it in a test.
   inline std::uint64_t traceDigest(const std::string& text)
   {
      std::uint64_t hash = 1469598103934665603ull;
      for (unsigned char c : text)
      {
         hash ^= c;
         hash *= 1099511628211ull;
      }
      return hash;
   }
}
