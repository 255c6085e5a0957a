// Start-up and shutdown of the engine, in their fixed orders, and the hooks
// the display code calls around a full-screen switch.
#pragma once

#include "platform/types.h"

// Starts the engine's libraries; false (nothing else started) when the
// socket layer does not start.
bool startLibraries();
void stopLibraries();

// Control variables, object system, chunk mappings, then the entry script.
bool startGame(S32 argc, const char** argv, S32* failureExitCode = nullptr);
// Runs the entry script: the file named by argv[1] when it opens, else
// "main.cs". False when neither opens (*failureExitCode 0: the program ends
// normally), or when the script does not compile: its items before the
// syntax error have run, and *failureExitCode is 1.
bool loadMainScript(S32 argc, const char** argv, S32* failureExitCode = nullptr);
// Calls onExit, then stops the object system.
void shutdownGame();

void suspendGameInput(bool clearRendering);
void resumeGameInput();
