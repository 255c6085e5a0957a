// A walk over the script interface of a family of classes, taken from the
// engine's own registry (class representatives, their namespaces' method
// entries with their argument counts, and their persistent fields): every
// method is called with a number that no value may hold (NaN, infinities,
// a float past the float range, integers past an int) in each argument
// position, the others plausible, and every field is set to each. After
// each call the receiver's fields and argument-free getters are read back:
// none may hold such a number, and a call refused with "Invalid value"
// must have changed none of them.
#pragma once

#include "unit/console/consoleTestUtil.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace numberwalk
{
   // The numbers walked, written as scripts may write them. A text that
   // reads back unchanged is an echo of a text argument; a number stored
   // and read back is written otherwise ("nan", "inf", "2147483647").
   inline const std::vector<std::string>& badValues()
   {
      static const std::vector<std::string> values = {"NaN", "Inf", "-Inf", "1E39", "2147483648.0", "-2147483648.0"};
      return values;
   }

   // How a bad number sits in an argument: alone, in a point (either
   // place) or last of four (a colour or an area).
   inline std::vector<std::string> forms(const std::string& value)
   {
      return {value, value + " 1", "1 " + value, "1 1 1 " + value};
   }

   // A method or field the walk leaves out, with the reason.
   struct LeftOut
   {
      const char* className;
      const char* name;
      const char* reason;
   };

   // True when a word of a read-back text is a number no value may hold:
   // infinite or NaN, past the float range, or an integer past an int or
   // at its largest (what a number past it saturates to).
   inline bool isBadNumber(const std::string& word)
   {
      const char* s = word.c_str();
      char* end = nullptr;
      const double v = std::strtod(s, &end);
      if (end == s)
         return false;
      if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
         return true;
      const bool integer = word.find_first_not_of("-0123456789") == std::string::npos;
      return integer && (v >= 2147483647.0 || v < -2147483648.0);
   }

   inline std::vector<std::string> words(const std::string& text)
   {
      std::vector<std::string> list;
      std::string word;
      for (char c : text)
      {
         if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',')
         {
            if (!word.empty())
               list.push_back(word);
            word.clear();
         }
         else
            word += c;
      }
      if (!word.empty())
         list.push_back(word);
      return list;
   }

   // The words of after that are bad numbers and were not in before.
   inline std::string newBadNumbers(const std::string& before, const std::string& after)
   {
      std::set<std::string> old;
      for (const std::string& w : words(before))
         old.insert(w);
      std::string bad;
      for (const std::string& w : words(after))
         if (isBadNumber(w) && !old.count(w))
            bad += (bad.empty() ? "" : " ") + w;
      return bad;
   }

   inline bool isNative(const NamespaceEntry* e)
   {
      return e->mKind >= StringCallbackKind && e->mKind <= BoolCallbackKind;
   }

   inline bool isGetterName(const char* name)
   {
      return (std::strncmp(name, "get", 3) == 0 && name[3] >= 'A' && name[3] <= 'Z') ||
             (std::strncmp(name, "is", 2) == 0 && name[2] >= 'A' && name[2] <= 'Z');
   }

   // Calls a method on an object with its arguments (argv[0] the name,
   // argv[1] filled in with the id); the result text copied.
   inline std::string call(SimObject* object, const std::string& name, const std::vector<std::string>& args)
   {
      std::vector<const char*> argv;
      argv.push_back(name.c_str());
      argv.push_back("");
      for (const std::string& a : args)
         argv.push_back(a.c_str());
      const char* result = Con::execute(object, S32(argv.size()), argv.data());
      return result ? result : "";
   }

   class Walker
   {
   public:
      // leftOut: methods and fields not walked, by class (or "*" for any
      // class) and name; getterLeftOut: getters that are not read back.
      Walker(std::vector<LeftOut> leftOut, std::vector<LeftOut> getterLeftOut)
         : mLeftOut(std::move(leftOut)), mGetterLeftOut(std::move(getterLeftOut))
      {
      }

      // What went wrong, one line each.
      std::vector<std::string> failures;
      // Counts of what was walked.
      U32 methods = 0, calls = 0, fields = 0;

      // Called after each method's calls (draw a frame, step the scene).
      std::function<void()> afterMethod;
      // Called after each call; true when it changed what the walk reads
      // (it keeps what calls grow, a path's nodes, within bounds).
      std::function<bool()> afterCall;
      // Candidates for plausible arguments besides numbers (object names,
      // enumeration labels); the walk adds the labels of the receiver's
      // enumeration fields.
      std::vector<std::string> plausible;

      static bool isLeftOut(const std::vector<LeftOut>& list, const char* className, const char* name)
      {
         for (const LeftOut& l : list)
            if ((std::strcmp(l.className, "*") == 0 || std::strcmp(l.className, className) == 0) &&
                strCompareNoCase(l.name, name) == 0)
               return true;
         return false;
      }

      // The receiver's state: every element of every persistent field that
      // holds numbers, and every getter without arguments.
      std::map<std::string, std::string> readState(SimObject* object)
      {
         std::map<std::string, std::string> state;
         for (AbstractClassRep* rep = object->classRep(); rep; rep = rep->getParentClass())
            for (const FieldRecord& f : rep->getFieldList())
            {
               if (!f.hasStorage() || !holdsNumbers(f.type))
                  continue;
               const S32 count = f.elementCount < 4 ? f.elementCount : 4;
               for (S32 i = 0; i < count; i++)
               {
                  const std::string index = std::to_string(i);
                  const char* text = object->getFieldText(f.name, f.elementCount > 1 ? index.c_str() : nullptr);
                  state[std::string(f.name) + "[" + index + "]"] = text ? text : "";
               }
            }
         std::set<std::string> seen;
         for (Namespace* ns = object->getNamespace(); ns; ns = ns->getParent())
            for (NamespaceEntry* e = ns->getEntryList(); e; e = e->mNext)
            {
               if (!isNative(e) || e->mStaticMethod || !isGetterName(e->mFunctionName))
                  continue;
               if (!seen.insert(e->mFunctionName).second)
                  continue;
               if (e->mMinArgs > 2 || (e->mMaxArgs != 0 && e->mMaxArgs < 2))
                  continue;
               const char* className = ns->getName() ? ns->getName() : "";
               if (isLeftOut(mGetterLeftOut, className, e->mFunctionName))
                  continue;
               state[std::string(e->mFunctionName) + "()"] = call(object, e->mFunctionName, {});
            }
         for (const std::string& key : mUnstable)
            state.erase(key);
         return state;
      }

      // Reads the state twice; what differs between the reads (clocks,
      // counters) is left out of every later comparison.
      void settle(SimObject* object)
      {
         std::map<std::string, std::string> a = readState(object);
         std::map<std::string, std::string> b = readState(object);
         for (const auto& [key, value] : a)
            if (b[key] != value)
               mUnstable.insert(key);
      }

      // Walks the methods of rep's own namespace on the receiver, then its
      // fields. The receiver is looked up by id after each call; the walk
      // stops when a call deleted it.
      void walkClass(AbstractClassRep* rep, SimObject* receiver)
      {
         if (std::getenv("NUMBER_WALK_TRACE"))
            std::fprintf(stderr, "class %s at call %u\n", rep->getClassName(), calls);
         const SimId id = receiver->getId();
         const std::string className = rep->getClassName();
         std::vector<std::string> candidates = plausible;
         for (AbstractClassRep* r = receiver->classRep(); r; r = r->getParentClass())
            for (const FieldRecord& f : r->getFieldList())
               if (f.enumTable)
                  for (S32 i = 0; i < f.enumTable->size; i++)
                     candidates.push_back(f.enumTable->table[i].label);
         mUnstable.clear();
         settle(receiver);

         std::vector<NamespaceEntry*> entries;
         if (Namespace* ns = rep->getNameSpace())
            for (NamespaceEntry* e = ns->getEntryList(); e; e = e->mNext)
               if (isNative(e) && !e->mStaticMethod && !isLeftOut(mLeftOut, className.c_str(), e->mFunctionName))
                  entries.push_back(e);
         for (NamespaceEntry* e : entries)
         {
            SimObject* object = Sim::objectById(id);
            if (!object)
               return;
            walkMethod(className, e, object, candidates);
            if (!Sim::objectById(id))
            {
               failures.push_back(className + "::" + e->mFunctionName + " deleted its receiver");
               return;
            }
            if (afterMethod)
               afterMethod();
         }
         if (SimObject* object = Sim::objectById(id))
            walkFields(rep, object);
      }

   private:
      static bool holdsNumbers(S32 type)
      {
         return type != TypeString && type != TypeCaseString && type != TypeFilename;
      }

      static U32 noisyLines(const contest::CapturedOutput& out)
      {
         U32 n = 0;
         for (const contest::Message& m : out.messages())
            n += m.level != ConsoleLevelNormal;
         return n;
      }

      // True when the call was refused: an error naming the method or
      // field called ("Class::name() - Invalid value ...", "Class::name -
      // ...", "... is kept"). A refusal further down (a setter the call's
      // result reached) leaves the call applied.
      static bool refused(const contest::CapturedOutput& out, const std::string& name)
      {
         std::string lower = name;
         for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
         for (const contest::Message& m : out.messages())
         {
            if (m.level != ConsoleLevelError)
               continue;
            std::string text = m.text;
            for (char& c : text)
               c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t at = text.find("::" + lower);
            if (at != std::string::npos && at < text.find(" - ") + 1 &&
                (text.find("invalid value") != std::string::npos || text.find("is kept") != std::string::npos))
               return true;
         }
         return false;
      }

      static std::string lowered(std::string text)
      {
         for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
         return text;
      }

      // Compares the states around one call; records what went wrong.
      void judge(const std::string& what, const std::map<std::string, std::string>& before,
                 const std::map<std::string, std::string>& after, const std::string& given, bool wasRefused)
      {
         for (const auto& [key, value] : after)
         {
            auto old = before.find(key);
            const std::string oldValue = old == before.end() ? std::string() : old->second;
            // A text argument kept as it was given is no number (texts are
            // interned without regard to case: "NaN" may come back in the
            // letters another caller interned it in first).
            const bool echo = lowered(value).find(lowered(given)) != std::string::npos;
            const std::string bad = newBadNumbers(oldValue, value);
            if (!bad.empty() && !echo)
               failures.push_back(what + ": " + key + " holds \"" + value + "\"");
            else if (wasRefused && old != before.end() && oldValue != value)
               failures.push_back(what + " was refused but changed " + key + " from \"" + oldValue + "\" to \"" +
                                  value + "\"");
         }
      }

      static std::string describe(const std::string& className, const char* name, const std::vector<std::string>& args)
      {
         std::string text = className + "::" + name + "(";
         for (size_t i = 0; i < args.size(); i++)
            text += (i ? ", \"" : "\"") + args[i] + "\"";
         return text + ")";
      }

      // Plausible arguments for argc: per position, the candidate after
      // which the call prints the fewest warnings and errors.
      std::vector<std::string> chooseFillers(SimObject* object, NamespaceEntry* e, U32 count,
                                             const std::vector<std::string>& candidates)
      {
         std::vector<std::string> args(count, "1");
         for (U32 p = 0; p < count; p++)
         {
            U32 best = ~0u;
            std::string bestText = "1";
            for (const std::string& c : candidates)
            {
               args[p] = c;
               contest::CapturedOutput out;
               call(object, e->mFunctionName, args);
               const U32 noise = noisyLines(out);
               if (noise < best)
               {
                  best = noise;
                  bestText = c;
               }
               if (noise == 0 || !Sim::objectById(object->getId()))
                  break;
            }
            args[p] = bestText;
            if (!Sim::objectById(object->getId()))
               break;
         }
         return args;
      }

      void walkMethod(const std::string& className, NamespaceEntry* e, SimObject* object,
                      std::vector<std::string> candidates)
      {
         methods++;
         const SimId id = object->getId();
         const S32 least = e->mMinArgs > 2 ? e->mMinArgs : 2;
         S32 most = e->mMaxArgs == 0 ? least + 4 : e->mMaxArgs;
         if (most > least + 4)
            most = least + 4;
         candidates.insert(candidates.begin(), {"1", "0.5 0.5", "1 1 1 1"});
         std::map<std::string, std::string> state = readState(object);
         for (S32 argc = least; argc <= most; argc++)
         {
            const U32 count = U32(argc - 2);
            if (count == 0)
               continue;
            const std::vector<std::string> fillers = chooseFillers(object, e, count, candidates);
            if (!Sim::objectById(id))
               return;
            state = readState(object);
            for (U32 p = 0; p < count; p++)
               for (const std::string& value : badValues())
                  for (const std::string& form : forms(value))
                  {
                     std::vector<std::string> args = fillers;
                     args[p] = form;
                     if (std::getenv("NUMBER_WALK_TRACE"))
                        std::fprintf(stderr, "%s\n", describe(className, e->mFunctionName, args).c_str());
                     contest::CapturedOutput out;
                     call(object, e->mFunctionName, args);
                     calls++;
                     if (!Sim::objectById(id))
                        return;
                     std::map<std::string, std::string> after = readState(object);
                     judge(describe(className, e->mFunctionName, args), state, after, form, refused(out, e->mFunctionName));
                     state = std::move(after);
                     if (afterCall && afterCall())
                     {
                        if (!Sim::objectById(id))
                           return;
                        state = readState(object);
                     }
                  }
         }
      }

      void walkFields(AbstractClassRep* rep, SimObject* object)
      {
         const std::string className = rep->getClassName();
         std::map<std::string, std::string> state = readState(object);
         AbstractClassRep* parent = rep->getParentClass();
         for (const FieldRecord& f : rep->getFieldList())
         {
            // A field the parent class has is walked with the parent.
            if (!f.hasStorage() || !holdsNumbers(f.type) || isLeftOut(mLeftOut, className.c_str(), f.name) ||
                (parent && parent->fieldByName(f.name)))
               continue;
            fields++;
            for (const std::string& value : badValues())
               for (const std::string& form : forms(value))
               {
                  contest::CapturedOutput out;
                  object->setFieldText(f.name, f.elementCount > 1 ? "0" : nullptr, form.c_str());
                  calls++;
                  if (!Sim::objectById(object->getId()))
                     return;
                  std::map<std::string, std::string> after = readState(object);
                  judge(className + "." + f.name + " = \"" + form + "\"", state, after, form, refused(out, f.name));
                  state = std::move(after);
               }
         }
      }

      std::vector<LeftOut> mLeftOut;
      std::vector<LeftOut> mGetterLeftOut;
      std::set<std::string> mUnstable;
   };

   // Every class representative for which keep is true.
   inline std::vector<AbstractClassRep*> classes(const std::function<bool(AbstractClassRep*)>& keep)
   {
      std::vector<AbstractClassRep*> list;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         if (keep(rep))
            list.push_back(rep);
      return list;
   }

   // Classes other tests define for their own cases: fixtures, not the
   // engine's.
   inline bool definedByTests(const char* className)
   {
      static const char* const names[] = {"k2dBatchTestFlat", "k2dBatchTestPlain", "k2dTestQuad", "k2dTestRedBox",
                                          "k2dTestSceneView", "CountingTickCtrl", "InspectorBrokenRow",
                                          "InspectorProbe", "LbProbeTool", "CostTableRow", "CostTableLine"};
      for (const char* name : names)
         if (std::strcmp(name, className) == 0)
            return true;
      return false;
   }

   inline bool derivesFrom(AbstractClassRep* rep, const char* base)
   {
      for (AbstractClassRep* r = rep; r; r = r->getParentClass())
         if (std::strcmp(r->getClassName(), base) == 0)
            return true;
      return false;
   }
}
