// Message vectors and their control: lines pushed, inserted, deleted and
// queried by scripts, spectators told of every change (and replayed the
// lines there are), the dump file; the control wrapping messages to its
// width in a font of fixed metrics (size 10: advance 10, rows 20 high),
// marking and drawing links, reporting clicks on them, and following new
// lines at the bottom of its scroll control.
#include "unit/gui/controls/controlsFixture.h"
#include "fixtures/fixedMetricFont.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/game/guiMessageVectorCtrl.h"
#include "gui/game/messageVector.h"

#include <sstream>

using namespace ctltest;

namespace
{
   // A spectator that writes down what it is told: "+0" added at 0, "-2"
   // removed at 2, "x" the vector removed.
   struct MessageRecorder
   {
      std::string log;
      static void told(void* userData, MessageVector::MessageCode code, U32 index)
      {
         MessageRecorder* r = static_cast<MessageRecorder*>(userData);
         r->log += code == MessageVector::LineAddedMsg     ? "+" + std::to_string(index)
                   : code == MessageVector::LineRemovedMsg ? "-" + std::to_string(index)
                                                           : std::string("x");
         r->log += " ";
      }
   };

   MessageVector* newVector(const char* name)
   {
      return dynamic_cast<MessageVector*>(Sim::findObject(Con::evalString(
         (std::string("return new MessageVector(") + name + ");").c_str())));
   }

   std::string call(SimObject* o, const char* method, std::vector<std::string> args = {})
   {
      return simtest::callMethod(o, method, args);
   }
}

TEST(MessageVector, LinesByPositionAndTagFromScripts)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      MessageVector* v = newVector("ChatLog");
      ASSERT_TRUE(v);
      call(v, "pushBackLine", {"two", "2"});
      call(v, "pushFrontLine", {"one"});
      EXPECT_EQ(call(v, "insertLine", {"2", "three", "3"}), "1");   // at the count: appended
      EXPECT_EQ(call(v, "insertLine", {"4", "five"}), "0");
      EXPECT_EQ(call(v, "insertLine", {"-1", "x"}), "0");
      EXPECT_EQ(call(v, "getNumLines"), "3");
      EXPECT_EQ(call(v, "getLineText", {"0"}) + "," + call(v, "getLineTag", {"0"}), "one,0");
      EXPECT_EQ(call(v, "getLineTextByTag", {"3"}), "three");
      EXPECT_EQ(call(v, "getLineTextByTag", {"9"}), "");
      EXPECT_EQ(call(v, "getLineIndexByTag", {"2"}), "1");
      EXPECT_EQ(call(v, "getLineIndexByTag", {"9"}), "-1");
      EXPECT_EQ(call(v, "deleteLine", {"3"}), "0");
      EXPECT_EQ(call(v, "deleteLine", {"1"}), "1");
      EXPECT_EQ(call(v, "getLineText", {"1"}), "three");

      contest::CapturedOutput out;
      EXPECT_EQ(call(v, "getLineText", {"-1"}), "");
      EXPECT_EQ(call(v, "getLineTag", {"2"}), "0");
      EXPECT_EQ(call(v, "popBackLine"), "1");
      EXPECT_EQ(call(v, "popFrontLine"), "1");
      EXPECT_EQ(call(v, "popBackLine"), "0");
      EXPECT_EQ(call(v, "popFrontLine"), "0");
      EXPECT_EQ(out.texts(), (std::vector<std::string>{"MessageVector::getLineText(con): out of bounds line",
                                                       "MessageVector::getLineTag(con): out of bounds line",
                                                       "MessageVector::popBackLine(): underflow",
                                                       "MessageVector::popFrontLine(): underflow"}));
      v->dispose();
   }
   Sim::stopSim();
}

TEST(MessageVector, SpectatorsAreToldOfEveryChange)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      MessageVector* v = newVector("");
      for (const char* line : {"a", "b", "c"})
         v->insertLine(v->getNumLines(), line, 0);
      MessageRecorder first, second;
      v->subscribeSpectator(MessageRecorder::told, &first);
      v->subscribeSpectator(MessageRecorder::told, &first);   // once only
      EXPECT_EQ(first.log, "+0 +1 +2 ");
      v->subscribeSpectator(MessageRecorder::told, &second);
      first.log = second.log = "";
      v->insertLine(1, "between", 4);
      v->deleteLine(0);
      EXPECT_EQ(first.log, "+1 -0 ");
      EXPECT_EQ(second.log, "+1 -0 ");
      v->unregisterSpectator(&first);
      EXPECT_EQ(first.log, "+1 -0 -2 -1 -0 ");
      contest::CapturedOutput out;
      v->unregisterSpectator(&first);
      EXPECT_TRUE(out.saw("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!"));
      second.log = "";
      call(v, "clear");
      EXPECT_EQ(second.log, "-2 -1 -0 ");
      v->insertLine(0, "last", 0);
      second.log = "";
      v->dispose();
      EXPECT_EQ(second.log, "-0 x ");
      EXPECT_EQ(first.log, "+1 -0 -2 -1 -0 ");
   }
   Sim::stopSim();
}

TEST(MessageVector, DumpWritesTheCountThenTaggedEscapedLines)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   Sim::startSim();
   {
      simtest::ScopedResourceManager resources;
      Platform::makeDirectories("game/");
      ASSERT_TRUE(gResourceManager->setModPaths("game"));
      MessageVector* v = newVector("Chat");
      call(v, "pushBackLine", {"first\tline \"quoted\"", "3"});
      call(v, "pushBackLine", {"second", "0"});
      contest::CapturedOutput out;
      call(v, "dump", {"game/chat.txt"});
      EXPECT_TRUE(out.saw("Dumping message vector Chat to game/chat.txt..."));
      EXPECT_EQ(testutil::readFile("game/chat.txt"), "2\r\n3 first\\tline \\\"quoted\\\"\r\n0 second\r\n");
      call(v, "dump", {"game/chat.txt", "-- log --"});
      EXPECT_EQ(testutil::readFile("game/chat.txt"), "-- log --\r\n2\r\n3 first\\tline \\\"quoted\\\"\r\n0 second\r\n");
      // Only inside the game's folders.
      call(v, "dump", {"/tmp/velmira-chat-outside.txt"});
      call(v, "dump", {"game/../outside.txt"});
      EXPECT_FALSE(Platform::isPlainFile("/tmp/velmira-chat-outside.txt"));
      EXPECT_FALSE(Platform::isPlainFile("outside.txt"));
      v->dispose();
   }
   Sim::stopSim();
}

namespace
{
   class MessageVectorCtrlTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(ChatProfile : GuiDefaultProfile) { fontType = \"FixedTest\";"
                         " fontSize = 10; fontColor = \"255 255 255 255\"; };");
         scroll = add<GuiScrollCtrl>(RectI(0, 0, 200, 100), "hScrollBar = \"alwaysOff\"; vScrollBar = \"alwaysOn\";");
         view = add<GuiMessageVectorCtrl>(RectI(0, 0, 100, 20),
                                          "profile = ChatProfile; allowedMatches[0] = \"item\";"
                                          " allowedMatches[1] = \"http\"; matchColor = \"0 255 0 255\";",
                                          scroll, "ChatView");
         vector = newVector("ChatLines");
      }

      std::string rows(U32 line)
      {
         std::ostringstream out;
         for (const auto& w : view->getLineWraps()[line])
            out << w.first << "-" << w.last << " ";
         return out.str();
      }

      fixedfont::FixedFontScope fixedFont;
      GuiScrollCtrl* scroll = nullptr;
      GuiMessageVectorCtrl* view = nullptr;
      MessageVector* vector = nullptr;
   };
}

TEST_F(MessageVectorCtrlTest, WrapsMessagesAndReplaysTheLinesThereAre)
{
   ASSERT_TRUE(view && vector);
   // An empty vector: one row high.
   EXPECT_EQ(call(view, "attach", {"ChatLines"}), "1");
   EXPECT_EQ(view->getHeight(), 20);
   call(view, "detach");

   call(vector, "pushBackLine", {"aaaa bbbb cccc", "0"});
   call(vector, "pushBackLine", {"abcdefghijklmno", "0"});
   call(vector, "pushBackLine", {"aaaa bbbb cccc dddd eeee", "0"});
   call(vector, "pushBackLine", {"one\n\ntwo\n", "0"});
   call(vector, "pushBackLine", {"", "0"});
   // The spectator is replayed every line at once.
   EXPECT_EQ(call(view, "attach", {"ChatLines"}), "1");
   ASSERT_EQ(view->getLineWraps().size(), 5u);
   EXPECT_EQ(rows(0), "0-9 10-13 ");   // after the last space that fits
   EXPECT_EQ(rows(1), "0-9 10-14 ");   // a word wider than the control
   // Continuation rows are measured against the width less 10.
   EXPECT_EQ(rows(2), "0-9 10-14 15-23 ");
   EXPECT_EQ(rows(3), "0-2 4-3 5-7 ");
   EXPECT_EQ(rows(4), "0--1 ");
   EXPECT_EQ(view->getLineLayout()[4].firstRow, 10);
   EXPECT_EQ(view->getHeight(), 11 * 20);

   call(vector, "deleteLine", {"0"});
   EXPECT_EQ(view->getLineLayout()[0].firstRow, 0);
   EXPECT_EQ(view->getHeight(), 9 * 20);

   contest::CapturedOutput out;
   EXPECT_EQ(call(view, "attach", {"NoSuchVector"}), "0");
   EXPECT_TRUE(out.saw("Could not find MessageVector: NoSuchVector"));
   EXPECT_EQ(call(view, "attach", {"ChatLines"}), "1");
   EXPECT_TRUE(out.saw("GuiMessageVectorCtrl::attach: overriding attachment"));
   call(view, "detach");
   call(view, "detach");
   EXPECT_TRUE(out.saw("GuiMessageVectorCtrl: double detach"));

   // A vector deleted under the view leaves it one row high.
   EXPECT_EQ(call(view, "attach", {"ChatLines"}), "1");
   vector->dispose();
   EXPECT_EQ(view->getAttached(), nullptr);
   EXPECT_EQ(view->getHeight(), 20);
}

TEST_F(MessageVectorCtrlTest, LinksAreMarkedDrawnAndClicked)
{
   ASSERT_TRUE(view && vector);
   view->resize(Point2I(0, 0), Point2I(180, 20));
   call(vector, "pushBackLine", {"get ITEM://sword now", "0"});
   call(vector, "pushBackLine", {"see http://a.b/c and item://shield", "0"});
   ASSERT_EQ(call(view, "attach", {"ChatLines"}), "1");
   const auto& matches = view->getLineMatches();
   ASSERT_EQ(matches[0].size(), 1u);
   EXPECT_EQ(matches[0][0].pattern, 0);
   EXPECT_EQ(matches[0][0].first, 4);
   EXPECT_EQ(matches[0][0].last, 15);
   ASSERT_EQ(matches[1].size(), 2u);
   EXPECT_EQ(matches[1][0].pattern, 1);
   EXPECT_EQ(matches[1][1].pattern, 0);
   // Line 0 wraps after "ITEM://sword ": the link is one segment on row 0.
   const auto& row0 = view->getLineLayout()[0].rows[0];
   ASSERT_EQ(row0.size(), 3u);
   EXPECT_EQ(row0[1].matchIndex, 0);
   EXPECT_EQ(row0[1].first, 4);
   EXPECT_EQ(row0[1].last, 15);

   frame();
   // "ITEM://sword" from x 40: glyphs in the match colour, underlined one
   // below the baseline (15); plain text in white.
   const Point2I at = view->localToScreen(Point2I(0, 0));
   struct Probe
   {
      S32 x, y;
      ColorI colour;
   } probes[] = {{45, 10, ColorI(0, 255, 0)},
                 {100, 16, ColorI(0, 255, 0)},
                 {5, 10, ColorI(255, 255, 255)},
                 {5, 16, ColorI(0, 0, 0)},
                 {15, 30, ColorI(255, 255, 255)}};   // "now", continued at x 10
   for (const Probe& p : probes)
   {
      ColorI c = pixelAt(at.x + p.x, at.y + p.y);
      EXPECT_TRUE(near(c, p.colour)) << p.x << "," << p.y << ": " << text(c);
   }

   Con::evalString("$clicked = \"\"; function ChatView::urlClickCallback(%this, %url) { $clicked = $clicked @ %url @ \";\"; }");
   click(45, 10);
   EXPECT_STREQ(Con::readVariable("$clicked"), "ITEM://sword;");
   // A press on one link and a release on another raises nothing; nor does
   // a click on plain text.
   S32 rowY = view->getLineLayout()[1].firstRow * 20 + 10;
   moveTo(45, rowY);
   button(true);
   moveTo(165, 10);
   button(false);
   click(5, 10);
   EXPECT_STREQ(Con::readVariable("$clicked"), "ITEM://sword;");
}

TEST_F(MessageVectorCtrlTest, FollowsTheBottomUnlessScrolledUp)
{
   ASSERT_TRUE(view && vector);
   ASSERT_EQ(call(view, "attach", {"ChatLines"}), "1");
   for (int i = 0; i < 12; i++)
      call(vector, "pushBackLine", {"line " + std::to_string(i), "0"});
   frame();
   auto bottomShown = [&] {
      return view->getTop() + view->getHeight() <= scroll->getContentPos().y + scroll->getContentExtent().y;
   };
   EXPECT_EQ(view->getHeight(), 12 * 20);
   EXPECT_TRUE(bottomShown());
   scroll->scrollToTop();
   frame();
   call(vector, "pushBackLine", {"while reading", "0"});
   frame();
   EXPECT_EQ(scroll->getScrollPosition().y, 0);
   scroll->scrollToBottom();
   frame();
   call(vector, "pushBackLine", {"at the bottom", "0"});
   frame();
   EXPECT_TRUE(bottomShown());
   EXPECT_EQ(view->getHeight(), 16 * 20);   // the last two wrap
   EXPECT_EQ(scroll->getScrollPosition().y, view->getHeight() - scroll->getContentExtent().y);
}

namespace
{
   // The wrapping rule, written out plainly: pieces split at newlines, and a
   // piece of two or more bytes wider than the room left breaks after the
   // last space or tab before the first character that does not fit (after
   // that character's predecessor when there is none); the room shrinks by
   // the continuation indent after the first piece.
   std::vector<std::pair<S32, S32>> chatWrapReference(GFont* font, const std::string& text, S32 width, S32 indent)
   {
      auto measure = [&](S32 first, S32 count) {
         return S32(font->measureNExact(reinterpret_cast<const UTF8*>(text.c_str() + first), U32(count)));
      };
      std::vector<std::pair<S32, S32>> pieces, out;
      S32 start = 0;
      for (S32 i = 0; i < S32(text.size()); i++)
         if (text[size_t(i)] == '\n')
         {
            pieces.emplace_back(start, i - 1);
            start = i + 1;
         }
      if (start < S32(text.size()) || pieces.empty())
         pieces.emplace_back(start, S32(text.size()) - 1);
      S32 room = width;
      for (auto piece : pieces)
         for (;;)
         {
            const S32 count = piece.second - piece.first + 1;
            S32 breakAt = piece.second;
            if (count >= 2 && measure(piece.first, count) > room)
            {
               S32 k = 0;
               while (k < count - 1 && measure(piece.first, k + 1) <= room)
                  k++;
               const S32 d = piece.first + (k > 0 ? k - 1 : 0);
               breakAt = d;
               for (S32 i = d; i >= piece.first; i--)
                  if (text[size_t(i)] == ' ' || text[size_t(i)] == '\t')
                  {
                     breakAt = i;
                     break;
                  }
            }
            out.emplace_back(piece.first, breakAt);
            if (out.size() == 1)
               room -= indent;
            if (breakAt >= piece.second)
               break;
            piece.first = breakAt + 1;
         }
      return out;
   }
}

TEST_F(MessageVectorCtrlTest, LongLinesWrapByTheRuleAndEveryRowFits)
{
   ASSERT_TRUE(view && vector);
   // Words, links and tabs of every length, blank lines and words wider
   // than the control.
   std::string line;
   for (int i = 0; line.size() < 8000; i++)
   {
      line += std::string(size_t(1 + (i * 7) % 23), char('a' + i % 26));
      line += i % 11 == 0 ? " http://example/" + std::to_string(i) : "";
      line += i % 17 == 0 ? "\n" : i % 13 == 0 ? "\t" : i % 29 == 0 ? "\n\n" : " ";
   }
   call(vector, "pushBackLine", {line.c_str(), "0"});
   ASSERT_EQ(call(view, "attach", {"ChatLines"}), "1");
   const auto& wraps = view->getLineWraps()[0];
   const auto expected = chatWrapReference(view->getProfile()->mFont.get(), line, view->getWidth(), 10);
   ASSERT_EQ(wraps.size(), expected.size());
   for (size_t i = 0; i < wraps.size(); i++)
      ASSERT_EQ(std::make_pair(wraps[i].first, wraps[i].last), expected[i]) << "row " << i;
   // Every link segment lies inside a link, and the rows' segments cover
   // their rows in order.
   const auto& matches = view->getLineMatches()[0];
   const auto& rowsOfLine = view->getLineLayout()[0].rows;
   ASSERT_EQ(rowsOfLine.size(), wraps.size());
   for (size_t r = 0; r < rowsOfLine.size(); r++)
   {
      S32 at = wraps[r].first;
      for (const auto& seg : rowsOfLine[r])
      {
         EXPECT_EQ(seg.first, at) << "row " << r;
         at = seg.last + 1;
         if (seg.matchIndex >= 0)
         {
            const auto& link = matches[size_t(seg.matchIndex)];
            EXPECT_TRUE(seg.first >= link.first && seg.last <= link.last) << "row " << r;
            EXPECT_EQ(line.compare(size_t(link.first), 7, "http://"), 0);
         }
      }
      EXPECT_EQ(at, wraps[r].last + 1) << "row " << r;
   }

   // A 100 KB line of one word and one of many words and links; resizing
   // wraps every line again.
   call(vector, "clear");
   std::string word(100000, 'w'), words;
   size_t links = 0;
   for (; words.size() < 100000; links++)
      words += "chat http://x" + std::to_string(links) + " ";
   call(vector, "pushBackLine", {word.c_str(), "0"});
   call(vector, "pushBackLine", {words.c_str(), "0"});
   scroll->resize(Point2I(0, 0), Point2I(210, 100));
   ASSERT_EQ(view->getLineWraps().size(), 2u);
   // Ten characters on the first row, nine on each after it.
   EXPECT_EQ(view->getLineWraps()[0].size(), 1u + (99990u + 8u) / 9u);
   EXPECT_EQ(view->getLineMatches()[1].size(), links);
}
