// The game object's queues and dispatch, the time manager and the time
// event: clamping, scaling, fixed advance, frame skipping and ticks.
#include "../console/simTestUtil.h"

#include "core/iTickable.h"
#include "game/demoGame.h"
#include "game/gameMain.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/timeManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
   ConsoleLineEventData consoleLine(const char* text)
   {
      ConsoleLineEventData event;
      std::size_t length = std::strlen(text);
      std::memcpy(event.data, text, length + 1);
      event.header.size = U16(ConsoleLineEventData::HeaderSize + length + 1);
      return event;
   }

   // Records what it is handed; a hook may post more from inside a handler.
   class LoopRecordingGame : public GameInterface
   {
   public:
      void onConsoleEvent(const ConsoleLineEventData* event) override
      {
         lines.push_back(event->data);
         if (onLine)
            onLine(event->data);
      }
      void onQuitEvent() override
      {
         lines.push_back("<quit>");
         mRunning = false;
      }
      void onInputEvent(const InputEventData*) override { lines.push_back("<input>"); }
      void onPacketReceiveEvent(const PacketEventData* event) override
      {
         lines.push_back("<packet " + std::to_string(event->header.size - PacketEventData::HeaderSize) + ">");
      }
      void onConnectedReceiveEvent(const ConnectedReceiveEventData* event) override
      {
         lines.push_back("<stream " + std::to_string(event->header.size - ConnectedReceiveEventData::HeaderSize) +
                         ">");
      }
      void onTimeEvent(const TimeEventData* event) override
      {
         lines.push_back("<time " + std::to_string(event->elapsedTime) + ">");
      }

      std::vector<std::string> lines;
      std::function<void(const char*)> onLine;
   };

   // A clock the test moves by hand, in nanoseconds.
   std::atomic<U64> gLoopFakeNow{1000000000ull};
   U64 loopFakeClock()
   {
      return gLoopFakeNow.load();
   }
   void advanceFakeClock(double ms)
   {
      gLoopFakeNow += U64(ms * 1000000.0);
   }

   class TimeEventTest : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         gTimeScale = 1.0f;
         gTimeAdvance = 0;
         gFrameSkip = 0;
         gTimeManagerProcessInterval = 0;
         renderingAllowed = true;
         gTimeManager.setClockSource(loopFakeClock);
      }
      void TearDown() override
      {
         gTimeManager.setClockSource(nullptr);
         gTimeScale = 1.0f;
         gTimeAdvance = 0;
         gFrameSkip = 0;
         gTimeManagerProcessInterval = 0;
         renderingAllowed = true;
         gCanvas = nullptr;
         SimFixture::TearDown();
      }

      // One time event of elapsed ms; returns (frame clock, sim clock) moves.
      std::pair<U32, U32> timeEvent(DemoGame& game, U32 elapsed)
      {
         U32 frame = Platform::getFrameClockMs();
         U32 sim = Sim::getCurrentTime();
         TimeEventData event;
         event.elapsedTime = elapsed;
         game.dispatchEvent(&event.header);
         return {Platform::getFrameClockMs() - frame, Sim::getCurrentTime() - sim};
      }
   };

   class CountingTickable : public ITickable
   {
   public:
      CountingTickable() { setTicking(true); }
      void interpolate(F32 delta) override { lastDelta = delta; }
      void tick() override { ticks++; }
      void advance(F32 seconds) override { advanced += seconds; }
      U32 ticks = 0;
      F32 lastDelta = -1.0f;
      F32 advanced = 0.0f;
   };
}

TEST(GameEvents, EventsPostedDuringDispatchWaitForTheNextPass)
{
   LoopRecordingGame game;
   game.onLine = [&](const char* line) {
      if (std::string(line) == "first")
      {
         ConsoleLineEventData more = consoleLine("posted from a handler");
         game.queueEvent(&more.header);
      }
   };
   ConsoleLineEventData first = consoleLine("first");
   ConsoleLineEventData second = consoleLine("second");
   game.queueEvent(&first.header);
   game.queueEvent(&second.header);
   game.processEvents();
   EXPECT_EQ(game.lines, (std::vector<std::string>{"first", "second"}));
   EXPECT_EQ(game.pendingEventCount(), 1u);
   game.processEvents();
   EXPECT_EQ(game.lines, (std::vector<std::string>{"first", "second", "posted from a handler"}));
   EXPECT_EQ(game.pendingEventCount(), 0u);
}

TEST(GameEvents, NothingIsHandledAfterTheQuitEvent)
{
   LoopRecordingGame game;
   ConsoleLineEventData before = consoleLine("before");
   QuitEventData quit;
   ConsoleLineEventData after = consoleLine("after");
   game.queueEvent(&before.header);
   game.queueEvent(&quit.header);
   game.queueEvent(&after.header);
   game.processEvents();
   EXPECT_EQ(game.lines, (std::vector<std::string>{"before", "<quit>"}));
   EXPECT_FALSE(game.isRunning());
   EXPECT_EQ(game.pendingEventCount(), 0u);
}

TEST(GameEvents, RecordsOfUnknownTypeOrTooShortAreNotHandled)
{
   LoopRecordingGame game;
   EventHeader unknown = {9, 4};
   InputEventData shortInput;                     // an input record is 24 bytes
   shortInput.header.size = 8;
   EventHeader noHeader = {EVT_QUIT, 2};          // not even a header: not queued
   InputEventData input;
   game.queueEvent(&unknown);
   game.queueEvent(&shortInput.header);
   game.queueEvent(&noHeader);
   game.queueEvent(&input.header);
   EXPECT_EQ(game.pendingEventCount(), 3u);
   game.processEvents();
   EXPECT_EQ(game.lines, (std::vector<std::string>{"<input>"}));

   // Payloads beyond the largest datagram or stream receive (as a damaged
   // journal could claim) are not handed on; the largest ones are.
   game.lines.clear();
   alignas(8) U8 big[MaxEventRecordSize] = {};
   EventHeader* record = reinterpret_cast<EventHeader*>(big);
   const struct
   {
      U16 type;
      U32 size;
   } cases[] = {
      {EVT_PACKET_RECEIVE, PacketEventData::HeaderSize + 1501},
      {EVT_PACKET_RECEIVE, PacketEventData::HeaderSize + 1500},
      {EVT_CONNECTED_RECEIVE, ConnectedReceiveEventData::HeaderSize + 1501},
      {EVT_CONNECTED_RECEIVE, ConnectedReceiveEventData::HeaderSize + 1500},
      {EVT_PACKET_RECEIVE, MaxEventRecordSize},
   };
   for (const auto& c : cases)
   {
      record->type = c.type;
      record->size = U16(c.size);
      game.dispatchEvent(record);
   }
   EXPECT_EQ(game.lines, (std::vector<std::string>{"<packet 1500>", "<stream 1500>"}));
}

TEST(GameEvents, AnyThreadMayPost)
{
   LoopRecordingGame game;
   const int threads = 4, each = 500;
   std::vector<std::thread> posters;
   for (int t = 0; t < threads; t++)
      posters.emplace_back([&game, t]() {
         for (int i = 0; i < each; i++)
         {
            std::string text = std::to_string(t) + ":" + std::to_string(i);
            ConsoleLineEventData line = consoleLine(text.c_str());
            game.queueEvent(&line.header);
         }
      });
   // Dispatch runs meanwhile, as the main loop would.
   auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
   while (game.lines.size() < std::size_t(threads * each) && std::chrono::steady_clock::now() < deadline)
   {
      game.processEvents();
      std::this_thread::yield();
   }
   for (std::thread& t : posters)
      t.join();
   game.processEvents();
   ASSERT_EQ(game.lines.size(), std::size_t(threads * each));
   // Each poster's events arrive in its own order.
   std::vector<int> next(threads, 0);
   for (const std::string& line : game.lines)
   {
      int t = std::stoi(line.substr(0, line.find(':')));
      EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]);
      next[t]++;
   }
}

TEST_F(TimeEventTest, LongGapsAreClampedTo1024Milliseconds)
{
   DemoGame game;
   // A stall of 5000 ms on the clock: the next pass posts one time event of
   // 5000 ms, which moves the clocks by 1024 only.
   advanceFakeClock(5000.0);
   U32 frame = Platform::getFrameClockMs();
   U32 sim = Sim::getCurrentTime();
   U32 server = getGameClockStats().serverTime;
   game.mainLoopPass();
   EXPECT_EQ(Platform::getFrameClockMs() - frame, 1024u);
   EXPECT_EQ(Sim::getCurrentTime() - sim, 1024u);
   EXPECT_EQ(getGameClockStats().serverTime - server, 1024u);
   EXPECT_FLOAT_EQ(Con::readFloatVariable("Sim::Time"), F32(Platform::getFrameClockMs() / 1000.0));
}

TEST_F(TimeEventTest, ProcessIntervalAndCarriedFractions)
{
   DemoGame game;
   game.mainLoopPass();   // whatever passed before the test
   U32 frame = Platform::getFrameClockMs();

   // Whole milliseconds go out; the fractions add up over the intervals.
   advanceFakeClock(1.5);
   game.mainLoopPass();
   EXPECT_EQ(Platform::getFrameClockMs() - frame, 1u);
   advanceFakeClock(1.5);
   game.mainLoopPass();
   EXPECT_EQ(Platform::getFrameClockMs() - frame, 3u);

   // With an interval of 30, nothing is posted until more than 30 ms have
   // accumulated; then the event carries all of them.
   gTimeManagerProcessInterval = 30;
   advanceFakeClock(20.0);
   game.mainLoopPass();
   advanceFakeClock(10.0);
   game.mainLoopPass();
   EXPECT_EQ(Platform::getFrameClockMs() - frame, 3u);
   advanceFakeClock(5.0);
   game.mainLoopPass();
   EXPECT_EQ(Platform::getFrameClockMs() - frame, 38u);
}

TEST_F(TimeEventTest, ScaleAndFixedAdvanceChooseTheStep)
{
   DemoGame game;
   gTimeScale = 0.5f;
   EXPECT_EQ(timeEvent(game, 15), std::make_pair(15u, 7u));
   // 0.7 is stored as 0.699999988: 10 x 0.7 still makes a step of 7.
   gTimeScale = 0.7f;
   EXPECT_EQ(timeEvent(game, 10), std::make_pair(10u, 7u));
   // Decimal scales whose whole products fall just below the whole number,
   // however the product is rounded, still give that whole number; products
   // that are really short of it are truncated.
   struct ScaleCase
   {
      U32 elapsed;
      F32 scale;
      U32 step;
   } scaleCases[] = {
      {300, 0.21f, 63}, {900, 0.13f, 117}, {850, 0.26f, 221}, {825, 0.52f, 429}, {1000, 0.001f, 1},
      {1024, 1.5f, 1536}, {10, 0.69f, 6}, {3, 0.3333f, 0}, {999, 0.999f, 998}, {1, 0.99f, 0},
   };
   for (const ScaleCase& c : scaleCases)
   {
      gTimeScale = c.scale;
      EXPECT_EQ(timeEvent(game, c.elapsed), std::make_pair(c.elapsed, c.step)) << c.elapsed << " x " << c.scale;
   }
   gTimeScale = 1.0f;
   gTimeAdvance = 10;
   EXPECT_EQ(timeEvent(game, 500), std::make_pair(500u, 10u));
   EXPECT_EQ(timeEvent(game, 1), std::make_pair(1u, 10u));
   // Negative values move nothing rather than wrapping to weeks ahead.
   gTimeAdvance = -10;
   EXPECT_EQ(timeEvent(game, 20), std::make_pair(20u, 0u));
   gTimeAdvance = 0;
   gTimeScale = -2.0f;
   EXPECT_EQ(timeEvent(game, 20), std::make_pair(20u, 0u));
}

TEST_F(TimeEventTest, ScheduledCallsRunAsTheStepsReachThem)
{
   DemoGame game;
   contest::CapturedOutput output;
   gTimeAdvance = 10;
   Con::evalString("function shellTimeTest(%n) { echo(\"due \" @ %n); }");
   Con::evalString("schedule(25, 0, \"shellTimeTest\", \"a\"); schedule(30, 0, \"shellTimeTest\", \"b\");");
   timeEvent(game, 100);
   timeEvent(game, 100);
   EXPECT_FALSE(output.saw("due a"));
   timeEvent(game, 100);
   EXPECT_TRUE(output.saw("due a"));
   EXPECT_TRUE(output.saw("due b"));
}

TEST_F(TimeEventTest, FrameSkipDrawsEveryNthFrameFully)
{
   DemoGame game;
   GuiCanvas canvas;
   gCanvas = &canvas;
   gFrameSkip = 3;
   GameClockStats before = getGameClockStats();
   // Frames counted from the start of the run; the pattern is relative to it.
   U32 firstCounter = before.frameCounter;
   U32 expectedFull = 0;
   for (U32 i = 0; i < 7; i++)
   {
      if ((firstCounter + i) % 3 == 0)
         expectedFull++;
      timeEvent(game, 16);
   }
   GameClockStats after = getGameClockStats();
   EXPECT_EQ(after.frameCounter - before.frameCounter, 7u);
   EXPECT_EQ(after.fullFrames - before.fullFrames, expectedFull);
   EXPECT_EQ(after.preRenderFrames - before.preRenderFrames, 7u - expectedFull);

   // While rendering is not allowed nothing is drawn or counted.
   renderingAllowed = false;
   timeEvent(game, 16);
   EXPECT_EQ(getGameClockStats().frameCounter, after.frameCounter);

   // frameSkip 0: every frame in full.
   renderingAllowed = true;
   gFrameSkip = 0;
   for (int i = 0; i < 4; i++)
      timeEvent(game, 16);
   EXPECT_EQ(getGameClockStats().fullFrames - after.fullFrames, 4u);
}

TEST_F(TimeEventTest, TickablesMoveInTicksOfTheStep)
{
   DemoGame game;
   CountingTickable counter;
   // Line the tick clock up with a multiple of 32 first.
   timeEvent(game, 32 - (ITickable::getLastTime() % 32));
   counter.ticks = 0;
   counter.advanced = 0.0f;

   gTimeScale = 0.5f;
   timeEvent(game, 128);   // step 64: two ticks
   EXPECT_EQ(counter.ticks, 2u);
   EXPECT_FLOAT_EQ(counter.lastDelta, 0.0f);
   EXPECT_NEAR(counter.advanced, 0.064f, 1e-6);
   timeEvent(game, 20);    // step 10: one tick ahead, 22/32 behind it
   EXPECT_EQ(counter.ticks, 3u);
   EXPECT_FLOAT_EQ(counter.lastDelta, 22.0f / 32.0f);
}

TEST_F(TimeEventTest, ConsoleLinesRunAtTheNextSimAdvance)
{
   DemoGame game;
   contest::CapturedOutput output;
   ConsoleLineEventData line = consoleLine("echo(\"typed line ran\");");
   game.queueEvent(&line.header);
   game.processEvents();
   EXPECT_FALSE(output.saw("typed line ran"));
   timeEvent(game, 1);
   EXPECT_TRUE(output.saw("typed line ran"));

   // A record without its terminator: the line ends with the record.
   ConsoleLineEventData cut = consoleLine("echo(\"cut\");");
   cut.header.size = U16(ConsoleLineEventData::HeaderSize + std::strlen("echo(\"cut\");"));
   std::memset(cut.data + std::strlen("echo(\"cut\");"), 'x', 16);
   game.queueEvent(&cut.header);
   game.processEvents();
   timeEvent(game, 1);
   EXPECT_TRUE(output.saw("cut"));
}

TEST_F(TimeEventTest, QuitRequestBecomesAQuitEvent)
{
   DemoGame game;
   Platform::requestQuit(0);
   game.mainLoopPass();
   EXPECT_FALSE(game.isRunning());
   EXPECT_FALSE(Platform::isQuitRequested());
}

TEST_F(TimeEventTest, DisplayHooksLetInputGoAndStopRendering)
{
   Input::startUp();
   Con::writeVariable("enableDirectInput", "1");
   Input::activateDirectInput();
   ASSERT_TRUE(Input::isDirectInputLive());
   ASSERT_TRUE(Input::isManagerEnabled());

   // Before a full-screen display goes: direct input is let go and the
   // input manager disabled; rendering stops only when asked to.
   suspendGameInput(false);
   EXPECT_FALSE(Input::isDirectInputLive());
   EXPECT_FALSE(Input::isManagerEnabled());
   EXPECT_TRUE(renderingAllowed);
   suspendGameInput(true);
   EXPECT_FALSE(renderingAllowed);

   resumeGameInput();
   EXPECT_TRUE(renderingAllowed);
   EXPECT_TRUE(Input::isManagerEnabled());
   Con::writeVariable("enableDirectInput", "");
   Input::shutDown();
}
