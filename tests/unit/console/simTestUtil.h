// Helpers shared by the object-system tests: a fixture that runs the object
// system for each test, a stream that collects what is written, and calls of
// script methods by name.
#pragma once

#include "consoleTestUtil.h"

#include "console/simBase.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "core/resManager.h"
#include "core/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simtest
{
   // The console runs (started once per process); the object system is
   // started fresh for every test and stopped after it.
   class SimFixture : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         Sim::startSim();
      }
      void TearDown() override { Sim::stopSim(); }
   };

   // The resource manager for a test that reads and writes files through it
   // (object saves do); destroyed at the end of the scope when it made it.
   class ScopedResourceManager
   {
   public:
      ScopedResourceManager() : mOwned(gResourceManager == nullptr) { ResourceManager::create(); }
      ~ScopedResourceManager()
      {
         if (mOwned)
            ResourceManager::destroy();
      }
      ScopedResourceManager(const ScopedResourceManager&) = delete;
      ScopedResourceManager& operator=(const ScopedResourceManager&) = delete;

   private:
      bool mOwned;
   };

   // A write-only stream into a string.
   class StringStream : public Stream
   {
   public:
      StringStream() { mStatus = StreamOk; }
      bool readBytes(U32, void*) override { return false; }
      bool writeBytes(U32 size, const void* buffer) override
      {
         text.append(static_cast<const char*>(buffer), size);
         return true;
      }
      bool supports(U32 capabilities) const override { return capabilities == StreamWrite; }
      U32 tell() override { return U32(text.size()); }
      bool seek(U32) override { return false; }
      U32 length() override { return U32(text.size()); }

      std::string text;
   };

   // Calls a script method on an object: args are the script arguments.
   inline std::string callMethod(SimObject* object, const char* method,
                                 const std::vector<std::string>& args = {})
   {
      std::vector<const char*> argv{method, ""};
      for (const std::string& a : args)
         argv.push_back(a.c_str());
      return Con::execute(object, S32(argv.size()), argv.data());
   }

   // A registered object of class T (named when name is given), placed in
   // the root group as script-created objects are (so shutdown frees it).
   template <class T>
   T* make(const char* name = nullptr)
   {
      T* object = V_NEW T;
      if (!(name ? object->addToSim(name) : object->addToSim()))
      {
         object->dispose();
         return nullptr;
      }
      if (!object->getGroup())
         Sim::rootGroup()->addObject(object);
      return object;
   }

   inline std::string idOf(const SimObject* object)
   {
      return std::to_string(S32(object->getId()));
   }
}
