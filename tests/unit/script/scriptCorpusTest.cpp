// The script corpus: every tests/scripts/<name>.cs runs twice, from its text
// and from the compiled file written for it and read back, and each run must
// print exactly the lines of <name>.out (written by hand from the language's
// rules). Each run starts with a fresh object system and tagged-string table.
#include "unit/console/consoleTestUtil.h"

#include "testUtil.h"

#include "console/codeBlock.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "sim/netStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
   const std::string kCorpusDir = std::string(VELMIRA_TEST_SOURCE_DIR) + "/scripts";

   // Collects the stems of the .cs files, so "loops.cs" gives "loops". Passing an error_code to
   // the iterator means a folder that cannot be opened gives an empty list instead of an
   // exception.
   std::vector<std::string> corpusNames()
   {
      std::vector<std::string> names;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir, ec))
         if (entry.path().extension() == ".cs")
            names.push_back(entry.path().stem().string());
      // Directory order is unspecified; sorting keeps the tests in the same order on every
      // machine.
      std::sort(names.begin(), names.end());
      return names;
   }

   // Binary mode keeps the bytes as they are, carriage returns included. A file that cannot be
   // opened reads as an empty string, so callers must check for that.
   std::string readText(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
   }

   // A final newline adds no empty line: "a\nb\n" gives "a" and "b", while "a\n\nb" keeps the
   // empty one between them.
   std::vector<std::string> splitLines(const std::string& text)
   {
      std::vector<std::string> lines;
      std::string line;
      std::istringstream in(text);
      while (std::getline(in, line))
         lines.push_back(line);
      return lines;
   }

   // Every printed message, cut into lines.
   std::vector<std::string> printedLines(const contest::CapturedOutput& out)
   {
      std::vector<std::string> lines;
      for (const contest::Message& m : out.messages())
      {
         std::string text = m.text;
         size_t start = 0;
         // Unlike splitLines, this keeps what follows the last newline: "a\nb" gives "a" and "b",
         // "a\n" gives "a" and "", and an empty message still counts as one empty line.
         for (;;)
         {
            size_t lf = text.find('\n', start);
            lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos)
               break;
            start = lf + 1;
         }
      }
      return lines;
   }

   // A fresh object system and tagged-string table for one run.
   class FreshWorld
   {
   public:
      FreshWorld()
      {
         contest::ensureConsole();
         // An object system left running by earlier code is stopped first, so that no objects
         // carry over into this run.
         if (Sim::isStarted())
            Sim::stopSim();
         Sim::startSim();
         NetStringTable::destroyGlobal();
         NetStringTable::createGlobal();
      }
      ~FreshWorld()
      {
         Sim::stopSim();
         NetStringTable::destroyGlobal();
      }
   };

   std::vector<std::string> runFromSource(const std::string& fileName, const std::string& text)
   {
      // Declared before the capture, so it is destroyed after it; the returned lines are copied
      // out before either goes.
      FreshWorld world;
      contest::CapturedOutput out;
      Con::evalString(text.c_str(), false, fileName.c_str());
      return printedLines(out);
   }

   std::vector<std::string> runCompiled(const std::string& fileName, const std::string& text, bool& loaded)
   {
      FreshWorld world;
      contest::CapturedOutput out;
      InternedString name = gStringTable->intern(fileName.c_str());
      std::string compiledPath = "compiled/" + fileName + ".dso";

      CodeBlock* writer = V_NEW CodeBlock;
      bool written = writer->compile(compiledPath.c_str(), name, text.c_str());
      // The writing block is gone before the file is read, so what runs below comes from the
      // file's bytes alone.
      delete writer;

      // Cleared first, so any failure below leaves it false even when the caller passes in a
      // variable still true from an earlier run.
      loaded = false;
      FileStream stream;
      U32 version = 0;
      // The checks run in this order: the version word must be read off before loadCompiled, which
      // continues from the stream position after it.
      if (written && stream.openPath(compiledPath.c_str(), File::Read) && stream.read(&version) &&
          version == CodeBlock::CompiledVersion)
      {
         CodeBlock* block = V_NEW CodeBlock;
         loaded = block->loadCompiled(name, stream);
         stream.closeFile();
         // Only a refused block is deleted here; after interpret the pointer is not touched again.
         if (loaded)
            block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
         else
            delete block;
      }
      return printedLines(out);
   }
}

class ScriptCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ScriptCorpus, PrintsItsExpectedLinesFromSourceAndFromCompiledFile)
{
   testutil::ScopedTempDir dir;
   const std::string name = GetParam();
   const std::string text = readText(kCorpusDir + "/" + name + ".cs");
   const std::vector<std::string> expected = splitLines(readText(kCorpusDir + "/" + name + ".out"));
   // Without these checks a missing .out file would read as no lines and match a script that
   // prints nothing.
   ASSERT_FALSE(text.empty());
   ASSERT_FALSE(expected.empty());

   const std::string fileName = name + ".cs";
   EXPECT_EQ(expected, runFromSource(fileName, text)) << "run from source";

   bool loaded = false;
   std::vector<std::string> compiled = runCompiled(fileName, text, loaded);
   EXPECT_TRUE(loaded) << "the compiled file was written and read back";
   EXPECT_EQ(expected, compiled) << "run from the compiled file";
}

// The interpreter's fast paths change nothing a script can see: with them
// off every script prints the same lines, byte for byte.
TEST_P(ScriptCorpus, PrintsTheSameLinesWithTheFastPathsOff)
{
   testutil::ScopedTempDir dir;
   const std::string name = GetParam();
   const std::string text = readText(kCorpusDir + "/" + name + ".cs");
   const std::string fileName = name + ".cs";

   // These runs are compared with each other and not with the .out file, so a mismatch here comes
   // from switching the flag.
   const std::vector<std::string> fast = runFromSource(fileName, text);
   bool loaded = false;
   const std::vector<std::string> fastCompiled = runCompiled(fileName, text, loaded);

   // The flag is static and outlives the test, so it is set back before the comparisons.
   // runCompiled compiles anew, so the flag is off for both compiling and running.
   CodeBlock::smFastPaths = false;
   const std::vector<std::string> plain = runFromSource(fileName, text);
   const std::vector<std::string> plainCompiled = runCompiled(fileName, text, loaded);
   CodeBlock::smFastPaths = true;

   EXPECT_EQ(fast, plain) << "run from source";
   EXPECT_EQ(fastCompiled, plainCompiled) << "run from the compiled file";
}

// Each script's stem becomes the end of its test's name, so it may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCorpus, ::testing::ValuesIn(corpusNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
