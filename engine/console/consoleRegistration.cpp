// Static registration records of native script functions and methods, their
// application at console start-up, and the native call rules.
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleStaticMethod.h"
#include "console/nativeObjectCheck.h"
#include "console/simObject.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformString.h"

#include <unordered_set>
#include <utility>

ConsoleRegistration* ConsoleRegistration::smFirst = nullptr;

namespace
{
   struct PairHash
   {
      std::size_t operator()(const std::pair<const void*, const void*>& p) const
      {
         return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
      }
   };

   Namespace* namespaceForClass(const char* className)
   {
      return className ? Con::namespaceByName(gStringTable->intern(className)) : Namespace::global();
   }

   // The documentation of the last group marker constructed with one; a
   // closing marker (without text) takes it over.
   const char* gLastGroupDocumentation = nullptr;
}

void ConsoleRegistration::setup(const char* cls, const char* nm, const char* use, S32 mn, S32 mx)
{
   className = cls;
   name = nm;
   usage = use ? use : "";
   minArgs = mn;
   maxArgs = mx;
   mNext = smFirst;
   smFirst = this;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* nm, StringCallback cb, const char* use,
                                         S32 mn, S32 mx)
{
   setup(cls, nm, use, mn, mx);
   stringCallback = cb;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* nm, IntCallback cb, const char* use,
                                         S32 mn, S32 mx)
{
   setup(cls, nm, use, mn, mx);
   intCallback = cb;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* nm, FloatCallback cb, const char* use,
                                         S32 mn, S32 mx)
{
   setup(cls, nm, use, mn, mx);
   floatCallback = cb;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* nm, VoidCallback cb, const char* use,
                                         S32 mn, S32 mx)
{
   setup(cls, nm, use, mn, mx);
   voidCallback = cb;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* nm, BoolCallback cb, const char* use,
                                         S32 mn, S32 mx)
{
   setup(cls, nm, use, mn, mx);
   boolCallback = cb;
}

ConsoleRegistration::ConsoleRegistration(const char* cls, const char* groupName, const char* documentation)
{
   if (documentation)
      gLastGroupDocumentation = documentation;
   else
      documentation = gLastGroupDocumentation;
   setup(cls, groupName, documentation, -1, -2);
   groupMarker = true;
}

void ConsoleRegistration::applyRegistrations()
{
   // A name met for the first time in a namespace that had no entries when
   // this pass first met it cannot be there yet: its entry is made without
   // searching the namespace's list (a search per registration made start-up
   // quadratic in the size of the large namespaces).
   std::unordered_set<Namespace*> searched;     // namespaces that had entries before
   std::unordered_set<Namespace*> started;      // namespaces met in this pass
   std::unordered_set<std::pair<const void*, const void*>, PairHash> added;

   // From the head (the record constructed last): of two registrations of
   // one name, the one constructed first is applied last and stays.
   for (ConsoleRegistration* r = smFirst; r; r = r->mNext)
   {
      Namespace* ns = namespaceForClass(r->className);
      if (started.insert(ns).second && ns->getEntryList())
         searched.insert(ns);
      if (r->groupMarker)
      {
         ns->addGroupMarker(r->name, r->usage);
         // The marker's entry is the newest one; a function of that name
         // after it must find it.
         added.insert({ns, ns->getEntryList()->mFunctionName});
         continue;
      }
      InternedString name = gStringTable->intern(r->name);
      bool knownNew = !searched.count(ns) && added.insert({ns, name}).second;
      if (r->stringCallback)
         ns->addNative(name, r->stringCallback, r->usage, r->minArgs, r->maxArgs, knownNew);
      else if (r->intCallback)
         ns->addNative(name, r->intCallback, r->usage, r->minArgs, r->maxArgs, knownNew);
      else if (r->floatCallback)
         ns->addNative(name, r->floatCallback, r->usage, r->minArgs, r->maxArgs, knownNew);
      else if (r->voidCallback)
         ns->addNative(name, r->voidCallback, r->usage, r->minArgs, r->maxArgs, knownNew);
      else if (r->boolCallback)
         ns->addNative(name, r->boolCallback, r->usage, r->minArgs, r->maxArgs, knownNew);
   }
   ConsoleStaticRegistration::markStaticEntries();
}

ConsoleStaticRegistration* ConsoleStaticRegistration::smFirstStatic = nullptr;

void ConsoleStaticRegistration::markStaticEntries()
{
   for (ConsoleStaticRegistration* r = smFirstStatic; r; r = r->mNextStatic)
   {
      Namespace* ns = Con::namespaceByName(gStringTable->intern(r->className));
      if (NamespaceEntry* entry = ns ? ns->findOwnEntry(gStringTable->intern(r->name)) : nullptr)
         entry->mStaticMethod = true;
   }
}

namespace Con
{
#define V_NATIVE_ADDERS(CallbackType)                                                                \
   void addNativeFunction(const char* name, CallbackType cb, const char* usage, S32 minArgs, S32 maxArgs) \
   {                                                                                                 \
      Namespace::global()->addNative(gStringTable->intern(name), cb, usage, minArgs, maxArgs);       \
   }                                                                                                 \
   void addNativeMethod(const char* className, const char* name, CallbackType cb, const char* usage,  \
                        S32 minArgs, S32 maxArgs)                                                    \
   {                                                                                                 \
      namespaceForClass(className)->addNative(gStringTable->intern(name), cb, usage, minArgs, maxArgs); \
   }

   V_NATIVE_ADDERS(StringCallback)
   V_NATIVE_ADDERS(IntCallback)
   V_NATIVE_ADDERS(FloatCallback)
   V_NATIVE_ADDERS(VoidCallback)
   V_NATIVE_ADDERS(BoolCallback)

#undef V_NATIVE_ADDERS

   void addGroupMarker(const char* className, const char* groupName, const char* documentation)
   {
      namespaceForClass(className)->addGroupMarker(groupName, documentation);
   }

   void applyRegistrations()
   {
      ConsoleRegistration::applyRegistrations();
   }
}

// ---------------------------------------------------------------------------
// The class of a native method's object

namespace
{
   // The engine class whose method a native entry is, or null (a global
   // function, a static method). While a package is active, the entries a
   // namespace held before sit in the package's namespace of the same name.
   const AbstractClassRep* methodClassOf(const NamespaceEntry* entry)
   {
      if (entry->mStaticMethod || entry->mKind < StringCallbackKind || entry->mKind > BoolCallbackKind)
         return nullptr;
      Namespace* ns = entry->mNamespace;
      if (!ns || !ns->getName())
         return nullptr;
      if (const AbstractClassRep* rep = ns->getClassRep())
         return rep;
      if (!ns->getPackage())
         return nullptr;
      Namespace* base = Namespace::find(ns->getName());
      return base ? base->getClassRep() : nullptr;
   }
}

namespace Con
{
   bool nativeAcceptsObjectSlow(const NamespaceEntry* entry, SimObject* object)
   {
      const AbstractClassRep* methodClass = methodClassOf(entry);
      if (!methodClass)
         return true;
      if (object)
      {
         for (const AbstractClassRep* walk = object->classRep(); walk; walk = walk->getParentClass())
            if (walk == methodClass)
               return true;
         Con::error("%s::%s - object %d (%s) is not of that class.", methodClass->getClassName(),
                    entry->mFunctionName, S32(object->getId()), object->getClassName());
      }
      else
         Con::error("%s::%s - no object to call the method on.", methodClass->getClassName(), entry->mFunctionName);
      return false;
   }

   const char* emptyNativeResult(const NamespaceEntry* entry)
   {
      switch (entry->mKind)
      {
      case IntCallbackKind:
      case FloatCallbackKind:
      case BoolCallbackKind:
         return "0";
      default:
         return "";
      }
   }
}

// ---------------------------------------------------------------------------
// NamespaceEntry

void NamespaceEntry::clear()
{
   if (mCode)
   {
      CodeBlock* block = mCode;
      mCode = nullptr;
      block->decRefCount();
   }
   mFunctionOffset = 0;
   mStaticMethod = false;
   cb.mStringCallback = nullptr;
}

const char* NamespaceEntry::invoke(S32 argc, const char** argv, EvalContext* state)
{
   if (mKind == ScriptFunctionKind)
   {
      if (!mFunctionOffset || !mCode)
         return "";
      return mCode->interpret(mFunctionOffset, mFunctionName, mNamespace, U32(argc), argv, false, mPackage, -1);
   }

   if ((mMinArgs && argc < mMinArgs) || (mMaxArgs && argc > mMaxArgs))
   {
      Con::warnOfType(ConsoleTypeScript, "%s::%s - wrong number of arguments.",
                      mNamespace && mNamespace->getName() ? mNamespace->getName() : "", mFunctionName);
      Con::warnOfType(ConsoleTypeScript, "usage: %s", mUsage ? mUsage : "");
      return "";
   }

   SimObject* object = state ? state->thisObject : nullptr;
   // A native method (an entry of a named namespace) casts the object to its
   // class; without one there is nothing to run it on.
   if (!object && !mStaticMethod && mNamespace && mNamespace->getName() && mKind >= StringCallbackKind &&
       mKind <= BoolCallbackKind)
   {
      Con::warnOfType(ConsoleTypeScript, "%s::%s - no object to call the method on.",
                      mNamespace->getName() ? mNamespace->getName() : "", mFunctionName);
      return "";
   }
   if (!Con::nativeAcceptsObject(this, object))
      return Con::emptyNativeResult(this);

   // Callbacks read every text they are given; a null text from a native
   // caller (the name of an unnamed object, say) reads as "".
   Vector<const char*> patched;
   for (S32 i = 0; i < argc; i++)
      if (!argv[i])
      {
         if (patched.empty())
         {
            patched.setSize(U32(argc));
            for (S32 k = 0; k < argc; k++)
               patched[U32(k)] = argv[k];
         }
         patched[U32(i)] = "";
      }
   if (!patched.empty())
      argv = patched.address();

   // Int, float and bool results share one buffer; the next call overwrites it.
   static char resultText[32];
   // A method that runs script may see that script delete its object: the
   // object is freed once the method has returned.
   SimObject::HandlerGuard guard(object);
   switch (mKind)
   {
      case StringCallbackKind:
      {
         const char* text = cb.mStringCallback(object, argc, argv);
         return text ? text : "";
      }
      case IntCallbackKind:
         strFormat(resultText, sizeof(resultText), "%d", cb.mIntCallback(object, argc, argv));
         return resultText;
      case FloatCallbackKind:
         strFormat(resultText, sizeof(resultText), "%g", F64(cb.mFloatCallback(object, argc, argv)));
         return resultText;
      case VoidCallbackKind:
         cb.mVoidCallback(object, argc, argv);
         return "";
      case BoolCallbackKind:
         strFormat(resultText, sizeof(resultText), "%d", cb.mBoolCallback(object, argc, argv) ? 1 : 0);
         return resultText;
      default:
         return "";
   }
}
