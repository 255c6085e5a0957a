// Object trees of any depth a script makes: groups refuse to nest past their
// bound (from either end, with a console error) and stay where they were;
// sets nest as deep as a script likes and their walks (nested iteration,
// paths, the write check) keep no call a level; a set shared along a chain
// is walked once; the writer's indentation stops growing.
#include "simTestUtil.h"

#include "console/scriptObject.h"
#include "console/simObjectWriteCheck.h"
#include "console/simTree.h"
#include "core/stringTable.h"

#include <algorithm>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Levels of groups from group up to the root group (counted in).
   U32 treeLevels(SimGroup* group)
   {
      U32 levels = 0;
      for (SimGroup* g = group; g; g = g->getGroup())
         levels++;
      return levels;
   }

   // A chain of sets (set i holds set i + 1), registered, its head first.
   std::vector<SimSet*> setChain(U32 length, const char* namePrefix = nullptr)
   {
      std::vector<SimSet*> chain;
      for (U32 i = 0; i < length; i++)
      {
         const std::string name = namePrefix ? namePrefix + std::to_string(i) : std::string();
         chain.push_back(simtest::make<SimSet>(namePrefix ? name.c_str() : nullptr));
         if (i)
            chain[i - 1]->addObject(chain[i]);
      }
      return chain;
   }
}

TEST_F(SimFixture, GroupsNestNoDeeperThanTheBoundFromEitherEnd)
{
   for (const char* cls : {"SimGroup", "ScriptGroup"})
   {
      // Top down: each new group joins the deepest.
      contest::CapturedOutput out;
      SimGroup* head = dynamic_cast<SimGroup*>(Sim::findObject(contest::eval("return new " + std::string(cls) + "();").c_str()));
      ASSERT_NE(head, nullptr);
      SimGroup* deepest = head;
      U32 refused = 0;
      for (U32 i = 0; i < SimTree::MaxDepth + 10; i++)
      {
         SimGroup* next = dynamic_cast<SimGroup*>(Sim::findObject(contest::eval("return new " + std::string(cls) + "();").c_str()));
         deepest->addObject(next);
         if (next->getGroup() == deepest)
            deepest = next;
         else
         {
            refused++;
            EXPECT_EQ(next->getGroup(), Sim::rootGroup());   // left where it was
            next->dispose();
         }
      }
      EXPECT_EQ(treeLevels(deepest), U32(SimTree::MaxDepth)) << cls;
      // The head sits under the root group: 498 joins fit.
      EXPECT_EQ(refused, 12u) << cls;
      EXPECT_TRUE(out.saw("SimGroup::addObject - (" + simtest::idOf(deepest) + ") can't add (" +
                          std::to_string(deepest->getId() + 1) + "): groups may nest at most 500 levels deep"))
         << cls;

      // Bottom up: a chain joins a group whose depth leaves it no room; then
      // one that does.
      SimGroup* tooDeep = head;
      for (U32 i = 0; i < 200; i++)
         tooDeep = dynamic_cast<SimGroup*>(tooDeep->first());
      SimGroup* roomy = head;
      for (U32 i = 0; i < 5; i++)
         roomy = dynamic_cast<SimGroup*>(roomy->first());
      SimGroup* chain = dynamic_cast<SimGroup*>(tooDeep->first());
      SimGroup* other = simtest::make<SimGroup>();
      other->addObject(chain);   // the rest of the chain moves out
      ASSERT_EQ(chain->getGroup(), other);
      tooDeep->addObject(other);
      EXPECT_EQ(other->getGroup(), Sim::rootGroup()) << cls;
      roomy->addObject(other);
      EXPECT_EQ(other->getGroup(), roomy) << cls;

      // A loop is refused as before.
      deepest->addObject(head);
      EXPECT_EQ(head->getGroup(), Sim::rootGroup()) << cls;
      head->dispose();
   }
}

TEST_F(SimFixture, ChainsOfSetsAreWalkedAndPathsFollowedAtAnyDepth)
{
   const U32 depth = 100000;
   std::vector<SimSet*> chain = setChain(depth, "SimTreeLink");
   U32 walked = 0;
   for (NestedSetIterator it(chain[0]); !it.done(); it.advance())
      walked++;
   EXPECT_EQ(walked, depth - 1);

   std::string path = "SimTreeLink1";
   for (U32 i = 2; i < depth; i++)
      path += "/SimTreeLink" + std::to_string(i);
   EXPECT_EQ(chain[0]->findByPath(path.c_str()), chain[depth - 1]);
   EXPECT_EQ(Sim::findObject(("SimTreeLink0/" + path).c_str()), chain[depth - 1]);
   EXPECT_EQ(chain[0]->findByPath((path + "/SimTreeNoLink").c_str()), nullptr);

   // Written, blocks would nest past what reads back: refused before any
   // byte is written.
   EXPECT_EQ(unwritableReason(chain[0]), "objects nest more than 501 levels deep");
   simtest::StringStream out;
   {
      contest::CapturedOutput captured;
      chain[0]->emitScript(out, 0, 0);
      EXPECT_TRUE(captured.saw("SimSet::emitScript - set " + simtest::idOf(chain[SimTree::MaxWrittenDepth]) +
                               " lies more than 501 levels deep; it is not written"));
   }
   EXPECT_EQ(unwritableReason(chain[depth - SimTree::MaxWrittenDepth]), "");
   chain[0]->dispose();
}

TEST_F(SimFixture, SetsSharedAlongAChainAreWalkedOnce)
{
   // Level i holds two sets that both hold level i + 1: walked per path,
   // the chain would take 2^40 steps.
   const U32 levels = 40;
   std::vector<SimSet*> joins;
   for (U32 i = 0; i <= levels; i++)
      joins.push_back(simtest::make<SimSet>());
   for (U32 i = 0; i < levels; i++)
      for (int side = 0; side < 2; side++)
      {
         SimSet* between = simtest::make<SimSet>();
         joins[i]->addObject(between);
         between->addObject(joins[i + 1]);
      }
   U32 walked = 0;
   for (NestedSetIterator it(joins[0]); !it.done(); it.advance())
      walked++;
   // Each level: its two sets, and the next level met through each.
   EXPECT_EQ(walked, 4 * levels);
}

TEST_F(SimFixture, TheWritersIndentationStopsGrowing)
{
   SimGroup* head = simtest::make<SimGroup>();
   SimGroup* deepest = head;
   for (U32 i = 0; i < 100; i++)
   {
      SimGroup* next = simtest::make<SimGroup>();
      deepest->addObject(next);
      deepest = next;
   }
   simtest::StringStream out;
   head->emitScript(out, 0, 0);
   size_t widest = 0, lines = 0;
   for (size_t at = 0; at < out.text.size(); lines++)
   {
      const size_t end = out.text.find("\r\n", at);
      const std::string line = out.text.substr(at, end - at);
      if (line.find_first_not_of(' ') != std::string::npos)
         widest = std::max(widest, line.find_first_not_of(' '));
      at = end + 2;
   }
   EXPECT_EQ(widest, 96u);
   EXPECT_EQ(lines, 100u * 4 + 3);
   head->dispose();
}
