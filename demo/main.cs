// The demo game's entry script.
//
// The demo tells what the engine is, opens a window on a 2D scene of
// coloured blocks that move, collide and bounce inside a walled arena, lets
// the arrow keys move the camera, turns a click on the green button into a
// camera shake and a new block, and plays a chime through OpenAL. Without a
// screen (SDL's offscreen driver) it plays itself for a few seconds and
// quits.

enableWinConsole(true);

echo("--------------------------------------------------------------");
echo(getVersionString() @ " (" @ getBuildString() @ " build, version " @ getVersionNumber() @ ")");
echo("A script-driven 2D game engine runtime. This is the demo game.");
echo("Started as: " @ $Game::argv0 @ " with " @ ($Game::argc - 1) @ " argument(s)");
echo("--------------------------------------------------------------");

$Demo::headless = isVideoHeadless();
// Seconds of play before a run without a screen ends by itself.
$Demo::headlessSeconds = 4;

//-----------------------------------------------------------------------------
// A small object with script methods: beats on the game clock.

new ScriptObject(Clock)
{
   class = DemoClock;
   beats = 0;
};

function DemoClock::beat(%this)
{
   %this.beats++;
   echo("  beat " @ %this.beats @ " at sim time " @ getSimTime() @ " ms");
   if (%this.beats < 6)
      %this.schedule(250, "beat");
}

function finishDemo()
{
   setRandomSeed(2006);
   %roll = "";
   for (%i = 0; %i < 6; %i++)
      %roll = %roll @ getRandom(1, 6) @ " ";
   echo("Dice from seed 2006: " @ %roll);
   echo("Blocks in the scene: " @ DemoBlocks.getCount() @ "; collisions seen: " @ $Demo::collisions @
        "; wall bounces seen: " @ $Demo::bounces);
   echo("Camera at " @ DemoWindow.getCurrentCameraPosition());
   echo("Demo finished after " @ getSimTime() @ " ms of game time.");
   quit();
}

function onExit()
{
   OpenALShutdownDriver();
   echo("Shutting down. Bye.");
}

//-----------------------------------------------------------------------------
// Sound: a chime generated at build time (media/chime.wav), played through
// OpenAL when a sound device answers.

datablock AudioDescription(DemoChimeDescription)
{
   volume = 0.8;
   isLooping = false;
   is3D = false;
   type = 0;
};

datablock AudioProfile(DemoChime)
{
   filename = "media/chime.wav";
   description = DemoChimeDescription;
   preload = true;
};

if (OpenALInitDriver())
{
   if (alxPlay(DemoChime))
      echo("Playing a chime of " @ alxGetWaveLen("media/chime.wav") @ " ms through OpenAL.");
}
else
   echo("No sound device answered: the demo stays silent.");

//-----------------------------------------------------------------------------
// The scene: an arena 200 x 150 world units with walls that bounce, and
// blocks thrown across it.

new k2dSceneGraph(DemoScene);
new SimSet(DemoBlocks);
$Demo::arenaMin = "-100 -75";
$Demo::arenaMax = "100 75";
$Demo::collisions = 0;
$Demo::bounces = 0;
$Demo::blockCount = 0;

// Every GUI profile starts from the default one, which names the font.
new GuiControlProfile(GuiDefaultProfile)
{
   fontType = "Arial";
   fontSize = 14;
};

// Block colours: red, amber, blue, violet, cyan, white.
$Demo::colour[0] = "230 70 60";
$Demo::colour[1] = "240 180 40";
$Demo::colour[2] = "70 130 240";
$Demo::colour[3] = "170 90 220";
$Demo::colour[4] = "60 210 210";
$Demo::colour[5] = "235 235 235";
for (%i = 0; %i < 6; %i++)
{
   new GuiControlProfile("DemoBlockProfile" @ %i)
   {
      opaque = true;
      fillColor = $Demo::colour[%i];
      border = 1;
      borderColor = "20 20 20";
   };
}

function addBlock(%position, %velocity, %size)
{
   %index = $Demo::blockCount;
   $Demo::blockCount++;
   %block = new k2dSceneObject()
   {
      class = DemoBlock;
      Position = %position;
      Size = %size SPC %size;
      LinearVelocity = %velocity;
      CollisionActiveSend = true;
      CollisionActiveReceive = true;
      CollisionPhysicsSend = true;
      CollisionPhysicsReceive = true;
      CollisionResponseMode = "BOUNCE";
      CollisionCallback = true;
      Restitution = 1;
      Friction = 0;
      WorldLimitMode = "BOUNCE";
      WorldLimitMin = $Demo::arenaMin;
      WorldLimitMax = $Demo::arenaMax;
      WorldLimitCallback = true;
   };
   %block.scenegraph = DemoScene;
   DemoBlocks.add(%block);
   // Until sprites are drawn, each block shows as a coloured control that
   // the scene keeps over it.
   if (isObject(DemoWindow))
   {
      %face = new GuiControl()
      {
         Profile = "DemoBlockProfile" @ (%index % 6);
         Position = "0 0";
         Extent = "1 1";
      };
      DemoWindow.add(%face);
      %block.face = %face;
   }
   return %block;
}

function DemoBlock::onCollision(%this, %other, %time, %normal, %contacts, %points)
{
   $Demo::collisions++;
}

function DemoBlock::onWorldLimit(%this, %mode, %side)
{
   $Demo::bounces++;
}

// Each scene update moves the camera by the held arrow keys and puts the
// blocks' faces over the blocks.
function DemoScene::onUpdateScene(%this)
{
   if (!isObject(DemoWindow))
      return;
   // The camera pans 80 world units a second of game time.
   %now = getSimTime();
   %seconds = 0;
   if ($Demo::lastUpdate !$= "")
      %seconds = (%now - $Demo::lastUpdate) / 1000;
   $Demo::lastUpdate = %now;
   %dx = $Demo::keyRight - $Demo::keyLeft;
   %dy = $Demo::keyDown - $Demo::keyUp;
   if (%dx != 0 || %dy != 0)
   {
      %pos = DemoWindow.getCurrentCameraPosition();
      DemoWindow.setCurrentCameraPosition(getWord(%pos, 0) + %dx * 80 * %seconds,
                                          getWord(%pos, 1) + %dy * 80 * %seconds);
   }
   %corner = DemoWindow.getWindowPoint($Demo::arenaMin);
   %far = DemoWindow.getWindowPoint($Demo::arenaMax);
   %x = mFloor(getWord(%corner, 0));
   %y = mFloor(getWord(%corner, 1));
   DemoArena.resize(%x, %y, mFloor(getWord(%far, 0)) - %x, mFloor(getWord(%far, 1)) - %y);
   %count = DemoBlocks.getCount();
   for (%i = 0; %i < %count; %i++)
   {
      %block = DemoBlocks.getObject(%i);
      if (!isObject(%block.face))
         continue;
      %size = getWord(%block.Size, 0);
      %half = %size / 2;
      %corner = DemoWindow.getWindowPoint(getWord(%block.Position, 0) - %half, getWord(%block.Position, 1) - %half);
      %far = DemoWindow.getWindowPoint(getWord(%block.Position, 0) + %half, getWord(%block.Position, 1) + %half);
      %x = mFloor(getWord(%corner, 0));
      %y = mFloor(getWord(%corner, 1));
      %block.face.resize(%x, %y, mFloor(getWord(%far, 0)) - %x, mFloor(getWord(%far, 1)) - %y);
   }
}

//-----------------------------------------------------------------------------
// The canvas asks for this after the window changes.
function resetCanvas()
{
   if (isObject(Canvas))
      Canvas.repaint();
}

// The window: the scene fills it; the green button at the top left shakes
// the camera and throws in a new block.

$pref::Video::allowOpenGL = true;
$pref::Video::windowedRes = "800 600 32";

new GuiControlProfile(DemoBackdropProfile)
{
   opaque = true;
   fillColor = "16 20 36";
};
new GuiControlProfile(DemoSceneProfile)
{
   modal = true;
};
new GuiControlProfile(DemoButtonProfile)
{
   opaque = true;
   fillColor = "60 170 90";
   border = 1;
   borderColor = "230 255 230";
};
new GuiControlProfile(DemoButtonPressedProfile)
{
   opaque = true;
   fillColor = "250 220 90";
   border = 1;
   borderColor = "255 255 255";
};
new GuiControlProfile(DemoArenaProfile)
{
   opaque = true;
   fillColor = "36 44 70";
};

if (createCanvas("Velmira demo"))
{
   new GuiControl(DemoScreen)
   {
      Profile = DemoBackdropProfile;
      Position = "0 0";
      Extent = "800 600";
      HorizSizing = "width";
      VertSizing = "height";

      new k2dSceneWindow(DemoWindow)
      {
         Profile = DemoSceneProfile;
         Position = "0 0";
         Extent = "800 600";
         HorizSizing = "width";
         VertSizing = "height";
      };
      new GuiControl(DemoButton)
      {
         Profile = DemoButtonProfile;
         Position = "16 16";
         Extent = "96 40";
         // The face draws; a scene window without a scene over it takes the
         // click.
         new k2dSceneWindow(DemoButtonCatcher)
         {
            Profile = DemoSceneProfile;
            Position = "0 0";
            Extent = "96 40";
         };
      };
   };
   // The arena's floor lies under the blocks.
   DemoWindow.add(new GuiControl(DemoArena) { Profile = DemoArenaProfile; Position = "0 0"; Extent = "1 1"; });
   Canvas.setContent(DemoScreen);
   DemoWindow.setSceneGraph(DemoScene);
   DemoWindow.setCurrentCameraPosition(0, 0, 240, 180);
   DemoWindow.setCameraInterpolationMode("SIGMOID");
   echo("A window shows the scene: the arrow keys move the camera; a click drops a block; the green button shakes.");
}
else
   echo("No window could be opened: the scene runs without one.");

function DemoWindow::onMouseDown(%this, %modifier, %worldPosition, %clicks)
{
   addBlock(%worldPosition, getRandom(-60, 60) SPC getRandom(-60, 60), getRandom(8, 16));
}

function DemoButtonCatcher::onMouseDown(%this, %modifier, %worldPosition, %clicks)
{
   pressDemoButton();
}

function pressDemoButton()
{
   $Demo::presses++;
   echo("  button pressed: the camera shakes and a new block drops in");
   DemoButton.setProfile(DemoButtonPressedProfile);
   DemoButton.schedule(300, "setProfile", DemoButtonProfile);
   DemoWindow.startCameraShake(24, 0.8);
   addBlock("0 -60", getRandom(-80, 80) SPC 40, 14);
}

// The arrow keys pan the camera while held.
new ActionMap(DemoKeys);
DemoKeys.bind(keyboard, "left", demoKeyLeft);
DemoKeys.bind(keyboard, "right", demoKeyRight);
DemoKeys.bind(keyboard, "up", demoKeyUp);
DemoKeys.bind(keyboard, "down", demoKeyDown);
DemoKeys.push();
function demoKeyLeft(%down) { $Demo::keyLeft = %down ? 1 : 0; }
function demoKeyRight(%down) { $Demo::keyRight = %down ? 1 : 0; }
function demoKeyUp(%down) { $Demo::keyUp = %down ? 1 : 0; }
function demoKeyDown(%down) { $Demo::keyDown = %down ? 1 : 0; }

// The opening blocks.
setRandomSeed(77);
addBlock("-60 -30", "55 35", 16);
addBlock("50 -20", "-40 50", 14);
addBlock("0 40", "30 -60", 12);
addBlock("-30 50", "-45 -25", 10);
addBlock("70 45", "-50 -40", 18);
addBlock("-80 0", "65 10", 12);

echo("Scheduling six beats, 250 ms of game time apart:");
Clock.schedule(250, "beat");

// Without a screen the demo plays itself: the camera pans right and back,
// the button is pressed once, then the demo ends.
if ($Demo::headless || !isObject(DemoWindow))
{
   echo("No screen shows the window: the demo plays itself for " @ $Demo::headlessSeconds @ " seconds.");
   if (isObject(DemoWindow))
   {
      schedule(1200, 0, demoKeyRight, 1);
      schedule(1700, 0, demoKeyRight, 0);
      schedule(2000, 0, pressDemoButton);
      schedule(2500, 0, demoKeyDown, 1);
      schedule(2800, 0, demoKeyDown, 0);
   }
   schedule($Demo::headlessSeconds * 1000, 0, finishDemo);
}
