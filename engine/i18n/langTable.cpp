/*
 * Serves translated strings by number from a set of language files. A LangFile holds one
 * language's strings, where the id is the index in file order; a LangTable owns the files and
 * keeps one as current and one as default. Files are read when a language is made current or
 * default and dropped when it is neither. Lookups try the current language first and then the
 * default. Further functions find a table through a console variable built from a mod's name, and
 * script wrappers sit on top.
 */
#include "i18n/langTable.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

// ---------------------------------------------------------------------------
// LangFile

LangFile::LangFile(const char* langName)
{
   setLangName(langName);
}

LangFile::~LangFile()
{
   freeTable();
   V_FREE(mLangName);
   V_FREE(mLangFile);
}

void LangFile::freeTable()
{
   for (U32 i = 0; i < mStrings.size(); i++)
      V_FREE(mStrings[i]);
   mStrings.clear();
}

void LangFile::addString(const char* text)
{
   // A null text still takes a slot, so the ids of the strings after it do not shift.
   mStrings.push_back(V_STRDUP(text ? text : ""));
}

bool LangFile::load(Stream* stream)
{
   // The old strings go first, so a null stream leaves the table empty and counts as success.
   freeTable();
   if (!stream)
      return true;
   // A stream that knows its length stops exactly at its end; any other
   // stops when the next length byte cannot be read.
   const bool positional = stream->supports(Stream::StreamPosition);
   for (;;)
   {
      if (positional && stream->tell() >= stream->length())
         break;
      if (stream->getStatus() != Stream::StreamOk)
         break;
      // Each string is a length byte followed by that many characters without a terminator: the
      // bytes 2, H, i, 0 give "Hi" as id 0 and an empty string as id 1.
      U8 length = 0;
      if (!stream->read(&length) || stream->getStatus() != Stream::StreamOk)
      {
         // Running out of data at this point is the normal end for a stream of unknown length, so
         // only other failures are reported for it.
         if (positional || stream->getStatus() != Stream::StreamEOS)
            Con::error("LangFile::load - string %u cannot be read (%s)", mStrings.size(),
                       Stream::statusName(stream->getStatus()));
         break;
      }
      // One byte can say at most 255, which leaves room for the terminator at index 255.
      char buffer[256];
      if (length > 0 && (!stream->readBytes(length, buffer) || stream->getStatus() != Stream::StreamOk))
      {
         Con::error("LangFile::load - string %u is cut short (%s); the strings before it are kept",
                    mStrings.size(), Stream::statusName(stream->getStatus()));
         break;
      }
      buffer[length] = 0;
      addString(buffer);
   }
   // Reached after a read error too. Ids past the break then give null, and LangTable::getString
   // turns to the default language for them.
   return true;
}

bool LangFile::activate()
{
   // Tested before the file name, so a table filled through addString counts as active without a
   // file.
   if (isLoaded())
      return true;
   if (!mLangFile)
      return false;
   Stream* stream = gResourceManager ? gResourceManager->openFile(mLangFile) : nullptr;
   if (!stream)
      return false;
   bool ok = load(stream);
   gResourceManager->disposeStream(stream);
   return ok;
}

void LangFile::deactivate()
{
   // Strings that did not come from a file are kept, because activate could not bring them back.
   if (mLangFile && isLoaded())
      freeTable();
}

const char* LangFile::getString(S32 id) const
{
   // The sign is tested first, since a negative id would become a large unsigned number in the
   // cast.
   if (id < 0 || U32(id) >= mStrings.size())
      return nullptr;
   return mStrings[U32(id)];
}

void LangFile::setLangName(const char* name)
{
   V_FREE(mLangName);
   mLangName = name ? V_STRDUP(name) : nullptr;
}

void LangFile::setLangFile(const char* fileName)
{
   V_FREE(mLangFile);
   mLangFile = fileName ? V_STRDUP(fileName) : nullptr;
}

// ---------------------------------------------------------------------------
// LangTable

IMPLEMENT_CONOBJECT(LangTable);

LangTable::LangTable() = default;

LangTable::~LangTable()
{
   // The table owns its languages, including those handed in through addLanguage.
   for (U32 i = 0; i < mLangTable.size(); i++)
      delete mLangTable[i];
   mLangTable.clear();
}

S32 LangTable::addLanguage(LangFile* lang, const char* name)
{
   if (!lang)
      return -1;
   // A null name keeps the one the language already has.
   if (name)
      lang->setLangName(name);
   mLangTable.push_back(lang);
   S32 number = S32(mLangTable.size()) - 1;
   // The first language that loads becomes both default and current. If it fails to load, the
   // fields stay -1 and the next language added gets its turn.
   if (mDefaultLang == -1)
      setDefaultLanguage(number);
   if (mCurrentLang == -1)
      setCurrentLanguage(number);
   return number;
}

S32 LangTable::addLanguage(const char* fileName, const char* name)
{
   LangFile* lang = V_NEW LangFile(name);
   // The file is only located here; reading waits until the language is activated. A file that is
   // not found adds nothing and gives -1.
   if (fileName && gResourceManager && gResourceManager->locate(fileName))
   {
      lang->setLangFile(fileName);
      return addLanguage(lang);
   }
   delete lang;
   return -1;
}

const char* LangTable::getString(S32 id) const
{
   // Only null leads on to the default: an empty string in the current language counts as a
   // translation and is returned.
   if (isValid(mCurrentLang))
      if (const char* s = mLangTable[U32(mCurrentLang)]->getString(id))
         return s;
   if (isValid(mDefaultLang) && mDefaultLang != mCurrentLang)
      return mLangTable[U32(mDefaultLang)]->getString(id);
   return nullptr;
}

void LangTable::setDefaultLanguage(S32 langId)
{
   // The new language is loaded before the old one is dropped, so a failed load leaves the
   // previous default in force.
   if (!isValid(langId) || !mLangTable[U32(langId)]->activate())
      return;
   // The old default stays loaded while it is also the current language. With default 0 and
   // current 1, choosing 2 unloads 0; with both at 0, it stays.
   if (isValid(mDefaultLang) && mDefaultLang != langId && mDefaultLang != mCurrentLang)
      mLangTable[U32(mDefaultLang)]->deactivate();
   mDefaultLang = langId;
}

static const char* orEmpty(const char* s)
{
   return s ? s : "";
}

void LangTable::setCurrentLanguage(S32 langId)
{
   if (!isValid(langId) || !mLangTable[U32(langId)]->activate())
      return;
   LangFile* lang = mLangTable[U32(langId)];
   // Name and file may be null, which %s must not be given, hence orEmpty.
   Con::print("Language %s [%s] activated.", orEmpty(lang->getLangName()), orEmpty(lang->getLangFile()));
   // The mirror of the test in setDefaultLanguage: the old language is kept if the default still
   // needs it.
   if (isValid(mCurrentLang) && mCurrentLang != langId && mCurrentLang != mDefaultLang)
   {
      LangFile* old = mLangTable[U32(mCurrentLang)];
      old->deactivate();
      Con::print("Language %s [%s] deactivated.", orEmpty(old->getLangName()), orEmpty(old->getLangFile()));
   }
   mCurrentLang = langId;
}

const char* LangTable::getLangName(S32 langId) const
{
   return isValid(langId) ? mLangTable[U32(langId)]->getLangName() : nullptr;
}

LangFile* LangTable::getLanguage(S32 langId) const
{
   return isValid(langId) ? mLangTable[U32(langId)] : nullptr;
}

// ---------------------------------------------------------------------------
// Finding a table

static SimObjectPtr<LangTable> sCoreLangTable;

LangTable* getCoreLangTable()
{
   return sCoreLangTable.get();
}

void setCoreLangTable(LangTable* table)
{
   sCoreLangTable = table;
}

const char* buildI18NVarName(const char* modName, char* buffer, U32 limit)
{
   if (buffer && limit > 0)
      buffer[0] = 0;
   // A limit of 10 is the smallest accepted: six prefix characters, three from the name and the
   // terminator.
   if (!modName || !buffer || limit <= 9)
      return nullptr;
   static const char kPrefix[] = "I18N::";
   std::memcpy(buffer, kPrefix, sizeof(kPrefix));
   U32 length = sizeof(kPrefix) - 1;
   // Letters and digits are kept, and a run of other characters becomes one underscore: "my
   // mod--2" gives "I18N::my_mod_2". A name too long for the buffer is cut, so two names that
   // differ only beyond the cut share a variable.
   for (const char* p = modName; *p && length < limit - 1; p++)
   {
      if (charIsAlnum(U8(*p)))
         buffer[length++] = *p;
      else if (buffer[length - 1] != '_')
         buffer[length++] = '_';
   }
   buffer[length] = 0;
   return buffer;
}

LangTable* findLangTableForMod(const char* modName)
{
   char name[256];
   if (!buildI18NVarName(modName, name, sizeof(name)))
      return nullptr;
   // The variable holds the table's object id, and 0 means none is registered. An id that belongs
   // to another kind of object gives null through the cast.
   S32 id = Con::readIntVariable(name, 0);
   if (id == 0)
      return nullptr;
   return dynamic_cast<LangTable*>(Sim::objectById(SimId(id)));
}

// ---------------------------------------------------------------------------
// Script interface

ConsoleMethod(LangTable, addLanguage, S32, 3, 4, "(string filename, [string languageName])")
{
   char path[1024];
   // Returns -1, the same answer as for a file that is not found.
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
      return -1;
   return object->addLanguage(path, argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(LangTable, getString, const char*, 3, 3, "(string filename)")
{
   // The argument is read as the numeric string id. The result is copied, because the stored
   // string is freed when its language is unloaded.
   const char* s = object->getString(strToInt(argv[2]));
   if (!s)
      return "";
   char* out = Con::resultBuffer(U32(std::strlen(s)) + 1);
   std::strcpy(out, s);
   return out;
}

ConsoleMethod(LangTable, setDefaultLanguage, void, 3, 3, "(int language)")
{
   object->setDefaultLanguage(strToInt(argv[2]));
}

ConsoleMethod(LangTable, setCurrentLanguage, void, 3, 3, "(int language)")
{
   object->setCurrentLanguage(strToInt(argv[2]));
}

ConsoleMethod(LangTable, getCurrentLanguage, S32, 2, 2, "")
{
   return object->getCurrentLanguage();
}

ConsoleMethod(LangTable, getLangName, const char*, 3, 3, "(int language)")
{
   const char* name = object->getLangName(strToInt(argv[2]));
   if (!name)
      return "";
   char* out = Con::resultBuffer(U32(std::strlen(name)) + 1);
   std::strcpy(out, name);
   return out;
}

ConsoleMethod(LangTable, getNumLang, S32, 2, 2, "")
{
   return object->getNumLang();
}

ConsoleFunction(getCoreLangTable, S32, 1, 1, "")
{
   LangTable* table = getCoreLangTable();
   // A missing table is reported as 0, the value findLangTableForMod also treats as none.
   return table ? S32(table->getId()) : 0;
}

ConsoleFunction(setCoreLangTable, void, 2, 2, "(LangTable)")
{
   LangTable* table = dynamic_cast<LangTable*>(Sim::lookupObject(argv[1]));
   // An unknown name, or an object of another class, leaves the table set earlier in place.
   if (!table)
   {
      Con::error("setCoreLangTable - Unable to find LanTable '%s'", argv[1]);
      return;
   }
   setCoreLangTable(table);
}
