// The demo game's entry script.
//
// The demo tells what the engine is, opens a window on a 2D scene of
// block sprites (cut from a generated sprite sheet) that move, collide and
// bounce inside a walled arena, lets the arrow keys move the camera, drops a
// block where the scene is clicked, turns a click on the green button into a
// camera shake and a new block, and plays a chime through OpenAL. The
// "Options" button opens a dialog read from ui/options.gui: a drop-down of
// block sizes, a list of thousands of rows, and a Close button that deletes
// the dialog. The "Chat" button opens a chat window read from ui/chat.gui: a
// help page in the markup language whose links act in the game, and a chat
// log fed by a message vector with the game's news and the lines the player
// types. Without a screen (SDL's offscreen driver) it plays itself for a few
// seconds and quits.
//
// The "Inspect" button opens an object inspector on the Shake button: its
// fields by group, each with its editor (text, drop-downs, check boxes),
// and dynamic fields to add, rename and delete.
//
// Behind the arena a scroller drifts a repeating night sky; in its middle an
// animated beacon pulses, and every dropped block lands with a short burst
// animation that deletes itself when it ends.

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
   if (isObject(DemoBlocksImageMap))
      echo("Blocks are " @ DemoBlocks.getObject(0).getClassName() @ "s showing frames of the " @
           DemoBlocksImageMap.getImageMapMode() @ " image map " @ DemoBlocksImageMap.getSrcBitmapName() @
           " (" @ DemoBlocksImageMap.getFrameCount() @ " frames)");
   echo("The patrol reached " @ $Demo::patrolNodes @ " nodes of its " @ DemoPatrolPath.getPathType() @
        " path (" @ $Demo::patrolLaps @ " laps); the zone saw " @ $Demo::zoneEntries @ " entries and " @
        $Demo::zoneLeaves @ " leaves; its sign reads \"" @ DemoZoneText.getText() @ "\".");
   if (isObject(DemoButton))
      echo("The button is a " @ DemoButton.getClassName() @ ", pressed " @ $Demo::presses @ " time(s).");
   echo("The options dialog was opened " @ $Demo::optionsOpened @ " time(s) and closed " @ $Demo::optionsClosed @
        " time(s) by its own Close button; new blocks are " @ $Demo::blockSize @ " units.");
   if (isObject(DemoBeacon))
      echo("The beacon is a " @ DemoBeacon.getClassName() @ " playing " @ DemoBeacon.getAnimationName() @
           "; frame changes seen: " @ $Demo::beaconFrames);
   echo("Drop bursts played: " @ $Demo::bursts @ "; removed themselves: " @ $Demo::burstsGone);
   if (isObject(DemoSparks))
      echo("Sparks from " @ DemoSparks.effectFile @ ": emitter " @
           DemoSparks.getEmitterObject(0).getEmitterName() @ " (" @ DemoSparks.getEffectLifeMode() @ ")");
   if (isObject(DemoSky))
      echo("The sky is a " @ DemoSky.getClassName() @ " repeating " @ DemoSky.getImageMap() @ " " @
           DemoSky.getRepeatX() @ " x " @ DemoSky.getRepeatY() @ " times, drifted to " @
           DemoSky.getScrollPositionX() SPC DemoSky.getScrollPositionY());
   if (isObject($Demo::tiles))
      echo("The top edge is a " @ $Demo::tiles.getClassName() @ " of " @ $Demo::tiles.getTileCount() @
           " tiles: " @ $Demo::tiles.getTileType(0, 0) @ ", " @ $Demo::tiles.getTileType(2, 0) @ ", " @
           $Demo::tiles.getTileType(10, 0));
   echo("The chat window was opened " @ $Demo::chatOpened @ " time(s); its log holds " @ DemoChatLines.getNumLines() @
        " line(s), the last: " @ DemoChatLines.getLineText(DemoChatLines.getNumLines() - 1));
   if (isObject(DemoInspector))
      echo("The inspector shows " @ DemoInspector.getCount() @ " groups of the object " @
           DemoInspector.getInspectObject().getName() @ ", the last " @
           DemoInspector.getObject(DemoInspector.getCount() - 1).caption @ ".");
   if (isObject(DemoWindow))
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

// The volume every sound plays at: the options dialog's slider shows and
// sets it, so it is set before that dialog is first read.
$pref::Demo::volume = 1;

if (OpenALInitDriver())
{
   alxListenerf(AL_GAIN_LINEAR, $pref::Demo::volume);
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
// Modal: the menu bar's pop-up sits on a full-screen layer of the default
// profile, and only modal controls take the mouse.
new GuiControlProfile(GuiDefaultProfile)
{
   fontType = "Arial";
   fontSize = 14;
   modal = true;
};

function addBlock(%position, %velocity, %size)
{
   %index = $Demo::blockCount;
   $Demo::blockCount++;
   %block = new k2dStaticSprite()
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
   // The faces take turns through the six block frames.
   if (isObject(DemoBlocksImageMap))
      %block.setImageMap(DemoBlocksImageMap, %index % 6);
   DemoBlocks.add(%block);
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

// Each scene update moves the camera by the held arrow keys.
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
// The options dialog (ui/options.gui): a dimmed backdrop that keeps clicks
// from the scene, a dark panel, white labels, an amber drop-down and a list.
new GuiControlProfile(DemoDialogBackProfile)
{
   modal = true;
};
// The inspector's panel scrolls: its bar is cut from media/scroll.png, as
// the lists' bars are.
new GuiControlProfile(DemoPanelProfile)
{
   opaque = true;
   modal = true;
   fillColor = "30 36 60";
   border = 1;
   borderColor = "200 210 255";
   bitmap = "media/scroll";
};
// The options window: its frame cut from media/window.png.
new GuiControlProfile(DemoWindowProfile)
{
   modal = true;
   bitmap = "media/window";
   fillColor = "30 36 60";
   fontColor = "255 255 255";
   fontSize = 16;
   textOffset = "6 1";
};
new GuiControlProfile(DemoLabelProfile)
{
   fontColor = "255 255 255";
   fontSize = 16;
};
// The volume slider: white value text, and an amber thumb with light and
// dark bevels that stands out on the window's navy.
new GuiControlProfile(DemoSliderProfile : DemoLabelProfile)
{
   fillColor = "250 220 90";
   bevelColorHL = "255 250 220";
   bevelColorLL = "120 90 20";
   borderColor = "180 140 40";
};
// The options dialog's help text, and the bubble it opens when clicked.
new GuiControlProfile(DemoHelpProfile)
{
   fontColor = "250 220 90";
   fontSize = 16;
   modal = true;
};
new GuiControlProfile(GuiModelessDialogProfile)
{
   modal = false;
};
new GuiControlProfile(GuiBubblePopupProfile)
{
   opaque = true;
   modal = true;
   fillColor = "250 240 200";
   border = 1;
   borderColor = "20 24 44";
};
new GuiControlProfile(GuiBubbleTextProfile)
{
   fontColor = "20 24 44";
   fontSize = 16;
};
new GuiControlProfile(DemoListProfile)
{
   opaque = true;
   modal = true;
   canKeyFocus = true;
   fillColor = "20 24 44";
   fillColorHL = "60 170 90";
   border = 1;
   borderThickness = 1;
   borderColor = "200 210 255";
   borderColorHL = "230 255 230";
   fontColor = "220 225 255";
   fontColorHL = "255 255 255";
};
// Lists that scroll draw their bars from media/scroll.png (37 pieces).
new GuiControlProfile(DemoScrollProfile : DemoListProfile)
{
   bitmap = "media/scroll";
};

// The button's face is green, and amber while held down or just pressed.
new GuiControlProfile(DemoButtonProfile)
{
   opaque = true;
   fillColor = "60 170 90";
   fillColorHL = "250 220 90";
   border = 1;
   borderColor = "230 255 230";
   borderColorHL = "255 255 255";
   fontColor = "255 255 255";
   fontColorHL = "255 255 255";
   justify = "center";
   canKeyFocus = false;
   // Takes the mouse: controls whose profile is not modal let clicks through.
   modal = true;
};
// The beacon's button: its caption beside the picture, which fills the
// button's middle. The caption is a text of its own, centred in the
// button's height as the other buttons' captions are, and lets the mouse
// through to the button.
new GuiControlProfile(DemoBeaconButtonProfile : DemoButtonProfile)
{
   justify = "right";
};
new GuiControlProfile(DemoBeaconCaptionProfile : DemoBeaconButtonProfile)
{
   opaque = false;
   border = 0;
   modal = false;
};
new GuiControlProfile(DemoButtonPressedProfile : DemoButtonProfile)
{
   fillColor = "250 220 90";
   borderColor = "255 255 255";
   fontColor = "40 40 40";
   fontColorHL = "40 40 40";
};

// The menu bar and its open menu: light text on the dark panel colour.
new GuiControlProfile(DemoMenuProfile : DemoButtonProfile)
{
   fillColor = "20 24 44";
   fillColorHL = "60 170 90";
   borderColor = "200 210 255";
   fontColorNA = "120 120 140";
   justify = "left";
   canKeyFocus = true;
};

// The drop-down: its text white while closed (the list draws the rows it
// does not hover in fontColorNA), and the chosen row's text white on the
// list's grey bar.
new GuiControlProfile(DemoDropDownProfile : DemoMenuProfile)
{
   fontColorNA = "220 225 255";
   fontColorSEL = "255 255 255";
};

function DemoMenu::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)
{
   if (%itemId == 1)
      pressDemoButton();
   else if (%itemId == 2)
      openOptions();
   else if (%itemId == 4)
      quit();
}

// The chat window (ui/chat.gui): markup text in light blue with amber links,
// and the chat log in white.
new GuiControlProfile(DemoChatTextProfile)
{
   fontColor = "200 215 255";
   fontColorLink = "250 220 90";
   fontColorLinkHL = "255 255 255";
   fontColorHL = "20 24 44";
   fillColorHL = "200 215 255";
   canKeyFocus = true;
   modal = true;
};
new GuiControlProfile(DemoChatLogProfile)
{
   fontColor = "255 255 255";
   modal = true;
};

// The object inspector (the Inspect button): groups under a header line
// with an amber expander box, rows of a caption and a value editor.
new GuiControlProfile(GuiInspectorGroupProfile)
{
   modal = true;
   fillColor = "44 52 84";
   borderColor = "200 210 255";
   fillColorNA = "250 220 90";
   borderColorNA = "20 24 44";
   fontColor = "255 255 255";
};
new GuiControlProfile(GuiInspectorDynamicGroupProfile : GuiInspectorGroupProfile) {};
new GuiControlProfile(GuiInspectorFieldProfile)
{
   modal = true;
   fontSize = 12;
   fillColor = "30 36 60";
   borderColor = "90 100 140";
   fontColor = "220 225 255";
};
new GuiControlProfile(GuiInspectorTextEditProfile)
{
   modal = true;
   canKeyFocus = true;
   opaque = true;
   fillColor = "250 250 255";
   fontColor = "20 24 44";
   cursorColor = "20 24 44";
};
// The enumeration drop-downs show their value as the options dialog's does.
new GuiControlProfile(InspectorTypeEnumProfile : DemoDropDownProfile) {};
new GuiControlProfile(InspectorTypeCheckboxProfile)
{
   modal = true;
   bitmap = "media/check";
};
new GuiControlProfile(GuiInspectorTypeFileNameProfile : DemoButtonProfile) {};

// The options dialog is read before the window opens, as games often do:
// its fonts and textures are made when the window comes up.
$Demo::blockSize = 14;
$Demo::optionsOpened = 0;
$Demo::optionsClosed = 0;
function loadOptions()
{
   if (!isObject(DemoOptionsDlg))
      exec("ui/options.gui");
   DemoSizeMenu.clear();
   DemoSizeMenu.add("Small (8)", 8);
   DemoSizeMenu.add("Medium (14)", 14);
   DemoSizeMenu.add("Large (20)", 20);
   DemoSizeMenu.add("Huge (28)", 28);
   DemoSizeMenu.setSelected($Demo::blockSize, false);
   DemoBlockList.clear();
   for (%i = 1; %i <= 5000; %i++)
      DemoBlockList.addRow(%i, "Block " @ %i TAB "size " @ (8 + %i % 21));
}
loadOptions();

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
      new GuiButtonCtrl(DemoButton)
      {
         Profile = DemoButtonProfile;
         Position = "16 16";
         Extent = "80 40";
         text = "Shake";
         Command = "pressDemoButton();";
      };
      new GuiButtonCtrl(DemoOptionsButton)
      {
         Profile = DemoButtonProfile;
         Position = "104 16";
         Extent = "80 40";
         text = "Options";
         Command = "openOptions();";
      };
      new GuiButtonCtrl(DemoChatButton)
      {
         Profile = DemoButtonProfile;
         Position = "192 16";
         Extent = "64 40";
         text = "Chat";
         Command = "openChat();";
      };
      new GuiButtonCtrl(DemoEditButton)
      {
         Profile = DemoButtonProfile;
         Position = "648 16";
         Extent = "64 40";
         text = "Edit";
         Command = "toggleDemoEditor();";
      };
      // Blocks entering the zone in each half second, as red bars.
      new GuiGraphCtrl(DemoZoneGraph)
      {
         Profile = DemoButtonProfile;
         Position = "264 16";
         Extent = "128 40";
      };
      new GuiButtonCtrl(DemoInspectButton)
      {
         Profile = DemoButtonProfile;
         Position = "720 16";
         Extent = "72 40";
         text = "Inspect";
         Command = "toggleInspector();";
      };
      // The beacon again, drawn live in a button of its own: the picture
      // in the middle, the caption at the right, clear of it.
      new guiK2DObjectCtrl(DemoBeaconButton)
      {
         Profile = DemoBeaconButtonProfile;
         Position = "400 16";
         Extent = "152 40";
         renderMargin = 4;

         new GuiTextCtrl(DemoBeaconCaption)
         {
            Profile = DemoBeaconCaptionProfile;
            Position = "2 0";
            Extent = "146 40";
            text = "Beacon";
         };
      };
      // A menu bar: the same actions by menu and by their accelerators. It
      // stands left of Edit and Inspect, so its menu opens inside the window.
      new GuiMenuBar(DemoMenu)
      {
         Profile = DemoMenuProfile;
         Position = "576 16";
         Extent = "64 22";
      };
   };
   DemoMenu.addMenu("Game", 1);
   DemoMenu.addMenuItem("Game", "Shake", 1, "ctrl s");
   DemoMenu.addMenuItem("Game", "Options", 2, "ctrl o");
   DemoMenu.addMenuItem("Game", "-", 3);
   DemoMenu.addMenuItem("Game", "Quit", 4, "ctrl q");
   Canvas.setContent(DemoScreen);
   DemoZoneGraph.setGraphType(1, "Bar");
   DemoZoneGraph.addAutoPlot(1, "$Demo::zoneRate", 500);
   DemoWindow.setSceneGraph(DemoScene);
   DemoWindow.setCurrentCameraPosition(0, 0, 240, 180);
   DemoWindow.setCameraInterpolationMode("SIGMOID");
   echo("A window shows the scene: the arrow keys move the camera; a click drops a block; the green button shakes.");
}
else
   echo("No window could be opened: the scene runs without one.");

// "Edit" lays a level-builder window over the scene: the scene stands still
// under its grid, the scene camera's outline and the world axes until "Edit"
// is pressed again; its objects can be selected and moved meanwhile, "B"
// switches to placing block sprites and back. The guides are drawn behind
// the scene, so while the editor shows, the night sky (which fills the view)
// is hidden and the arena's floor lets them through.
function demoShowEditGuides(%editing)
{
   if (isObject(DemoSky))
      DemoSky.Visible = !%editing;
   if (isObject(DemoArena))
      DemoArena.BlendColor = %editing ? "1 1 1 0.35" : "1 1 1 1";
}

function toggleDemoEditor()
{
   if (isObject(DemoEditWindow))
   {
      DemoEditWindow.clearToolOverride();
      $Demo::pathEditing = false;
      demoViewStartCamera();
      DemoEditWindow.delete();
      demoShowEditGuides(false);
      return;
   }
   if (!isObject(DemoSceneEdit))
   {
      new LevelBuilderSceneEdit(DemoSceneEdit);
      DemoSceneEdit.setGridSizeX(20);
      DemoSceneEdit.setGridSizeY(20);
      DemoSceneEdit.setGridColor(40, 90, 160, 160);
      // Click, shift-click or drag a box to select; drag to move (snapped
      // to the grid), drag a handle to scale (alt: rotate); arrows nudge.
      new LevelBuilderSelectionTool(DemoSelectTool);
      DemoSceneEdit.addTool(DemoSelectTool, true);
      // After "B" a click places a block sprite; a drag draws one out.
      DemoSceneEdit.setDesignResolution(400, 300);
      new LevelBuilderStaticSpriteTool(DemoBlockTool);
      DemoBlockTool.setImageMap(DemoBlocksImageMap, 2);
      DemoSceneEdit.addTool(DemoBlockTool);
   }
   %window = new LevelBuilderSceneWindow(DemoEditWindow)
   {
      Profile = DemoSceneProfile;
      Position = "0 64";
      Extent = "800 536";
      HorizSizing = "width";
      VertSizing = "height";
   };
   DemoScreen.add(%window);
   DemoEditWindow.setSceneGraph(DemoScene);
   DemoEditWindow.setSceneEdit(DemoSceneEdit);
   DemoEditWindow.setCurrentCameraArea(DemoWindow.getCurrentCameraArea());
   DemoSceneEdit.setLastWindow(DemoEditWindow);
   DemoSceneEdit.setActiveTool(DemoSelectTool);
   demoShowEditGuides(true);
}

// "B" in the editor switches between selecting and placing blocks.
function demoToggleBlockTool(%down)
{
   if (!%down || !isObject(DemoEditWindow))
      return;
   %placing = DemoSceneEdit.getActiveTool() == DemoBlockTool.getId();
   DemoSceneEdit.setActiveTool(%placing ? DemoSelectTool : DemoBlockTool);
}

// What a click in the editor does with the block tool, as a script asks for it.
function demoPlaceBlock()
{
   %block = DemoBlockTool.createObject(DemoEditWindow, "30 -20");
   echo("  the editor placed a " @ %block.getClassName() @ " of " @ %block.getSize() @ "; undo steps: " @
        LevelBuilderUndoManager.getUndoCount());
}

// While the editor shows, "P" edits the patrol's path with the mouse: a
// click adds a node between the two it lies between, a drag moves one, a
// right click removes one; "P" again ends the edit.
function demoEditPath(%down)
{
   if (!%down || !isObject(DemoEditWindow))
      return;
   if ($Demo::pathEditing)
   {
      DemoEditWindow.clearToolOverride();
      $Demo::pathEditing = false;
      return;
   }
   if (!isObject(DemoPathTool))
      new LevelBuilderPathEditTool(DemoPathTool);
   demoViewStartCamera();
   $Demo::pathEditing = DemoEditWindow.setToolOverride(DemoPathTool);
   DemoPathTool.editObject(DemoPatrolPath);
}

// While the editor shows, "C" edits the scene's start camera: a rectangle
// to drag, or to size by its handles (ctrl holds the opposite side, shift
// frees the aspect); "C" again, or closing the editor, records the change
// as one undo step and the game's view glides to the edited camera.
function demoEditCamera(%down)
{
   if (!%down || !isObject(DemoEditWindow))
      return;
   if ($Demo::cameraEditing)
   {
      DemoEditWindow.clearToolOverride();
      demoViewStartCamera();
      return;
   }
   // The scene starts with the view the game window opened on.
   if (DemoScene.cameraSize $= "")
   {
      DemoScene.cameraPosition = "0 0";
      DemoScene.cameraSize = "240 180";
   }
   if (!isObject(DemoCameraTool))
      new LevelBuilderCameraTool(DemoCameraTool);
   $Demo::pathEditing = false;
   $Demo::cameraEditing = DemoEditWindow.setToolOverride(DemoCameraTool);
}

function demoViewStartCamera()
{
   if (!$Demo::cameraEditing)
      return;
   $Demo::cameraEditing = false;
   DemoWindow.setTargetCameraPosition(DemoScene.cameraPosition, DemoScene.cameraSize);
   DemoWindow.startCameraMove(0.5);
}

function demoChooseSize()
{
   DemoSizeMenu.setSelected(20);
}

function demoTypeChat(%text)
{
   DemoChatEntry.setValue(%text);
   demoSendChat();
}

function demoCloseChat()
{
   if (isObject(DemoChatCloseButton))
      DemoChatCloseButton.performClick();
}

function demoCloseOptions()
{
   if (isObject(DemoCloseButton))
      DemoCloseButton.performClick();
}

function DemoWindow::onMouseDown(%this, %modifier, %worldPosition, %clicks)
{
   addBlock(%worldPosition, getRandom(-60, 60) SPC getRandom(-60, 60), getRandom(8, 16));
   dropBurst(%worldPosition);
}

// The options dialog's slider sets the volume of every sound.
function demoVolumeChanged()
{
   alxListenerf(AL_GAIN_LINEAR, $pref::Demo::volume);
}

function openOptions()
{
   loadOptions();
   Canvas.pushDialog(DemoOptionsDlg);
   $Demo::optionsOpened++;
   echo("  options opened: " @ DemoBlockList.rowCount() @ " rows in the list");
}

function DemoSizeMenu::onSelect(%this, %id, %text)
{
   $Demo::blockSize = %id;
   echo("  new blocks will be " @ %text);
}

// Called as the dialog goes (its Close button deletes it from its own
// command).
function DemoOptionsDlg::onRemove(%this)
{
   $Demo::optionsClosed++;
   echo("  options closed");
}

//-----------------------------------------------------------------------------
// The Inspect button shows (or hides) an object inspector on the Shake
// button: its fields by group, each with its own editor, and dynamic fields
// that can be added, renamed and deleted.

function toggleInspector()
{
   if (isObject(DemoInspectorPanel))
   {
      DemoInspectorPanel.delete();
      return;
   }
   %panel = new GuiScrollCtrl(DemoInspectorPanel)
   {
      Profile = DemoPanelProfile;
      Position = "370 64";
      Extent = "420 440";
      hScrollBar = "alwaysOff";
      vScrollBar = "dynamic";
      new GuiInspector(DemoInspector) { Position = "0 0"; Extent = "400 440"; };
   };
   DemoScreen.add(%panel);
   DemoInspector.inspect(DemoButton);
   $Demo::inspected++;
}

//-----------------------------------------------------------------------------
// The chat window: its log is a message vector that lives for the whole game;
// the window's view attaches to it each time the window wakes.

new MessageVector(DemoChatLines);
$Demo::chatOpened = 0;
$Demo::chatNews = 0;
DemoChatLines.pushBackLine("game: welcome to the arena; the first blocks are block://0 to block://5", 0);

function demoChat(%who, %text)
{
   DemoChatLines.pushBackLine(%who @ ": " @ %text, $Demo::chatNews++);
   // The log keeps the latest hundred lines.
   while (DemoChatLines.getNumLines() > 100)
      DemoChatLines.popFrontLine();
}

function openChat()
{
   if (!isObject(DemoChatDlg))
      exec("ui/chat.gui");
   DemoHelpText.setText(
      "<font:Arial:16><color:ffffff>Velmira demo<font:Arial:14><color:c8d7ff>\n" @
      "<bitmap:media/blocks>Blocks bounce around a walled arena. Click the scene to drop one, " @
      "use the arrow keys to move the camera, or <a:gamelink_shake>shake the camera</a> from here. " @
      "The <a:gamelink_options>options</a> choose the size of new blocks.\n" @
      "<tab:40,200>\tKeys\tArrows move the camera\n" @
      "<spush><color:fad25a>\tClick\tdrops a block<spop>\n" @
      "Type below to chat; words such as block://3 in the log are links.");
   Canvas.pushDialog(DemoChatDlg);
   DemoHelpText.forceReflow();
   DemoChatEntry.makeFirstResponder(true);
   $Demo::chatOpened++;
   echo("  chat opened: the help page is " @ getWord(DemoHelpText.extent, 1) @ " pixels high, the log holds " @
        DemoChatLines.getNumLines() @ " line(s)");
}

function DemoChatView::onWake(%this)
{
   %this.attach(DemoChatLines);
}

function DemoHelpText::onURL(%this, %url)
{
   echo("  help link: " @ %url);
   if (%url $= "gamelink_shake")
      pressDemoButton();
   else if (%url $= "gamelink_options")
   {
      DemoChatDlg.delete();
      openOptions();
   }
}

function DemoChatView::urlClickCallback(%this, %url)
{
   %n = getSubStr(%url, strlen("block://"), 8);
   echo("  chat link: " @ %url);
   if (isObject(DemoBlocks) && %n !$= "" && %n < DemoBlocks.getCount())
      DemoWindow.setCurrentCameraPosition(DemoBlocks.getObject(%n).getPosition());
}

function demoSendChat()
{
   %text = DemoChatEntry.getValue();
   if (%text $= "")
      return;
   demoChat("you", %text);
   DemoChatEntry.setValue("");
}

function pressDemoButton()
{
   $Demo::presses++;
   demoChat("game", "the camera shakes; block://" @ DemoBlocks.getCount() @ " drops in");
   echo("  button pressed: the camera shakes and a new block drops in");
   DemoButton.setProfile(DemoButtonPressedProfile);
   DemoButton.schedule(300, "setProfile", DemoButtonProfile);
   DemoWindow.startCameraShake(24, 0.8);
   addBlock("0 -60", getRandom(-80, 80) SPC 40, $Demo::blockSize);
   dropBurst("0 -60");
}

// The arrow keys pan the camera while held.
new ActionMap(DemoKeys);
DemoKeys.bind(keyboard, "left", demoKeyLeft);
DemoKeys.bind(keyboard, "right", demoKeyRight);
DemoKeys.bind(keyboard, "up", demoKeyUp);
DemoKeys.bind(keyboard, "down", demoKeyDown);
DemoKeys.bind(keyboard, "p", demoEditPath);
DemoKeys.bind(keyboard, "b", demoToggleBlockTool);
DemoKeys.bind(keyboard, "c", demoEditCamera);
DemoKeys.push();
function demoKeyLeft(%down) { $Demo::keyLeft = %down ? 1 : 0; }
function demoKeyRight(%down) { $Demo::keyRight = %down ? 1 : 0; }
function demoKeyUp(%down) { $Demo::keyUp = %down ? 1 : 0; }
function demoKeyDown(%down) { $Demo::keyDown = %down ? 1 : 0; }

// The row of tiles along the arena's top edge (below): block faces, every
// fifth tile the beacon's animation (one shared node, so they pulse in step)
// and a test tile cycling its colour in the middle.
function demoLayTiles(%layer)
{
   for (%i = 0; %i < 20; %i++)
      if (%i % 5 == 2)
         %layer.setAnimatedTile(%i, 0, DemoBeaconAnimation);
      else
         %layer.setStaticTile(%i, 0, DemoBlocksImageMap, %i % 6);
   %layer.setActiveTile(10, 0, k2dTestTile);
}

// The sprite sheet generated at build time (media/blocks.png): 32 x 32
// cells, four to a row. Frames 0-5 are the block faces (red, amber, blue,
// violet, cyan, white); frame 6 is the arena's floor. Image maps live in
// OpenGL textures, so without a window the blocks stay unseen.
if (isObject(DemoWindow))
{
   datablock k2dImageMapDatablock(DemoBlocksImageMap)
   {
      imageName = "media/blocks";
      imageMode = CELL;
      cellWidth = 32;
      cellHeight = 32;
      cellCountX = 4;
      cellCountY = 2;
      filterMode = NONE;
   };

   // The arena's floor: a sprite at the back layer that takes no part in
   // collisions.
   new k2dStaticSprite(DemoArena)
   {
      imageMap = DemoBlocksImageMap;
      frame = 6;
      Position = "0 0";
      Size = "200 150";
      Layer = 30;
      CollisionActiveSend = false;
      CollisionActiveReceive = false;
      CollisionPhysicsSend = false;
      CollisionPhysicsReceive = false;
   };
   DemoArena.scenegraph = DemoScene;

   // The night sky behind the arena: one seamless 64 x 64 tile repeated
   // across a scroller larger than the arena, drifting slowly.
   datablock k2dImageMapDatablock(DemoStarsImageMap)
   {
      imageName = "media/stars";
      imageMode = FULL;
      filterMode = NONE;
   };
   new k2dScroller(DemoSky)
   {
      imageMap = DemoStarsImageMap;
      Position = "0 0";
      Size = "480 360";
      Layer = 31;
      repeatX = 7.5;
      repeatY = 5.625;
      CollisionActiveSend = false;
      CollisionActiveReceive = false;
   };
   DemoSky.setScroll(-6, 3);
   DemoSky.scenegraph = DemoScene;

   // The beacon: four frames of a glowing ring (media/beacon.png) played
   // out and back in a loop. Drops land with the one-shot burst.
   datablock k2dImageMapDatablock(DemoBeaconImageMap)
   {
      imageName = "media/beacon";
      imageMode = CELL;
      cellWidth = 32;
      cellHeight = 32;
   };
   datablock k2dAnimationDatablock(DemoBeaconAnimation)
   {
      imageMap = DemoBeaconImageMap;
      animationFrames = "0 1 2 3 2 1";
      animationTime = 0.9;
   };
   datablock k2dAnimationDatablock(DemoBurstAnimation)
   {
      imageMap = DemoBeaconImageMap;
      animationFrames = "0 1 2 3";
      animationTime = 0.4;
      animationCycle = false;
   };
   new k2dAnimatedSprite(DemoBeacon)
   {
      Position = "0 0";
      Size = "24 24";
      Layer = 29;
      CollisionActiveSend = false;
      CollisionActiveReceive = false;
   };
   DemoBeacon.scenegraph = DemoScene;
   DemoBeacon.setFrameChangeCallback(true);
   DemoBeacon.playAnimation(DemoBeaconAnimation);
   if (isObject(DemoBeaconButton))
   {
      DemoBeaconButton.setSceneObject(DemoBeacon);
   }

   // The row of tiles along the arena's top edge.
   $Demo::tiles = DemoScene.getGlobalTileMap().createTileLayer(20, 1, 10, 6);
   $Demo::tiles.setPosition("0 -72");
   $Demo::tiles.setSize("200 6");
   $Demo::tiles.setImmovable(true);
   demoLayTiles($Demo::tiles);

   // Sparks rising from the beacon: an effect designed through its script
   // methods, saved as an effect file and played by an effect that loads it.
   %design = new k2dParticleEffect() { scenegraph = DemoScene; Position = "0 0"; Layer = 28; };
   %sparks = %design.addEmitter();
   %sparks.setEmitterName(sparks);
   %sparks.setImageMap(DemoBeaconImageMap, 3);
   %sparks.setBlending(true, SRC_ALPHA, ONE);
   %sparks.selectGraph(quantity_base);     %sparks.setDataKeyValue(0, 25);
   %sparks.selectGraph(particlelife_base); %sparks.setDataKeyValue(0, 1.5);
   %sparks.selectGraph(sizex_base);        %sparks.setDataKeyValue(0, 6);
   %sparks.selectGraph(visibility_life);   %sparks.addDataKey(1, 0);
   %design.selectGraph(emissionarc_base);  %design.setDataKeyValue(0, 50);
   %design.selectGraph(emissionforce_base); %design.setDataKeyValue(0, 30);
   %design.saveEffect("media/sparks.eff");
   %design.delete();
   new k2dParticleEffect(DemoSparks) { scenegraph = DemoScene; effectFile = "media/sparks.eff"; };
   DemoSparks.playEffect();
}


$Demo::beaconFrames = 0;
$Demo::bursts = 0;
$Demo::burstsGone = 0;

function DemoBeacon::onFrameChange(%this, %frame)
{
   $Demo::beaconFrames++;
}

// A burst where a block drops: an animated sprite that plays once and
// deletes itself from its own end callback.
function dropBurst(%position)
{
   if (!isObject(DemoBurstAnimation))
      return;
   %burst = new k2dAnimatedSprite()
   {
      class = DemoBurst;
      Position = %position;
      Size = "28 28";
      Layer = 1;
      CollisionActiveSend = false;
      CollisionActiveReceive = false;
   };
   %burst.scenegraph = DemoScene;
   %burst.playAnimation(DemoBurstAnimation);
   $Demo::bursts++;
}

function DemoBurst::onAnimationEnd(%this)
{
   $Demo::burstsGone++;
   %this.delete();
}

// The opening blocks.
setRandomSeed(77);
addBlock("-60 -30", "55 35", 16);
addBlock("50 -20", "-40 50", 14);
addBlock("0 40", "30 -60", 12);
addBlock("-30 50", "-45 -25", 10);
addBlock("70 45", "-50 -40", 18);
addBlock("-80 0", "65 10", 12);

// A patrol rides a CATMULL path round the arena, turned along its way, and
// a trigger zone in the middle counts the blocks that pass through it.
new k2dPath(DemoPatrolPath) { scenegraph = DemoScene; };
DemoPatrolPath.setPathType(CATMULL);
DemoPatrolPath.addNode("-80 -55");
DemoPatrolPath.addNode("0 -65");
DemoPatrolPath.addNode("80 -55");
DemoPatrolPath.addNode("85 50");
DemoPatrolPath.addNode("0 60");
DemoPatrolPath.addNode("-85 50");
DemoPatrolPath.setDebugOn(1);
$Demo::patrolNodes = 0;
$Demo::patrolLaps = 0;
%patrol = new k2dStaticSprite(DemoPatrol)
{
   Position = "-80 -55";
   Size = "12 12";
   Layer = 1;
};
%patrol.scenegraph = DemoScene;
if (isObject(DemoBlocksImageMap))
   %patrol.setImageMap(DemoBlocksImageMap, 5);
DemoPatrolPath.attachObject(DemoPatrol, 60, 1, 0, -1, WRAP, 0, true);

function DemoPatrolPath::onReachNode(%this, %object, %node, %lapEnd)
{
   $Demo::patrolNodes++;
   if (%lapEnd)
      $Demo::patrolLaps++;
}

new k2dTrigger(DemoZone)
{
   Position = "0 0";
   Size = "40 30";
   StayCallback = false;
};
DemoZone.scenegraph = DemoScene;
$Demo::zoneEntries = 0;
$Demo::zoneLeaves = 0;

// A text object over the zone shows its count, in a font datablock of
// several sizes: the size nearest its height on screen is drawn.
datablock k2dFontDatablock(DemoFont)
{
   faceName = "Arial";
   minSize = 10;
   maxSize = 40;
};
new k2dTextObject(DemoZoneText)
{
   font = DemoFont;
   text = "Zone 0";
   fontColor = "1 0.9 0.3";
   Position = "0 -22";
   Size = "24 8";
   Layer = 1;
};
DemoZoneText.scenegraph = DemoScene;

function DemoZone::onEnter(%this, %object)
{
   $Demo::zoneEntries++;
   $Demo::zoneRate++;
   DemoZoneText.setText("Zone " @ $Demo::zoneEntries);
}

function DemoZone::onLeave(%this, %object)
{
   $Demo::zoneLeaves++;
}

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
      DemoButton.schedule(2000, "performClick");
      schedule(2500, 0, demoKeyDown, 1);
      schedule(2800, 0, demoKeyDown, 0);
      // The options dialog: a size chosen from the drop-down, then Close.
      schedule(2900, 0, openOptions);
      schedule(3100, 0, demoChooseSize);
      schedule(3400, 0, demoCloseOptions);
      // The chat window: a line typed and sent, then Close.
      schedule(3500, 0, openChat);
      schedule(3600, 0, demoTypeChat, "hello from the demo");
      schedule(3800, 0, demoCloseChat);
      // The editor window over the scene, then gone again.
      schedule(3850, 0, toggleDemoEditor);
      schedule(3900, 0, demoPlaceBlock);
      schedule(3920, 0, demoEditPath, 1);
      schedule(3935, 0, demoEditCamera, 1);
      schedule(3950, 0, toggleDemoEditor);
      // The inspector, on the Shake button.
      schedule(3980, 0, toggleInspector);
   }
   schedule($Demo::headlessSeconds * 1000, 0, finishDemo);
}
