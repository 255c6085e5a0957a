// The platform part of CD audio. This platform offers no CD-audio device
// (there is no MCI), so no device is installed and scripts find none; the
// front end's logic runs against any device behind RedBookDevice.
#include "audio/redbook.h"

void installRedBookDevices()
{
}

void handleRedBookNotify(U32 flags, RedBookDevice* device)
{
   // Flag 1: the play command completed successfully.
   if (flags == 1 && device && device == RedBook::getCurrentDevice())
      RedBook::handleCallback(RedBook::PlayFinished);
}
