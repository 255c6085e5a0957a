/*
 * Takes a snapshot of process-wide state when a test starts and compares against it when the test
 * ends, writing back only what differs. The helpers read and restore the environment and the
 * console's globals, and the listener keeps the snapshots in its members between its two calls.
 * After restoring, it goes through a table of engine parts that should not be running, reports
 * each one that is as a failure of the test just finished, and shuts it down.
 */
#include "testIsolation.h"

#include "K2D/k2dSceneTicker.h"
#include "audio/audio.h"
#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxFileio.h"
#include "platformLinux/linuxSdl.h"
#include "qgl/textureManager.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testutil
{
   namespace
   {
      // An empty text means that getcwd failed, for example because the folder was deleted or its
      // path does not fit the buffer.
      std::string currentFolder()
      {
         char buffer[4096];
         return getcwd(buffer, sizeof(buffer)) ? buffer : "";
      }

      // Each entry is split at its first =, so A=b=c gives the name A and the value b=c. The texts
      // are copied because later setenv and unsetenv calls may change what environ points to.
      std::map<std::string, std::string> environment()
      {
         std::map<std::string, std::string> out;
         for (char** e = environ; *e; e++)
         {
            const char* equals = std::strchr(*e, '=');
            if (equals)
               out[std::string(*e, size_t(equals - *e))] = equals + 1;
         }
         return out;
      }

      // The keys are compared by address and not by text, which works only because equal names
      // share one interned pointer.
      std::map<const char*, std::string> globals()
      {
         std::map<const char*, std::string> out;
         gEvalState.globalVars.forEach([&](VariableEntry* e) { out[e->name] = e->getStringValue(); });
         return out;
      }

      void restoreEnvironment(const std::map<std::string, std::string>& saved)
      {
         // environment() returns a copy, so removing variables does not disturb the walk.
         for (const auto& [name, value] : environment())
            if (!saved.count(name))
               unsetenv(name.c_str());
         for (const auto& [name, value] : saved)
         {
            const char* now = std::getenv(name.c_str());
            if (!now || value != now)
               setenv(name.c_str(), value.c_str(), 1);
         }
      }

      void restoreGlobals(const std::map<const char*, std::string>& saved)
      {
         VariableTable& table = gEvalState.globalVars;
         // New variables are collected first and removed after the walk, so the table does not
         // change while forEach is going through it.
         std::vector<VariableEntry*> made;
         std::map<const char*, bool> present;
         table.forEach([&](VariableEntry* e) {
            auto old = saved.find(e->name);
            if (old == saved.end())
            {
               // A variable bound during the test stays: its C storage
               // outlives it and is the engine's to keep.
               if (e->kind < 0)
                  made.push_back(e);
               return;
            }
            // Unchanged variables are marked too. The last loop then creates again only those that
            // the test deleted.
            present[e->name] = true;
            if (old->second != e->getStringValue())
               e->setStringValue(old->second.c_str());
         });
         for (VariableEntry* e : made)
            table.remove(e);
         for (const auto& [name, text] : saved)
            if (!present.count(name))
               table.setText(name, text.c_str());
      }
   }

   void TestIsolation::OnTestStart(const ::testing::TestInfo&)
   {
      // This runs before the fixture's SetUp, so whatever SetUp changes counts as the test's own
      // doing.
      mCwd = currentFolder();
      mEnvironment = environment();
      mGlobals = globals();
      mFastPaths = CodeBlock::smFastPaths;
      // Each test is a run of its own, in a folder of its own.
      LinuxFiles::forgetWorkingDirectory();
   }

   void TestIsolation::OnTestEnd(const ::testing::TestInfo&)
   {
      if (currentFolder() != mCwd && chdir(mCwd.c_str()) != 0)
         ADD_FAILURE() << "the working folder " << mCwd << " is gone";
      restoreEnvironment(mEnvironment);
      restoreGlobals(mGlobals);
      CodeBlock::smFastPaths = mFastPaths;

      // What a test left running fails that test, and is then shut down so
      // that the tests after it start clean and only the culprit fails.
      struct Left
      {
         bool left;
         const char* what;
         void (*shutDown)();
      };
      // Every condition is evaluated while the array is built, before anything is shut down. A
      // window left open is therefore reported along with the video under it, even though closing
      // the first may end both.
      const Left checks[] = {
         {gCanvas != nullptr, "the canvas", [] {
             gCanvas->dispose();
             gCanvas = nullptr;
          }},
         {TextureManager::isCreated(), "the texture manager", [] {
             TextureManager::preDestroy();
             TextureManager::destroy();
          }},
         {gPlatformState.window != nullptr, "the game window", [] { Platform::stopVideo(); }},
         {LinuxSDL::wasInit(SDL_INIT_VIDEO), "the window system's video", [] {
             Platform::stopVideo();
             // SDL counts the starts of a subsystem and each quit takes back one, so it is
             // repeated until video is off, with a limit of 16 tries.
             for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_VIDEO); i++)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
          }},
         {alxIsDriverRunning(), "the sound driver", [] { alxShutdownDriver(); }},
         {Sim::isStarted(), "the object system", [] { Sim::stopSim(); }},
         {!k2dSceneTicker::instance().getSceneGraphs().empty(), "2D scenes in the scene ticker", [] {
             SimSet& graphs = k2dSceneTicker::instance().getSceneGraphs();
             // Detaching shortens the set, so the loop takes the first member until none is left
             // instead of stepping through it.
             while (!graphs.empty())
                graphs.detachObject(graphs.first());
          }},
         {gResourceManager != nullptr, "the resource manager", [] { ResourceManager::destroy(); }},
      };
      for (const Left& check : checks)
         if (check.left)
         {
            ADD_FAILURE() << "The test left " << check.what << " running: later tests would find it.";
            check.shutDown();
         }
   }
}
