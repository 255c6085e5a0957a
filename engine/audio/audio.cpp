// NOT YET PRESENT: placeholder sound update (see audio.h).
#include "audio/audio.h"

void updateSoundSources()
{
}
