// Replacing the system's fonts: a factory installed here makes the platform
// fonts instead of the system (a font of fixed, known metrics for tests of
// text layout, whose pixels must not depend on the installed fonts).
#pragma once

#include "platform/types.h"

class PlatformFont;

// Makes a platform font, or returns null to leave the face to the system.
typedef PlatformFont* (*PlatformFontFactory)(const UTF8* face, U32 size, U32 charSet);

// Installs factory (null: none); returns the one it replaces.
PlatformFontFactory setPlatformFontFactory(PlatformFontFactory factory);
