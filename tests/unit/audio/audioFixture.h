// The fixture of the sound tests: the console and object system running,
// a fresh working folder with the resource manager, OpenAL Soft on its
// loopback device (unless a child run chose its own configuration), so that
// sounds advance only by the samples a test renders, and the driver shut
// down again afterwards.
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
         audiotest::useLoopbackDevice(kRate);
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

   // Plays on by ms milliseconds: the mix of that time, rendered.
   std::vector<int16_t> playFor(int ms) { return audiotest::renderLoopback(size_t(kRate) * size_t(ms) / 1000); }

   static const int kRate = 22050;

   std::unique_ptr<testutil::ScopedTempDir> mDir;
   std::unique_ptr<simtest::ScopedResourceManager> mResources;
};
