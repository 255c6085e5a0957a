// The profiler: measures where the main thread spends its time, as a tree of
// nested named blocks with processor-cycle totals.
#pragma once

#include "platform/types.h"

struct ProfilerNode;

// One instrumented block, normally a function-static object.
class ProfilerMarker
{
public:
   explicit ProfilerMarker(const char* name);

   const char* name;
   U32 hash;
   ProfilerNode* firstNode = nullptr;
   ProfilerMarker* nextMarker = nullptr;
   F64 totalTime = 0.0;
   F64 subTime = 0.0;
   U32 invocationCount = 0;
   bool enabled = true;

   static ProfilerMarker* first();
   static ProfilerMarker* find(const char* name);
};

struct ProfilerNode
{
   enum { ChildBuckets = 32 };

   ProfilerMarker* marker;
   ProfilerNode* nextOfMarker;
   ProfilerNode* nextNode;
   ProfilerNode* nextInBucket;
   ProfilerNode* parent;
   ProfilerNode* nextSibling;
   ProfilerNode* firstChild;
   ProfilerNode* childTable[ChildBuckets];
   ProfilerNode* lastChild;
   U32 hash;
   U32 reentryCount;
   U32 invocationCount;
   U64 start;
   F64 totalTime;
   F64 subTime;
};

class Profiler
{
public:
   Profiler();
   ~Profiler();

   // Open and close a block. Off the main thread they do nothing; with
   // profiling off they count the depth alone, inline, so that markers in
   // hot code cost next to nothing.
   void enterBlock(ProfilerMarker& marker)
   {
      if (!onMainThread())
         return;
      mDepth++;
      if (mEnabled)
         enterMeasured(marker);
   }
   void leaveBlock()
   {
      if (!onMainThread())
         return;
      if (mDepth > 0)
         mDepth--;
      if (mEnabled || mDepth == 0)
         leaveMeasured();
   }

   void setEnabled(bool enable);
   void requestDump();
   void requestDumpToFile(const char* fileName);
   void reset();
   void enableMarker(const char* name, bool enable);

   bool isEnabled() const { return mEnabled; }
   U32 depth() const { return mDepth; }
   ProfilerNode* root() const { return mRoot; }
   ProfilerNode* current() const { return mCurrent; }

   // The processor's time-stamp counter (a monotonic cycle count).
   static U64 now();

   // Whether the caller runs on the main thread (the thread that built the
   // profiler): each thread's tag has its own address.
   static bool onMainThread() { return &sThreadTag == sMainThreadTag; }

private:
   void enterMeasured(ProfilerMarker& marker);
   void leaveMeasured();
   void dump();
   void resetNode(ProfilerNode* node);

   ProfilerNode* mCurrent;
   ProfilerNode* mNodeList = nullptr;
   ProfilerNode* mRoot;
   bool mEnabled = false;
   U32 mDepth = 0;
   bool mNextEnabled = false;
   bool mDumpRequested = false;
   bool mDumpToFileRequested = false;
   char mDumpFileName[256] = {0};

   static constinit thread_local char sThreadTag;
   static const char* sMainThreadTag;
};

// The global profiler; users do nothing when it is null.
extern Profiler* gProfiler;

// Opens a block named name (an identifier) until the matching PROFILE_END.
#define PROFILE_START(name)                                                                        \
   static ProfilerMarker pm_##name(#name);                                                         \
   if (gProfiler)                                                                                  \
   gProfiler->enterBlock(pm_##name)
#define PROFILE_END()                                                                              \
   if (gProfiler)                                                                                  \
   gProfiler->leaveBlock()

// A block for the rest of the enclosing scope.
class ProfilerScope
{
public:
   explicit ProfilerScope(ProfilerMarker& marker)
   {
      if (gProfiler)
         gProfiler->enterBlock(marker);
   }
   ~ProfilerScope()
   {
      if (gProfiler)
         gProfiler->leaveBlock();
   }
   ProfilerScope(const ProfilerScope&) = delete;
   ProfilerScope& operator=(const ProfilerScope&) = delete;
};
#define PROFILE_SCOPE(name)                                                                        \
   static ProfilerMarker pm_##name(#name);                                                         \
   ProfilerScope ps_##name(pm_##name)
