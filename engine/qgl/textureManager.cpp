// NOT YET PRESENT: placeholder entry points of the texture manager (see
// textureManager.h); they do nothing until the display subsystem exists.
#include "qgl/textureManager.h"

S32 TextureManager::smTexelsLoaded = 0;

void TextureManager::create()
{
}

void TextureManager::preDestroy()
{
}

void TextureManager::destroy()
{
}

void TextureManager::releaseGLTextures()
{
}

void TextureManager::resurrect()
{
}
