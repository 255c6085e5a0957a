// The fixture of the sound tests: the console and object system running,
// a fresh working folder with the resource manager, OpenAL Soft with the
// null backend (unless a child run chose its own configuration), and the
// driver shut down again afterwards.
#pragma once

#include "../console/simTestUtil.h"
#include "../core/resourceFixture.h"
#include "audioTestUtil.h"

#include "audio/audio.h"
#include "audio/openAL.h"
#include "testUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

class AudioFixture : public ::testing::Test
{
protected:
   void SetUp() override
   {
      if (audiotest::childScenario().empty())
         ::setenv("ALSOFT_DRIVERS", "null", 0);
      contest::ensureConsole();
      Sim::startSim();
      mDir = std::make_unique<testutil::ScopedTempDir>();
      mResources = std::make_unique<simtest::ScopedResourceManager>();
   }

   void TearDown() override
   {
      alxShutdownDriver();
      setOpenALLibraryName(nullptr);
      setOpenALSymbolLookup(nullptr);
      Sim::stopSim();
      mResources.reset();
      mDir.reset();
   }

   // Starts the driver the way scripts do.
   bool startDriver() { return contest::call({"OpenALInitDriver"}) == "1"; }

   std::unique_ptr<testutil::ScopedTempDir> mDir;
   std::unique_ptr<simtest::ScopedResourceManager> mResources;
};
