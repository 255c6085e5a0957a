/*
 * Checks language tables and language files from the raw bytes up to script access. The fixture
 * gives each table test its own temporary directory, a fresh resource manager and an empty table;
 * tests write small length-prefixed files there, add them to the table and read strings back. Some
 * calls go through the script methods and others straight to the native ones, as the two report
 * failure differently. Most checks turn on two indices, the default and the current language,
 * which decide what is loaded and where a missing string is looked up.
 */
#include "i18n/langTable.h"

#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "testUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/core/resourceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
   // A language file's bytes: each string as a length byte and its text.
   std::string langBytes(const std::vector<std::string>& strings)
   {
      std::string out;
      for (const std::string& s : strings)
      {
         // One byte holds the length, so a string may have at most 255 characters; 256 would wrap
         // to 0 and shift all that follows. {"Yes", "No"} becomes 3, Yes, 2, No, with no count in
         // front and no end mark.
         out.push_back(char(U8(s.size())));
         out += s;
      }
      return out;
   }

   class LangTableTest : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         mDir = new testutil::ScopedTempDir;
         ResourceManager::create();
         mTable = simtest::make<LangTable>("TestLang");
         ASSERT_TRUE(mTable);
      }
      void TearDown() override
      {
         // The base fixture goes down while the resource manager still exists, and the directory
         // goes last, after the manager that may read from it.
         simtest::SimFixture::TearDown();
         ResourceManager::destroy();
         delete mDir;
      }

      // Goes through the script method, so numbers come back as text and a null string comes back
      // as "".
      std::string call(const char* method, std::vector<std::string> args = {})
      {
         return simtest::callMethod(mTable, method, args);
      }

      testutil::ScopedTempDir* mDir = nullptr;
      // Not deleted in TearDown. The core table test disposes of it itself, and the pointer must
      // not be used after that.
      LangTable* mTable = nullptr;
   };
}

TEST_F(LangTableTest, ExampleFileDecodesToItsStrings)
{
   // The size is given (1+3, 1, 1+2 = 8 bytes) because the zero length byte would otherwise end
   // the text early. The literal is split after \x03 because a, b and c are hex digits and would
   // join the escape.
   testutil::writeFile("lang/example.lng", std::string("\x03" "abc" "\x00" "\x02" "hi", 8));
   EXPECT_EQ(call("addLanguage", {"lang/example.lng", "Example"}), "0");
   LangFile* lang = mTable->getLanguage(0);
   ASSERT_TRUE(lang);
   ASSERT_EQ(lang->getNumStrings(), 3u);
   EXPECT_STREQ(lang->getString(0), "abc");
   EXPECT_STREQ(lang->getString(1), "");
   EXPECT_STREQ(lang->getString(2), "hi");
   EXPECT_EQ(lang->getString(3), nullptr);
   EXPECT_EQ(lang->getString(-1), nullptr);
   EXPECT_EQ(call("getString", {"2"}), "hi");
   // A script sees "" both for a stored empty string and for an index past the end; only the
   // native call tells them apart, with null.
   EXPECT_EQ(call("getString", {"3"}), "");
   EXPECT_EQ(call("getLangName", {"0"}), "Example");
   EXPECT_EQ(call("getLangName", {"1"}), "");
   EXPECT_EQ(call("getNumLang"), "1");
   EXPECT_EQ(call("getCurrentLanguage"), "0");
}

TEST_F(LangTableTest, MissingStringFallsBackToDefaultLanguage)
{
   testutil::writeFile("lang/en.lng", langBytes({"Yes", "No", "Cancel"}));
   testutil::writeFile("lang/de.lng", langBytes({"Ja", "Nein"}));
   EXPECT_EQ(call("addLanguage", {"lang/en.lng", "English"}), "0");
   EXPECT_EQ(call("addLanguage", {"lang/de.lng", "Deutsch"}), "1");
   EXPECT_EQ(call("getCurrentLanguage"), "0");   // the first stays current
   call("setCurrentLanguage", {"1"});
   EXPECT_EQ(call("getString", {"0"}), "Ja");
   EXPECT_EQ(call("getString", {"2"}), "Cancel");   // only in the default
   // Index 7 is past both lists (two and three strings), so the fallback finds nothing either.
   EXPECT_EQ(call("getString", {"7"}), "");
   EXPECT_EQ(mTable->getString(7), nullptr);
}

TEST_F(LangTableTest, OnlyDefaultAndCurrentHoldTheirStrings)
{
   testutil::writeFile("l/a.lng", langBytes({"a"}));
   testutil::writeFile("l/b.lng", langBytes({"b"}));
   testutil::writeFile("l/c.lng", langBytes({"c"}));
   // Must exist before the first language is added, as adding A already prints its "activated"
   // message.
   restest::ConsoleCapture capture;
   ASSERT_EQ(mTable->addLanguage("l/a.lng", "A"), 0);
   ASSERT_EQ(mTable->addLanguage("l/b.lng", "B"), 1);
   ASSERT_EQ(mTable->addLanguage("l/c.lng", "C"), 2);
   EXPECT_TRUE(mTable->getLanguage(0)->isLoaded());
   EXPECT_FALSE(mTable->getLanguage(1)->isLoaded());   // loads only when used
   EXPECT_TRUE(capture.contains("Language A [l/a.lng] activated."));

   // Default is now 0 and current 1, so A and B are both loaded.
   mTable->setCurrentLanguage(1);
   EXPECT_TRUE(mTable->getLanguage(1)->isLoaded());
   mTable->setCurrentLanguage(2);   // B was neither default nor current
   EXPECT_FALSE(mTable->getLanguage(1)->isLoaded());
   EXPECT_TRUE(capture.contains("Language B [l/b.lng] deactivated."));
   EXPECT_TRUE(mTable->getLanguage(0)->isLoaded());   // the default stays

   // Current again: "activated" again, strings kept.
   capture.clear();
   mTable->setCurrentLanguage(2);
   EXPECT_TRUE(capture.contains("Language C [l/c.lng] activated."));
   EXPECT_FALSE(capture.contains("deactivated"));
   EXPECT_STREQ(mTable->getString(0), "c");

   // A new default while the old default (A) is also current keeps A loaded.
   mTable->setCurrentLanguage(0);
   // C was held only as the current language, so it is freed; A is now both default and current.
   EXPECT_FALSE(mTable->getLanguage(2)->isLoaded());
   mTable->setDefaultLanguage(1);
   EXPECT_TRUE(mTable->getLanguage(0)->isLoaded());
   EXPECT_TRUE(mTable->getLanguage(1)->isLoaded());
   // Moving the default on frees the old one that is not current.
   mTable->setDefaultLanguage(2);
   EXPECT_FALSE(mTable->getLanguage(1)->isLoaded());
   EXPECT_EQ(mTable->getDefaultLanguage(), 2);
}

TEST_F(LangTableTest, FilesThatCannotBeUsedChangeNothing)
{
   testutil::writeFile("l/a.lng", langBytes({"a"}));
   testutil::writeFile("l/gone.lng", langBytes({"g"}));
   EXPECT_EQ(call("addLanguage", {"l/missing.lng", "Missing"}), "-1");
   EXPECT_EQ(call("getNumLang"), "0");
   EXPECT_EQ(call("getCurrentLanguage"), "-1");
   EXPECT_EQ(call("getString", {"0"}), "");

   EXPECT_EQ(mTable->addLanguage("l/a.lng"), 0);
   // The file must exist when it is added, unlike missing.lng above. As the second language it is
   // not loaded yet, so removing the file afterwards makes its first use fail.
   EXPECT_EQ(mTable->addLanguage("l/gone.lng"), 1);
   std::remove("l/gone.lng");   // known, but no longer opens
   mTable->setCurrentLanguage(1);
   mTable->setDefaultLanguage(1);
   // Both setters had to load language 1 first; as that failed, each index stays at 0 instead of
   // pointing at a language without strings.
   EXPECT_EQ(mTable->getCurrentLanguage(), 0);
   EXPECT_EQ(mTable->getDefaultLanguage(), 0);
   // Numbers out of range change nothing either.
   call("setCurrentLanguage", {"5"});
   call("setDefaultLanguage", {"-1"});
   EXPECT_EQ(mTable->getCurrentLanguage(), 0);
   EXPECT_EQ(mTable->getDefaultLanguage(), 0);
}

TEST_F(LangTableTest, LanguageWithoutFileKeepsItsStrings)
{
   LangFile* made = V_NEW LangFile;
   made->addString("built");
   EXPECT_EQ(mTable->addLanguage(made, "Built"), 0);
   // There is no file to read the strings from again, so deactivating has to leave them in place.
   made->deactivate();
   EXPECT_STREQ(mTable->getString(0), "built");
   EXPECT_STREQ(mTable->getLangName(0), "Built");
   // Without strings and without a file it cannot be chosen.
   LangFile* empty = V_NEW LangFile("Empty");
   // Adding an empty language succeeds and takes index 1; only choosing it is refused.
   EXPECT_EQ(mTable->addLanguage(empty), 1);
   mTable->setCurrentLanguage(1);
   EXPECT_EQ(mTable->getCurrentLanguage(), 0);
}

TEST_F(LangTableTest, CutFileKeepsTheStringsBeforeTheCut)
{
   // The last entry announces 9 bytes but only 3 follow. It would be string 2, the number the
   // message names.
   std::string bytes = langBytes({"one", "two"}) + std::string("\x09" "thr", 4);
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   LangFile lang;
   restest::ConsoleCapture capture;
   // A cut file still counts as loaded; only the console message tells of the lost string.
   EXPECT_TRUE(lang.load(&stream));
   ASSERT_EQ(lang.getNumStrings(), 2u);
   EXPECT_STREQ(lang.getString(1), "two");
   EXPECT_TRUE(capture.contains("LangFile::load - string 2 is cut short"));

   // A full 255-byte entry and an empty file.
   std::string longest = langBytes({std::string(255, 'x')});
   MemStream full(U32(longest.size()), longest.data(), true, false);
   EXPECT_TRUE(lang.load(&full));
   // The same object had two strings before, so a count of 1 shows that loading replaces the old
   // strings and does not append.
   ASSERT_EQ(lang.getNumStrings(), 1u);
   EXPECT_EQ(std::string(lang.getString(0)), std::string(255, 'x'));
   MemStream none(0, nullptr, true, false);
   EXPECT_TRUE(lang.load(&none));
   EXPECT_EQ(lang.getNumStrings(), 0u);
}

TEST_F(LangTableTest, LanguageFileInsideZipArchive)
{
   // The Python lines start at the left margin because the raw string keeps indentation, which
   // Python would reject.
   ASSERT_TRUE(restest::runPython(R"(
import zipfile
with zipfile.ZipFile('game.zip', 'w') as z:
    z.writestr('lang/fr.lng', bytes([3]) + b'oui' + bytes([3]) + b'non')
)"));
   // The manager made in SetUp is older than game.zip, so a new one is started before the mod path
   // is set. The archive's name without .zip then leads the path of the file inside it.
   ResourceManager::destroy();
   ResourceManager::create();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_EQ(mTable->addLanguage("game/lang/fr.lng", "Fr"), 0);
   EXPECT_STREQ(mTable->getString(1), "non");
}

TEST(LangTableNames, I18NVariableNames)
{
   struct Case
   {
      const char* mod;
      // Counts the closing zero: with 10, "I18N::" takes 6 and leaves room for "abc". With 9 the
      // result is null, not a shorter name.
      U32 limit;
      const char* expected;   // null: no name
   } cases[] = {
      {"game", 256, "I18N::game"},
      {"My Mod-2", 256, "I18N::My_Mod_2"},
      {"a..b", 256, "I18N::a_b"},
      {"-x- -", 256, "I18N::_x_"},   // the prefix already ends in no '_'
      {"abcdef", 10, "I18N::abc"},
      {"abc", 9, nullptr},
      {nullptr, 256, nullptr},
   };
   // A run of characters that cannot stand in a name becomes a single '_', so "a..b" gives a_b and
   // "-x- -" gives _x_.
   for (const Case& c : cases)
   {
      char buffer[256];
      const char* got = buildI18NVarName(c.mod, buffer, c.limit);
      if (!c.expected)
         EXPECT_EQ(got, nullptr) << (c.mod ? c.mod : "(null)");
      else
         EXPECT_STREQ(got, c.expected) << c.mod;
   }
   std::string longName(400, 'm');
   char buffer[256];
   // 255 characters and the closing zero fill the buffer: 6 of prefix and 249 of the 400 m's.
   EXPECT_EQ(std::string(buildI18NVarName(longName.c_str(), buffer, 256)).size(), 255u);
}

TEST_F(LangTableTest, ModAndCoreTablesAreFoundByScripts)
{
   EXPECT_EQ(findLangTableForMod("my game"), nullptr);
   Con::evalString("$I18N::my_game = TestLang.getId();");
   EXPECT_EQ(findLangTableForMod("my game"), mTable);
   // Space and hyphen both turn into '_', so the two mod names lead to the same variable.
   EXPECT_EQ(findLangTableForMod("my-game"), mTable);
   SimObject* other = simtest::make<SimObject>("NotATable");
   Con::writeIntVariable("I18N::other", S32(other->getId()));
   // The variable holds the id of a living object, but one of another class, so the lookup has to
   // check the type as well.
   EXPECT_EQ(findLangTableForMod("other"), nullptr);

   restest::ConsoleCapture capture;
   EXPECT_STREQ(Con::evalString("return getCoreLangTable();"), "0");
   Con::evalString("setCoreLangTable(NotATable);");
   EXPECT_TRUE(capture.contains("setCoreLangTable - Unable to find LanTable 'NotATable'"));
   EXPECT_EQ(getCoreLangTable(), nullptr);
   Con::evalString("setCoreLangTable(TestLang);");
   EXPECT_EQ(getCoreLangTable(), mTable);
   EXPECT_EQ(std::string(Con::evalString("return getCoreLangTable();")), simtest::idOf(mTable));
   // A deleted table is no longer the core table.
   mTable->dispose();
   EXPECT_STREQ(Con::evalString("return getCoreLangTable();"), "0");
}
