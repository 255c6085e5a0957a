// SimDataBlock: its own id range, "DataBlockGroup", modification keys and
// deleteDataBlocks.
#include "simTestUtil.h"

#include "console/simDataBlock.h"
#include "core/stringTable.h"

#include <string>

using simtest::SimFixture;

namespace
{
   // What a script datablock declaration does before its fields are set.
   SimDataBlock* declare(const char* name)
   {
      SimDataBlock* block = V_NEW SimDataBlock;
      block->assignId();
      block->rename(name ? name : "");
      if (!block->addToSim())
      {
         block->dispose();
         return nullptr;
      }
      return block;
   }
}

TEST_F(SimFixture, DataBlocksTakeIdsFromTheirOwnCounter)
{
   SimDataBlock* first = declare("ObjTestBlockA");
   SimDataBlock* second = declare("ObjTestBlockB");
   SimObject* plain = simtest::make<SimObject>();
   ASSERT_NE(first, nullptr);
   ASSERT_NE(second, nullptr);
   EXPECT_EQ(first->getId(), 3u);
   EXPECT_EQ(second->getId(), 4u);
   EXPECT_EQ(plain->getId(), 1042u);
   EXPECT_EQ(first->getGroup(), Sim::dataBlockGroup());
   EXPECT_EQ(Sim::dataBlockGroup()->size(), 2u);

   // An id already in the range stays.
   SimId kept = first->getId();
   first->assignId();
   EXPECT_EQ(first->getId(), kept);

   contest::call({"deleteDataBlocks"});
   EXPECT_TRUE(Sim::dataBlockGroup()->empty());
   EXPECT_EQ(Sim::lookupObject("ObjTestBlockA"), nullptr);
   SimDataBlock* again = declare("ObjTestBlockC");
   EXPECT_EQ(again->getId(), 3u);
}

TEST_F(SimFixture, DataBlockWithAnOrdinaryIdStaysOutOfTheGroup)
{
   SimDataBlock* block = V_NEW SimDataBlock;
   ASSERT_TRUE(block->addToSim(SimId(1500)));
   EXPECT_EQ(block->getGroup(), nullptr);
   Sim::rootGroup()->addObject(block);
}

TEST_F(SimFixture, ModificationKeys)
{
   U32 before = SimDataBlock::modificationCounter();
   SimDataBlock* block = declare("ObjTestKeyed");
   EXPECT_EQ(block->getModifiedKey(), before + 1);
   EXPECT_EQ(SimDataBlock::modificationCounter(), before + 1);
   block->setFieldText(gStringTable->intern("canSaveDynamicFields"), nullptr, "0");
   EXPECT_EQ(block->getModifiedKey(), before + 1);
   EXPECT_EQ(SimDataBlock::modificationCounter(), before + 2);

   // Sorting orders the group by key. (A change right after a registration
   // ties with it: the second change moves past.)
   SimDataBlock* other = declare("ObjTestKeyed2");
   block->setFieldText(gStringTable->intern("canSaveDynamicFields"), nullptr, "1");
   block->setFieldText(gStringTable->intern("canSaveDynamicFields"), nullptr, "1");
   EXPECT_GT(block->getModifiedKey(), other->getModifiedKey());
   Sim::dataBlockGroup()->sort();
   EXPECT_EQ(Sim::dataBlockGroup()->at(0), other);
   EXPECT_EQ(Sim::dataBlockGroup()->at(1), block);
}

TEST_F(SimFixture, DataBlockIdsNeverRunIntoObjectIds)
{
   for (U32 id = DataBlockObjectIdFirst; id <= DataBlockObjectIdLast; id++)
   {
      SimDataBlock* block = declare(nullptr);
      ASSERT_NE(block, nullptr);
      ASSERT_EQ(block->getId(), id);
   }
   contest::CapturedOutput captured;
   SimId nextObject = Sim::peekNextObjectId();
   SimDataBlock* overflow = V_NEW SimDataBlock;
   EXPECT_FALSE(overflow->assignId());
   EXPECT_FALSE(overflow->addToSim());   // even when the caller ignores the failure
   EXPECT_EQ(Sim::peekNextObjectId(), nextObject + 1);
   EXPECT_EQ(Sim::objectById(overflow->getId()), nullptr);
   overflow->dispose();
   ASSERT_FALSE(captured.messages().empty());
   EXPECT_EQ(captured.messages()[0].level, ConsoleLevelError);
   EXPECT_EQ(captured.messages()[0].text.rfind("SimDataBlock::assignId", 0), 0u);
   EXPECT_EQ(Sim::dataBlockGroup()->size(), 1024u);
}

TEST_F(SimFixture, NewMakesADataBlockClassObjectWithoutPreload)
{
   // Only a datablock declaration preloads; "new" makes the object as for
   // any class, even where preload would fail (no base shape here), and
   // fields given in its block are set.
   contest::CapturedOutput out;
   Con::evalString("new TSShapeConstructor(SimDbNewCtor) { baseShape = \"\"; myNote = \"kept\"; };");
   SimObject* made = Sim::lookupObject("SimDbNewCtor");
   ASSERT_NE(made, nullptr);
   EXPECT_STREQ(made->getClassName(), "TSShapeConstructor");
   EXPECT_STREQ(Con::evalString("return SimDbNewCtor.myNote;"), "kept");
   for (const std::string& text : out.texts())
      EXPECT_EQ(text.find("preload failed"), std::string::npos) << text;

   // Nested under a declaration, each object keeps its own kind of making.
   Con::evalString("new SimSet(SimDbNewSet) { new TSShapeConstructor(SimDbNewInner); };");
   EXPECT_NE(Sim::lookupObject("SimDbNewInner"), nullptr);

   // The declaration still preloads, and a failed preload removes it.
   out.clear();
   Con::evalString("datablock TSShapeConstructor(SimDbDeclCtor) { baseShape = \"\"; };");
   EXPECT_EQ(Sim::lookupObject("SimDbDeclCtor"), nullptr);
   bool reported = false;
   for (const std::string& text : out.texts())
      reported = reported || text.find("preload failed for SimDbDeclCtor") != std::string::npos;
   EXPECT_TRUE(reported);
}
