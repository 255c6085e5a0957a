// Language tables: numbered strings in several languages, so that one set of
// screens can show its texts in the player's language.
//
// A LangFile is one language: a list of strings (the position is the id),
// a name, and the file the strings load from. The file is a plain sequence
// of entries, each a length byte followed by that many bytes of UTF-8 text.
// Its strings are held only while the language is in use.
//
// A LangTable is a script object holding languages, a default language and a
// current one; a lookup tries the current language, then the default. Only
// the default and the current language hold their strings at a time.
//
// GUI controls find their table through the global variable named by
// buildI18NVarName for their mod ("I18N::" and the mod name).
#pragma once

#include "console/simObject.h"
#include "core/tVector.h"

class Stream;

class LangFile
{
public:
   explicit LangFile(const char* langName = nullptr);
   virtual ~LangFile();

   // Frees the strings, then reads entries to the end of the stream. A
   // truncated last entry is reported and dropped. Returns true.
   bool load(Stream* stream);
   // Loads the strings from the file when they are not held; false when
   // there are none and no file (or the file cannot be opened).
   bool activate();
   // Frees the strings of a language that can load them again.
   void deactivate();
   bool isLoaded() const { return mStrings.size() > 0; }

   // The string with that id, or null (any id outside the list).
   const char* getString(S32 id) const;
   void addString(const char* text);
   U32 getNumStrings() const { return mStrings.size(); }

   void setLangName(const char* name);
   const char* getLangName() const { return mLangName; }
   void setLangFile(const char* fileName);
   const char* getLangFile() const { return mLangFile; }

   LangFile(const LangFile&) = delete;
   LangFile& operator=(const LangFile&) = delete;

private:
   void freeTable();

   Vector<char*> mStrings;
   char* mLangName = nullptr;
   char* mLangFile = nullptr;
};

class LangTable : public SimObject
{
   typedef SimObject Parent;

public:
   LangTable();
   ~LangTable() override;
   DECLARE_CONOBJECT(LangTable);

   // Appends the language (the table owns it from now on); the first one
   // becomes default and current. Returns its number.
   S32 addLanguage(LangFile* lang, const char* name = nullptr);
   // Adds the language of a file that exists; -1 (nothing kept) otherwise.
   S32 addLanguage(const char* fileName, const char* name = nullptr);

   // The current language's string, else the default language's, else null.
   const char* getString(S32 id) const;

   void setDefaultLanguage(S32 langId);
   void setCurrentLanguage(S32 langId);
   S32 getDefaultLanguage() const { return mDefaultLang; }
   S32 getCurrentLanguage() const { return mCurrentLang; }

   S32 getNumLang() const { return S32(mLangTable.size()); }
   const char* getLangName(S32 langId) const;
   LangFile* getLanguage(S32 langId) const;

private:
   bool isValid(S32 langId) const { return langId >= 0 && langId < S32(mLangTable.size()); }

   Vector<LangFile*> mLangTable;
   S32 mDefaultLang = -1;
   S32 mCurrentLang = -1;
};

// The variable name under which scripts register a mod's table: "I18N::"
// and the mod name with each run of characters other than letters and digits
// turned into one '_', at most limit - 1 characters long. Null (and an empty
// buffer when there is room) for no mod name or a limit of 9 or less.
const char* buildI18NVarName(const char* modName, char* buffer, U32 limit);
// The table registered for the mod, or null.
LangTable* findLangTableForMod(const char* modName);
// The table set with setCoreLangTable, or null.
LangTable* getCoreLangTable();
void setCoreLangTable(LangTable* table);
