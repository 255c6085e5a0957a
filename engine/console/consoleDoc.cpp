// The documentation dumper: prints the engine's whole script interface (global
// functions, classes with their methods and persistent fields) as header-like
// text that a documentation generator can read.
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "platform/platformString.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace
{
   // One open/closed state shared by every namespace and both dumps.
   bool gGroupOpen = false;

   // The numbers are the kinds held by namespace entries, except 8, which printNamespaceFunctions
   // passes when an overload marker's target isn't found. A kind with no case gives an empty type
   // name.
   const char* kindName(S32 kind)
   {
      switch (kind)
      {
         case 0: return "Script";
         case 1: return "string";
         case 2: return "int";
         case 3: return "float";
         case 4: return "void";
         case 5: return "bool";
         case 8: return "unknown_overload";
         default: return "";
      }
   }

   // The parent is tested first, so the Global block is opened only when both name and parentName
   // are null. Either form must be closed by printClassEnd.
   void printClassHeader(const char* name, const char* parentName, bool stub)
   {
      if (stub)
      {
         Con::print("/// Stub class");
         Con::print("/// ");
         Con::print("/// @note This is a stub class to ensure a proper class hierarchy. No ");
         Con::print("///       information was available for this class.");
      }
      if (parentName)
      {
         Con::print("class  %s : public %s {", name, parentName);
         Con::print("  public:");
      }
      else if (!name)
         Con::print("namespace Global {");
      else
      {
         Con::print("class  %s {", name);
         Con::print("  public:");
      }
   }

   void printClassEnd()
   {
      Con::print("};");
      // The empty line goes through "%s" because print's format is checked as a printf format, and
      // compilers can warn about an empty one.
      Con::print("%s", "");
   }

   void printGroupBegin(const char* name, const char* documentation)
   {
      Con::print("%s", "");
      Con::print("   /*! @name %s", name ? name : "");
      if (documentation && *documentation)
      {
         Con::print("   ");
         // The text is passed as an argument, not as the format, so a percent sign in it prints as
         // it stands.
         Con::print("   %s", documentation);
      }
      Con::print("   @{ */");
   }

   void printGroupEnd()
   {
      Con::print("   /// @}");
      Con::print("%s", "");
   }

   // Splits a usage text into argument text and documentation.
   void splitUsage(const char* usage, const char* functionName, std::string& args, std::string& doc)
   {
      // A std::string can't be built from a null pointer, so a null usage becomes empty text and
      // yields empty args and doc.
      std::string text(usage ? usage : "");
      size_t open = text.find('(');
      size_t close = text.find(')');
      size_t dot = text.find('.');
      args.clear();
      doc.clear();

      // Usage that starts with its argument list: "(string str)..." has close at 11, so args is
      // "string str" and doc is "...". The first ')' ends the list, even if the arguments contain
      // parentheses themselves.
      if (!text.empty() && text[0] == '(' && close != std::string::npos)
      {
         args = text.substr(1, close - 1);
         doc = text.substr(close + 1);
         return;
      }
      if (open != std::string::npos && close != std::string::npos && open < close)
      {
         // A later parenthesis counts as the argument list only if a dot or the function's name
         // comes before it. "getSize(int a) text" gives "int a" and " text", while "Size (in
         // bytes)" for getSize matches neither test and stays whole as documentation.
         size_t nameAt = (functionName && *functionName) ? text.find(functionName) : std::string::npos;
         bool dotBefore = dot != std::string::npos && dot < open;
         bool nameBefore = nameAt != std::string::npos && nameAt < open;
         if (dotBefore || nameBefore)
         {
            args = text.substr(open + 1, close - open - 1);
            doc = text.substr(close + 1);
            return;
         }
      }
      doc = text;
   }

   void printFunction(S32 kind, const char* name, const char* usage)
   {
      std::string args, doc;
      splitUsage(usage, name, args, doc);
      // A prototype-style usage such as "foo(int a);" leaves ";" as its documentation, which isn't
      // worth a comment block.
      if (!doc.empty() && doc[0] != ';')
         Con::print("   /*! %s */", doc.c_str());
      Con::print("   %s%s %s(%s) {}", "virtual ", kindName(kind), name ? name : "", args.c_str());
   }

   void printField(bool deprecated, const char* typeName, const char* name, const char* documentation)
   {
      Con::print("   /*!");
      if (documentation && *documentation)
      {
         Con::print("   %s", documentation);
         Con::print("   ");
      }
      if (deprecated)
         Con::print("   @deprecated This member is deprecated, which means that its value is always undefined.");
      Con::print("    */");
      Con::print("   %s %s;", deprecated ? "deprecated" : typeName, name ? name : "");
   }

   void printNamespaceFunctions(Namespace* ns)
   {
      for (NamespaceEntry* entry = ns->getEntryList(); entry; entry = entry->mNext)
      {
         S32 kind = entry->mKind;
         if (kind == GroupMarkerKind)
         {
            if (gGroupOpen)
               printGroupEnd();
            else
               printGroupBegin(entry->cb.mGroupName, entry->mUsage);
            // Begin and end markers arrive as the same kind, so only this flag tells them apart.
            // Markers therefore have to come in pairs, in list order.
            gGroupOpen = !gGroupOpen;
         }
         else if (kind == -2)
         {
            // An overload marker: printed as the entry it names.
            const char* target = entry->cb.mGroupName;
            // Stays 8, printed as "unknown_overload", unless an entry of this same namespace has
            // the target's name. The first match decides the return type.
            S32 targetKind = 8;
            for (NamespaceEntry* walk = ns->getEntryList(); walk; walk = walk->mNext)
            {
               if (walk->mFunctionName && target && strCompare(walk->mFunctionName, target) == 0)
               {
                  targetKind = walk->mKind;
                  break;
               }
            }
            printFunction(targetKind, target, entry->mUsage);
         }
         else if (kind >= ScriptFunctionKind && kind <= BoolCallbackKind)
            printFunction(kind, entry->mFunctionName, entry->mUsage);
         else
            Con::print("   // got an unknown thing?? %d", kind);
      }
   }

   void printClassFields(AbstractClassRep* rep)
   {
      // The group and deprecated values are markers in the type slot, not value types, so they are
      // sorted out before the typeById lookup. Start and end have separate values here, so
      // gGroupOpen isn't involved.
      for (const FieldRecord& field : rep->getFieldList())
      {
         if (field.type == FieldRecord::StartGroupFieldType)
            printGroupBegin(field.groupName, field.documentation);
         else if (field.type == FieldRecord::EndGroupFieldType)
            printGroupEnd();
         else if (field.type == FieldRecord::DeprecatedFieldType)
            printField(true, "<deprecated>", field.name, field.documentation);
         else
         {
            ConsoleBaseType* type = ConsoleBaseType::typeById(field.type);
            printField(false, type ? type->getTypeName() : "<unknown>", field.name,
                       field.documentation);
         }
      }
   }

   // An unnamed parent counts as none, so the class is then printed without a base.
   const char* parentNameOf(Namespace* ns)
   {
      Namespace* parent = ns->getParent();
      return parent && parent->getName() ? parent->getName() : nullptr;
   }
}

ConsoleFunction(dumpConsoleFunctions, void, 1, 1, "() dumps all declared console functions to the console.")
{
   printClassHeader(nullptr, nullptr, false);
   // Follows the parent chain from the global namespace, so functions of the namespaces linked
   // above it land in the same Global block.
   for (Namespace* ns = Con::globalNamespace(); ns; ns = ns->getParent())
      printNamespaceFunctions(ns);
   printClassEnd();
}

ConsoleFunction(dumpConsoleClasses, void, 1, 1, "() dumps all declared console classes to the console.")
{
   Namespace::trashCache();

   // Every namespace after its parent: walk each one up to the first visited
   // namespace and append the walk reversed (outermost parent first).
   std::unordered_set<Namespace*> visited;
   std::vector<Namespace*> ordered;
   for (Namespace* ns = Namespace::first(); ns; ns = ns->next())
   {
      std::vector<Namespace*> walk;
      // With C under B under A, starting at C collects C, B, A, and the later visits to B and A
      // add nothing. A sibling D under B then collects only D, since B is already placed. The
      // climb can stop at a visited namespace because its ancestors were visited with it.
      for (Namespace* up = ns; up && !visited.count(up); up = up->getParent())
      {
         visited.insert(up);
         // A package's namespace is left out of the output but still marked visited, and the climb
         // goes on through it to its parents.
         if (!up->getPackage())
            walk.push_back(up);
      }
      // The index is unsigned, so it is tested before being decremented: a walk of 3 runs 2, 1, 0,
      // and an empty walk doesn't enter the loop.
      for (size_t i = walk.size(); i-- > 0;)
         ordered.push_back(walk[i]);
   }

   for (Namespace* ns : ordered)
   {
      if (!ns->getName())
         continue;
      AbstractClassRep* rep = ns->getClassRep();
      // Either one is enough, since a class can have fields to print without having any functions.
      if (ns->getEntryList() || rep)
      {
         printClassHeader(ns->getName(), parentNameOf(ns), false);
         printNamespaceFunctions(ns);
         if (rep)
            printClassFields(rep);
         printClassEnd();
      }
      else if (ns->getParent())
      {
         // A namespace with nothing of its own but a parent still gets an empty class, so classes
         // that name it as their base find it declared. Without a parent it is left out
         // altogether.
         printClassHeader(ns->getName(), parentNameOf(ns), true);
         printClassEnd();
      }
   }
}
