// The drawing context of the font rasteriser.
//
// NOT YET PRESENT: the font code creates its context once it exists; these
// calls do nothing until then. The font code replaces this file.
#include "platform/platform.h"

void Platform::createFontContext()
{
}

void Platform::destroyFontContext()
{
}
