// The texture manager owns every GL texture.
//
// NOT YET PRESENT: only the start-up and shutdown entry points and the
// texture statistics counter exist, doing nothing, so that library start-up
// and shutdown keep their order. The display subsystem replaces this file.
#pragma once

#include "platform/types.h"

class TextureManager
{
public:
   static void create();
   static void preDestroy();
   static void destroy();
   // Around a display change: all GL textures go, and come back.
   static void releaseGLTextures();
   static void resurrect();

   // Texels loaded so far (bound to $Video::numTexelsLoaded).
   static S32 smTexelsLoaded;
};
