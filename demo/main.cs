// The demo game's entry script.
//
// The demo tells what the engine is and shows what already runs (the script
// language, objects, scheduled calls on the game clock, time scaling,
// random numbers, sound through OpenAL), then quits.

enableWinConsole(true);

echo("--------------------------------------------------------------");
echo(getVersionString() @ " (" @ getBuildString() @ " build, version " @ getVersionNumber() @ ")");
echo("A script-driven 2D game engine runtime. This is the demo game.");
echo("Started as: " @ $Game::argv0 @ " with " @ ($Game::argc - 1) @ " argument(s)");
echo("--------------------------------------------------------------");

// A small object with script methods.
new ScriptObject(Clock)
{
   class = DemoClock;
   beats = 0;
};

function DemoClock::beat(%this)
{
   %this.beats++;
   echo("  beat " @ %this.beats @ " at sim time " @ getSimTime() @ " ms (frame clock scaled by $timeScale = " @ $timeScale @ ")");
   if (%this.beats == 3)
   {
      echo("  ... the game clock now runs at double speed");
      $timeScale = 2.0;
   }
   if (%this.beats < 6)
      %this.schedule(250, "beat");
   else
      schedule(100, 0, "finishDemo");
}

function finishDemo()
{
   setRandomSeed(2006);
   %roll = "";
   for (%i = 0; %i < 6; %i++)
      %roll = %roll @ getRandom(1, 6) @ " ";
   echo("Dice from seed 2006: " @ %roll);
   echo("Demo finished after " @ getSimTime() @ " ms of game time.");
   quit();
}

function onExit()
{
   OpenALShutdownDriver();
   echo("Shutting down. Bye.");
}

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

echo("Scheduling six beats, 250 ms of game time apart:");
Clock.schedule(250, "beat");
