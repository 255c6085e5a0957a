// CD audio.
//
// NOT YET PRESENT: only start-up and shutdown exist, and there are no CD
// devices. The audio subsystem replaces this file.
#pragma once

namespace RedBook
{
   void startUp();
   void shutDown();
}
