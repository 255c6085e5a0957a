// Pins fontconfig to the DejaVu fonts of fonts-dejavu-core ("Arial" prefers
// DejaVu Sans), so font tests resolve the same faces on every machine. The
// font context is re-created once under that configuration and kept for the
// rest of the run.
#pragma once

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fonttest
{
inline bool pinDejaVu()
{
   static bool pinned = false;
   if (pinned)
      return true;
   std::string dir = "/tmp/velmira-fc-" + std::to_string(getuid());
   std::string conf = dir + ".conf";
   // Written beside and renamed into place: test runs in other processes
   // read the same file, and must never find it cut short.
   std::string temp = conf + "." + std::to_string(getpid());
   FILE* file = std::fopen(temp.c_str(), "wb");
   if (!file)
      return false;
   std::fprintf(file,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>%s-cache</cachedir>\n"
                "<alias><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                "</fontconfig>\n",
                dir.c_str());
   std::fclose(file);
   if (std::rename(temp.c_str(), conf.c_str()) != 0)
      return false;
   setenv("FONTCONFIG_FILE", conf.c_str(), 1);
   Platform::destroyFontContext();
   Platform::createFontContext();
   pinned = true;
   return true;
}
} // namespace fonttest
