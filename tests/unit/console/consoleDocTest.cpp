// The documentation dumper's format.
#include "simTestUtil.h"

#include "console/consoleTypes.h"
#include "console/scriptObject.h"

#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Registers a class with grouped, documented and deprecated fields and three methods, then runs
   // the console's dump commands and compares the printed lines. The output is captured as a list
   // of lines; findLine locates a landmark in it and blockAt compares the text around that
   // landmark. Methods are looked up one by one because their order is not fixed, whereas the
   // field section is compared as one block.
   class ObjTestDocThing : public SimObject
   {
      typedef SimObject Parent;

   public:
      S32 mMounts = 0;
      static void registerFields()
      {
         Parent::registerFields();
         beginFieldGroup("Mount Points", "Where things attach.");
         declareField("mountCount", TypeS32, Offset(mMounts, ObjTestDocThing), "How many.");
         declareDeprecatedField("oldField");
         endFieldGroup("Mount Points");
      }
      DECLARE_CONOBJECT(ObjTestDocThing);
   };

   // The dump takes the argument list from the parentheses of the usage text and drops the
   // "obj.save" in front. Nothing follows the closing parenthesis, so no documentation line is
   // expected.
   ConsoleMethod(ObjTestDocThing, objTestDocA, bool, 3, 4, "obj.save(fileName, <selectedOnly>)")
   {
      return true;
   }
   // Empty parentheses give a method without arguments, and the text right after them becomes its
   // documentation.
   ConsoleMethod(ObjTestDocThing, objTestDocB, const char*, 2, 2,
                 "()Returns true if a script debugging client is connected else return false.")
   {
      return "";
   }
   // Usage text that starts with a semicolon yields neither arguments nor documentation.
   ConsoleMethod(ObjTestDocThing, objTestDocC, void, 2, 2, "; not for the documentation")
   {
   }

   // Index of the first line equal to text at or after from; -1 when none.
   int findLine(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
   {
      for (size_t i = from; i < lines.size(); i++)
         if (lines[i] == text)
            return int(i);
      return -1;
   }

   // True when the lines from start on equal block.
   bool blockAt(const std::vector<std::string>& lines, int start, const std::vector<std::string>& block)
   {
      // The negative test has to come first, since findLine's -1 would turn into a huge number
      // when cast to size_t. The second test keeps the block inside the list: 4 lines starting at
      // 7 do not fit into 10.
      if (start < 0 || size_t(start) + block.size() > lines.size())
         return false;
      for (size_t i = 0; i < block.size(); i++)
         if (lines[size_t(start) + i] != block[i])
            return false;
      return true;
   }
}

IMPLEMENT_CONOBJECT(ObjTestDocThing);

TEST_F(SimFixture, DumpConsoleClassesWritesClassesAfterTheirParents)
{
   // Adding the object under a name links a namespace of that name below ScriptObject's. The stub
   // class checked at the end comes from it.
   ScriptObject* hero = V_NEW ScriptObject;
   ASSERT_TRUE(hero->addToSim("ObjTestDocHero"));
   Sim::rootGroup()->addObject(hero);

   contest::CapturedOutput captured;
   contest::call({"dumpConsoleClasses"});
   std::vector<std::string> lines = captured.texts();

   int simObject = findLine(lines, "class  SimObject {");
   int thing = findLine(lines, "class  ObjTestDocThing : public SimObject {");
   ASSERT_NE(simObject, -1);
   ASSERT_NE(thing, -1);
   EXPECT_LT(simObject, thing);
   EXPECT_EQ(lines[size_t(thing) + 1], "  public:");

   // The three methods, in any order.
   int a = findLine(lines, "   virtual bool objTestDocA(fileName, <selectedOnly>) {}", size_t(thing));
   ASSERT_NE(a, -1);
   // Searching backwards from position 0 can match only at the start, so a result of 0 means the
   // line above begins with a documentation comment.
   EXPECT_NE(lines[size_t(a) - 1].rfind("   /*!", 0), 0u);   // no documentation line
   int b = findLine(lines, "   virtual string objTestDocB() {}", size_t(thing));
   ASSERT_NE(b, -1);
   EXPECT_EQ(lines[size_t(b) - 1],
             "   /*! Returns true if a script debugging client is connected else return false. */");
   int c = findLine(lines, "   virtual void objTestDocC() {}", size_t(thing));
   ASSERT_NE(c, -1);
   EXPECT_NE(lines[size_t(c) - 1].rfind("   /*!", 0), 0u);

   // The search starts at the class's own header so that an earlier class's SimBase group is not
   // taken instead.
   int fields = findLine(lines, "   /*! @name SimBase", size_t(thing));
   // Inherited fields are repeated in the derived class. A field without documentation still gets
   // an empty comment, and a deprecated one is printed with "deprecated" in place of its type.
   EXPECT_TRUE(blockAt(lines, fields - 1,
                       {"", "   /*! @name SimBase", "   @{ */", "   /*!", "    */",
                        "   TypeBool canSaveDynamicFields;", "   /*!", "    */",
                        "   TypeString internalName;", "   /// @}", "", "",
                        "   /*! @name Mount Points", "   ", "   Where things attach.", "   @{ */",
                        "   /*!", "   How many.", "   ", "    */", "   TypeS32 mountCount;",
                        "   /*!",
                        "   @deprecated This member is deprecated, which means that its value is "
                        "always undefined.",
                        "    */", "   deprecated oldField;", "   /// @}", "", "};", ""}));

   // A namespace made only by linking an object's name is a stub class.
   int stub = findLine(lines, "class  ObjTestDocHero : public ScriptObject {");
   // The stub's comment takes the four lines above the header, so a smaller index could not hold
   // the block.
   ASSERT_GE(stub, 4);
   EXPECT_TRUE(blockAt(lines, stub - 4,
                       {"/// Stub class", "/// ",
                        "/// @note This is a stub class to ensure a proper class hierarchy. No ",
                        "///       information was available for this class.",
                        "class  ObjTestDocHero : public ScriptObject {", "  public:", "};", ""}));
   EXPECT_LT(findLine(lines, "class  ScriptObject : public SimObject {"), stub);
}

TEST_F(SimFixture, DumpConsoleFunctionsWritesTheGlobalNamespace)
{
   contest::CapturedOutput captured;
   contest::call({"dumpConsoleFunctions"});
   std::vector<std::string> lines = captured.texts();
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines.front(), "namespace Global {");
   // The dump ends with an empty line, which leaves the closing brace second to last.
   EXPECT_EQ(lines[lines.size() - 2], "};");
   EXPECT_EQ(lines.back(), "");
   EXPECT_NE(findLine(lines, "   virtual int nameToID(object) {}"), -1);
   EXPECT_NE(findLine(lines, "   virtual void deleteDataBlocks() {}"), -1);
   int group = findLine(lines, "   /*! @name SimFunctions");
   ASSERT_NE(group, -1);
   EXPECT_TRUE(blockAt(lines, group - 1,
                       {"", "   /*! @name SimFunctions", "   ", "   Functions relating to Sim.",
                        "   @{ */"}));
   EXPECT_NE(findLine(lines, "   /// @}"), -1);
}
