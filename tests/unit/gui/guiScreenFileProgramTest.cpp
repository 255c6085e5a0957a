// A screen file of 4 MB (a stack of about 58,000 text rows, generated at
// test time), read by the program the way a game reads
// its .gui files, put on the canvas and drawn: it loads, lays out and draws
// within seconds of an empty run, each row where the stack puts it.
#include "unit/game/processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
   constexpr double kScreenSecondsAllowed = 90.0;
#else
   constexpr double kScreenSecondsAllowed = 15.0;
#endif

   const char* const kScreenMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"1920 1080 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; };\n"
      "if ($Game::argv2 !$= \"empty\")\n"
      "   exec(\"screen.gui\");\n"
      "if (!createCanvas(\"Screen file\")) quit();\n"
      "new GuiScrollCtrl(ScreenScroll) { Position = \"0 0\"; Extent = \"1920 1080\"; };\n"
      "Canvas.setContent(ScreenScroll);\n"
      "if (isObject(ScreenRows)) ScreenScroll.add(ScreenRows);\n"
      "Canvas.repaint();\n"
      "ScreenScroll.scrollToBottom();\n"
      "Canvas.repaint();\n"
      "if (isObject(ScreenRows))\n"
      "{\n"
      "   %n = ScreenRows.getCount();\n"
      "   echo(\"SCREEN ROWS \" @ %n @ \" last at \" @ ScreenRows.getObject(%n - 1).getPosition() @\n"
      "        \" stack \" @ ScreenRows.getExtent());\n"
      "}\n"
      "echo(\"SCREEN DONE\");\n"
      "quit();\n";
}

TEST(GuiScreenFileProgram, AStackOfTheMostRowsAScriptHoldsLoadsInSeconds)
{
   testutil::ScopedTempDir dir;
   testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
   testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
   testutil::writeFile("main.cs", kScreenMain);
   // Rows of 14 pixels with a gap of 2 (the stack stays within the
   // coordinates a control may take), just under the 4 MB a script may
   // hold.
   std::string gui = "new GuiStackControl(ScreenRows) {\r\n   Position = \"0 0\"; Extent = \"1900 24\"; Padding = 2;\r\n";
   S32 rows = 0;
   for (; gui.size() < 4000000; rows++)
      gui += "   new GuiTextCtrl() { Extent = \"200 14\"; text = \"row " + std::to_string(rows) + "\"; };\r\n";
   gui += "};\r\n";
   testutil::writeFile("screen.gui", gui);

   const proctest::Result empty = proctest::run(dir.path(), {"main.cs", "empty"}, "", 60000);
   ASSERT_EQ(empty.exitCode, 0) << empty.out << empty.err;
   ASSERT_NE(empty.out.find("SCREEN DONE"), std::string::npos) << empty.out;

   const proctest::Result r = proctest::run(dir.path(), {"main.cs"}, "", 300000);
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0) << r.err;
   const std::string expected = "SCREEN ROWS " + std::to_string(rows) + " last at 0 " +
                                std::to_string((rows - 1) * 16) + " stack 1900 " + std::to_string(rows * 16);
   EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out.substr(0, 4000);
   EXPECT_NE(r.out.find("SCREEN DONE"), std::string::npos);
   EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
   EXPECT_LE(r.seconds - empty.seconds, kScreenSecondsAllowed);
   std::printf("a stack of %d rows from a %zu-byte screen file: %.2f s (empty %.2f s), peak %ld KB (empty %ld KB)\n",
               rows, gui.size(), r.seconds, empty.seconds, r.peakKilobytes, empty.peakKilobytes);
}

// A screen the engine saves writes every field of every control on a line of
// its own: 13,000 text rows in a stack take more than 4 MB, yet the file
// loads back with the default bound, as the words it holds are what
// compiling costs.
TEST(GuiScreenFileProgram, AScreenTheEngineSavedLoadsBackWithTheDefaultBound)
{
   testutil::ScopedTempDir dir;
   testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
   testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; };\n"
                       "%s = new GuiStackControl(SavedRows) { Extent = \"900 24\"; };\n"
                       "for (%i = 0; %i < 13000; %i++)\n"
                       "   %s.add(new GuiTextCtrl() { Extent = \"200 14\"; text = \"row \" @ %i; });\n"
                       "%s.save(\"saved.gui\");\n"
                       "%s.delete();\n"
                       "%ok = exec(\"saved.gui\");\n"
                       "echo(\"SAVED \" @ %ok @ \" \" @ SavedRows.getCount() @ \" \" @ SavedRows.getObject(12999).text);\n"
                       "quit();\n");
   const proctest::Result r = proctest::run(dir.path(), {"main.cs"}, "", 300000);
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0) << r.err;
   EXPECT_GT(std::filesystem::file_size(dir.path() + "/saved.gui"), size_t(4 * 1024 * 1024));
   EXPECT_NE(r.out.find("SAVED 1 13000 row 12999"), std::string::npos) << r.out.substr(0, 4000);
   EXPECT_EQ((r.out + r.err).find("more than a script may"), std::string::npos);
   EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
}
