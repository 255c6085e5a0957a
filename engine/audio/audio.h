// The sound layer.
//
// NOT YET PRESENT: only the periodic update the game loop calls exists, and
// it does nothing. The audio subsystem replaces this file.
#pragma once

// Stream refills, source culling and volumes; called every 125 ms or more.
void updateSoundSources();
