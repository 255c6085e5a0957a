/*
 * Starts and stops one video through its texture object and paints either the current frame or a
 * plain background. Waking starts the named file unless a video is already loaded. Drawing doubles
 * as the end-of-play check: the done flag that scripts poll is raised there or by a stop, and each
 * start clears it again.
 */
#include "gui/controls/guiTheoraCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

IMPLEMENT_CONOBJECT(GuiTheoraCtrl);

GuiTheoraCtrl::GuiTheoraCtrl()
   : mFileName(gStringTable->intern("")), mDone(false), mStopOnSleep(false), mBackgroundColor(0, 0, 0, 255)
{
}

void GuiTheoraCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Playback");
   declareField("theoraFile", TypeFilename, Offset(mFileName, GuiTheoraCtrl));
   declareField("done", TypeBool, Offset(mDone, GuiTheoraCtrl));
   declareField("stopOnSleep", TypeBool, Offset(mStopOnSleep, GuiTheoraCtrl));
   declareField("backgroundColor", TypeColorI, Offset(mBackgroundColor, GuiTheoraCtrl));
   endFieldGroup("Playback");
}

void GuiTheoraCtrl::play(const char* fileName)
{
   // Cleared even for a null or empty name, which otherwise leaves the video as it was.
   mDone = false;
   if (fileName && *fileName)
      mVideo.setFile(fileName, true);
}

void GuiTheoraCtrl::stop()
{
   mVideo.killThread();
   mDone = true;
}

bool GuiTheoraCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // With stopOnSleep off, onSleep leaves mVideo alone, so one that is still ready is not opened
   // again.
   if (!mVideo.isReady())
      play(mFileName);
   return true;
}

void GuiTheoraCtrl::onSleep()
{
   Parent::onSleep();
   if (mStopOnSleep)
      stop();
}

void GuiTheoraCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Ends the decoder before the edited name is opened; play then clears the done that stop has
   // set.
   stop();
   play(mFileName);
}

void GuiTheoraCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, mExtent);
   if (mVideo.isReady() && mVideo.isPlaying() && mVideo.getTexture())
   {
      mVideo.refreshTexture();
      qgl::resetModulationColor();
      qgl::drawBitmapStretched(*mVideo.getTexture(), bounds);
   }
   else
   {
      // A video that is not ready leaves done alone, so no end is reported before one was loaded.
      if (mVideo.isReady())
         mDone = true;
      qgl::fillRect(bounds, mBackgroundColor);
   }
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiTheoraCtrl, setFile, void, 3, 3, "(string filename) Set an Ogg Theora file to play.")
{
   ScriptNumbers numbers("GuiTheoraCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->play(argv[2]);
}

ConsoleMethod(GuiTheoraCtrl, stop, void, 2, 2, "() Stop playback.")
{
   object->stop();
}

ConsoleMethod(GuiTheoraCtrl, getCurrentTime, F32, 2, 2, "() Return the time elapsed in playback, in seconds.")
{
   // Without a loaded video no playback clock has started: no time has
   // elapsed in playback.
   TheoraTexture& video = object->getVideo();
   return video.isReady() ? F32(video.playbackTime()) : 0.0f;
}
