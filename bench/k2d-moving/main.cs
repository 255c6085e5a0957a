// The engine's side of the sprite benchmark (bench/love-moving is LÖVE's):
// $spriteCount sprites of 16 x 16 units from one image map at seeded random
// places in 800 x 600 units. With $spritesMoving each has a seeded random
// velocity of -100..100 units/s on both axes and BOUNCE world limits at the
// edges; otherwise they stand. One scene window, SpriteBenchWindow, shows
// exactly 800 x 600 units. The benchmark program runs the frames (a scene
// step of 1/60 s, the window drawn, the buffers swapped).
if ($spriteCount $= "")
   $spriteCount = 10000;
$pref::K2D::warnSceneOccupancy = false;

new GuiControlProfile(SpriteBenchProfile) { modal = true; };
datablock k2dImageMapDatablock(SpriteBenchMap) { imageName = "game/sprite"; imageMode = FULL; };

function buildSpriteScene(%moving)
{
   %scene = new k2dSceneGraph(SpriteBenchScene);
   setRandomSeed(1);
   for (%i = 0; %i < $spriteCount; %i++)
   {
      %sprite = new k2dStaticSprite() { scenegraph = %scene; imageMap = SpriteBenchMap; Size = "16 16";
         Position = (getRandom(0, 784) + 8) SPC (getRandom(0, 584) + 8); };
      if (%moving)
      {
         %sprite.setLinearVelocity(getRandom(-100, 100), getRandom(-100, 100));
         %sprite.setWorldLimit(BOUNCE, "0 0 800 600");
      }
   }
   new k2dSceneWindow(SpriteBenchWindow) { profile = SpriteBenchProfile; position = "0 0"; extent = "800 600"; };
   SpriteBenchWindow.setSceneGraph(%scene);
   SpriteBenchWindow.setCurrentCameraPosition(400, 300, 800, 600);
}

// A scene named %name of %standing sprites standing and %moving more moving
// (as above), without a window: the benchmark times its step alone.
function buildMixedSpriteScene(%name, %standing, %moving)
{
   %scene = new k2dSceneGraph(%name);
   setRandomSeed(2);
   for (%i = 0; %i < %standing + %moving; %i++)
   {
      %sprite = new k2dStaticSprite() { scenegraph = %scene; imageMap = SpriteBenchMap; Size = "16 16";
         Position = (getRandom(0, 784) + 8) SPC (getRandom(0, 584) + 8); };
      if (%i % (%standing / %moving + 1) == 0)
      {
         %sprite.setLinearVelocity(getRandom(-100, 100), getRandom(-100, 100));
         %sprite.setWorldLimit(BOUNCE, "0 0 800 600");
      }
   }
   return %scene;
}

buildSpriteScene($spritesMoving);
