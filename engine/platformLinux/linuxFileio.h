// The file layer's cached names.
#pragma once

namespace LinuxFiles
{
   // The working directory is read at its first request and kept. A process
   // that moves to another folder between runs of the engine (the unit tests
   // do, one folder per test) forgets it, so the next request reads it again.
   void forgetWorkingDirectory();
}
