/*
 * Times nested blocks on the main thread as a tree, with a separate node for a marker under each
 * parent, and prints the result as two reports. The header's inline enterBlock and leaveBlock keep
 * the depth, then enterMeasured and leaveMeasured move mCurrent down and up the tree. Elapsed time
 * goes both to the node and to its marker, so a marker sums over the places it was opened from.
 * Requests to enable, disable or dump are only noted; leaveMeasured carries them out once the
 * depth is back at 0, when no block is half measured.
 */
#include "platform/profiler.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace
{
   ProfilerMarker* gFirstMarker = nullptr;

   // Nodes come from the C run-time heap, never the engine's memory manager,
   // so that the manager's own blocks can be timed without re-entering it.
   ProfilerNode* newNode(ProfilerMarker* marker, ProfilerNode* parent)
   {
      // The zero fill supplies the null links and zero counters that are not set below.
      ProfilerNode* node = static_cast<ProfilerNode*>(std::calloc(1, sizeof(ProfilerNode)));
      if (!node)
         std::abort();
      node->marker = marker;
      node->parent = parent;
      node->hash = marker ? marker->hash : 0;
      return node;
   }

   // Share of the total in percent; nothing measured yet gives 0, not 0/0.
   F64 percent(F64 part, F64 total)
   {
      return total > 0.0 ? 100.0 * part / total : 0.0;
   }

   // Self time of a marker: cycles spent in its blocks outside nested blocks.
   F64 selfTime(const ProfilerMarker* m)
   {
      // Holds under indirect recursion too: if A takes 100 cycles, B inside it 80 and A again
      // inside B 50, A has total 150 and sub 80, giving 70, which is (100 - 80) + 50. Its total
      // alone counts the inner 50 twice.
      return m->totalTime - m->subTime;
   }
}

constinit thread_local char Profiler::sThreadTag = 0;
const char* Profiler::sMainThreadTag = nullptr;

Profiler gProfilerInstance;
// Set before any constructor runs, so blocks may be opened ahead of the profiler's own
// construction; sMainThreadTag is still null then and enterBlock returns at once.
Profiler* gProfiler = &gProfilerInstance;

ProfilerMarker::ProfilerMarker(const char* markerName) : name(markerName)
{
   hash = StringTable::hashText(markerName);
   // Marker names are unique; a second marker of the same name would split
   // its statistics, so the later one is not listed.
   if (find(markerName))
      return;
   nextMarker = gFirstMarker;
   gFirstMarker = this;
}

ProfilerMarker* ProfilerMarker::first()
{
   return gFirstMarker;
}

ProfilerMarker* ProfilerMarker::find(const char* markerName)
{
   for (ProfilerMarker* m = gFirstMarker; m; m = m->nextMarker)
      if (strCompare(m->name, markerName) == 0)
         return m;
   return nullptr;
}

Profiler::Profiler()
{
   sMainThreadTag = &sThreadTag;
   mRoot = newNode(nullptr, nullptr);
   mCurrent = mRoot;
}

Profiler::~Profiler()
{
   // Frees the nodes in mNodeList; the root is never put in that list and is freed separately.
   reset();
   std::free(mRoot);
   mRoot = mCurrent = nullptr;
   if (gProfiler == this)
      gProfiler = nullptr;
}

U64 Profiler::now()
{
#if defined(__x86_64__) || defined(__i386__)
   return __rdtsc();
#else
   // The unit here is nanoseconds, not cycles, so the 2^32 limit on one block in leaveMeasured
   // comes to about 4.3 seconds.
   timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return U64(ts.tv_sec) * 1000000000ull + U64(ts.tv_nsec);
#endif
}

// The rest of opening a block while profiling is on (the caller checked the
// thread and counted the depth).
void Profiler::enterMeasured(ProfilerMarker& marker)
{
   // A disabled marker, or one opened directly inside itself, gets no node: its time stays with
   // the current node, and the count tells leaveMeasured how many closes to swallow before that
   // node really ends.
   if (!marker.enabled || mCurrent->marker == &marker)
   {
      mCurrent->reentryCount++;
      return;
   }

   // A block opened repeatedly in a loop is found here without the bucket search.
   ProfilerNode* node = mCurrent->lastChild;
   if (!node || node->marker != &marker)
   {
      U32 bucket = marker.hash % ProfilerNode::ChildBuckets;
      for (node = mCurrent->childTable[bucket]; node; node = node->nextInBucket)
         if (node->marker == &marker)
            break;
      if (!node)
      {
         // The node joins four lists: its marker's nodes, all nodes (for freeing in reset), the
         // parent's bucket and the parent's children. The last one is what dumpTree walks.
         node = newNode(&marker, mCurrent);
         node->nextOfMarker = marker.firstNode;
         marker.firstNode = node;
         node->nextNode = mNodeList;
         mNodeList = node;
         node->nextInBucket = mCurrent->childTable[bucket];
         mCurrent->childTable[bucket] = node;
         node->nextSibling = mCurrent->firstChild;
         mCurrent->firstChild = node;
      }
   }

   marker.invocationCount++;
   node->invocationCount++;
   // Read after the lookup, so the cost of finding or making the node falls on the parent.
   node->start = now();
   mCurrent->lastChild = node;
   mCurrent = node;
}

// The rest of closing a block, while profiling is on or once the outermost
// block closes (the caller checked the thread and counted the depth).
void Profiler::leaveMeasured()
{
   if (mEnabled)
   {
      if (mCurrent->reentryCount > 0)
      {
         mCurrent->reentryCount--;
         return;
      }
      if (mCurrent != mRoot)
      {
         // One block is measured correctly up to 2^32 cycles.
         F64 elapsed = F64(U32(now() - mCurrent->start));
         ProfilerNode* parent = mCurrent->parent;
         mCurrent->totalTime += elapsed;
         parent->subTime += elapsed;
         mCurrent->marker->totalTime += elapsed;
         // The root has no marker, so only its node receives the nested time.
         if (parent != mRoot)
            parent->marker->subTime += elapsed;
         mCurrent = parent;
      }
   }

   if (mDepth == 0)
   {
      if (mDumpRequested || mDumpToFileRequested)
      {
         dump();
         // The next report's root time starts here, leaving out the time spent writing this one.
         mCurrent->start = now();
      }
      // Restarted only when going from off to on; while profiling stays on, the root's time runs
      // through.
      if (!mEnabled && mNextEnabled)
         mRoot->start = now();
      mEnabled = mNextEnabled;
   }
}

void Profiler::setEnabled(bool enable)
{
   mNextEnabled = enable;
}

void Profiler::requestDump()
{
   mDumpRequested = true;
   // The two kinds of dump exclude each other: the latest request replaces a pending one.
   mDumpToFileRequested = false;
   mDumpFileName[0] = 0;
}

void Profiler::requestDumpToFile(const char* fileName)
{
   mDumpToFileRequested = true;
   mDumpRequested = false;
   strCopyN(mDumpFileName, fileName ? fileName : "", sizeof(mDumpFileName) - 1);
   mDumpFileName[sizeof(mDumpFileName) - 1] = 0;
}

void Profiler::resetNode(ProfilerNode* node)
{
   node->firstChild = nullptr;
   std::memset(node->childTable, 0, sizeof(node->childTable));
   node->lastChild = nullptr;
   node->reentryCount = 0;
   node->invocationCount = 0;
   node->totalTime = 0.0;
   node->subTime = 0.0;
}

void Profiler::reset()
{
   // mNextEnabled is left alone, so if profiling was on it resumes when the outermost block
   // closes. Until then the blocks still open only count down the depth, as their nodes are freed
   // below.
   mEnabled = false;
   while (mNodeList)
   {
      ProfilerNode* next = mNodeList->nextNode;
      std::free(mNodeList);
      mNodeList = next;
   }
   for (ProfilerMarker* m = gFirstMarker; m; m = m->nextMarker)
   {
      m->totalTime = 0.0;
      m->subTime = 0.0;
      m->invocationCount = 0;
      m->firstNode = nullptr;
   }
   // mCurrent and the root's child links may point at nodes just freed, so both are put back
   // before anything is measured again.
   mCurrent = mRoot;
   resetNode(mRoot);
   mRoot->start = 0;
}

void Profiler::enableMarker(const char* name, bool enable)
{
   // Runs even for an empty name, so each call discards the statistics gathered so far.
   reset();
   if (!name || !name[0])
      return;
   std::size_t len = strLength(name);
   // "ab*" has length 3 and compares the first 2 characters; "*" alone compares none and so
   // matches every listed marker.
   bool prefix = name[len - 1] == '*';
   for (ProfilerMarker* m = gFirstMarker; m; m = m->nextMarker)
   {
      bool match = prefix ? strCompareN(m->name, name, len - 1) == 0 : strCompare(m->name, name) == 0;
      if (match)
         m->enabled = enable;
   }
}

namespace
{
   // The report goes either to the console or to a file; both get the same
   // lines (the file's end in '\n').
   struct DumpSink
   {
      FileStream* file;

      // A heading: the console formats its text, so "%%" shows as one percent
      // sign there; the file gets the text as it stands.
      void heading(const char* text)
      {
         if (file)
         {
            line(text);
            return;
         }
         std::string shown;
         for (const char* p = text; *p; p++)
         {
            shown += *p;
            if (p[0] == '%' && p[1] == '%')
               p++;
         }
         Con::print("%s", shown.c_str());
      }

      void line(const char* text)
      {
         if (file)
         {
            file->write(U32(strLength(text)), text);
            file->write(U32(1), "\n");
         }
         else
            Con::print("%s", text);
      }
   };

   void dumpTree(ProfilerNode* node, std::string& indent, F64 total, DumpSink& sink)
   {
      char line[1024];
      const char* name = node->marker ? node->marker->name : "ROOT";
      strFormat(line, sizeof(line), "%7.3f %7.3f %8d %s%s", percent(node->totalTime, total),
                percent(node->totalTime - node->subTime, total), S32(node->invocationCount),
                indent.c_str(), name);
      sink.line(line);
      node->totalTime = 0.0;
      node->subTime = 0.0;
      node->invocationCount = 0;

      indent += "  ";

      // Children by total time, largest first: each goes in before the first
      // entry whose total is not larger than its own.
      ProfilerNode* sorted = nullptr;
      ProfilerNode* child = node->firstChild;
      // The children are collected first because the insertion below rewrites the nextSibling
      // links this loop follows.
      std::vector<ProfilerNode*> kids;
      for (; child; child = child->nextSibling)
         kids.push_back(child);
      for (ProfilerNode* k : kids)
      {
         ProfilerNode** walk = &sorted;
         while (*walk && (*walk)->totalTime > k->totalTime)
            walk = &(*walk)->nextSibling;
         k->nextSibling = *walk;
         *walk = k;
      }
      node->firstChild = sorted;

      // Nodes outlive a dump with their counts cleared, so a count of 0 means the block was not
      // opened since the last report.
      for (ProfilerNode* k = node->firstChild; k; k = k->nextSibling)
         if (k->invocationCount != 0)
            dumpTree(k, indent, total, sink);

      indent.resize(indent.size() - 2);
   }
}

void Profiler::dump()
{
   bool wasEnabled = mEnabled;
   // Blocks opened by the console or file code below cannot bring the depth back to 0, so they do
   // not start another dump from inside this one.
   mDepth++;
   mEnabled = false;

   std::vector<ProfilerMarker*> markers;
   F64 total = 0.0;
   for (ProfilerMarker* m = gFirstMarker; m; m = m->nextMarker)
   {
      markers.push_back(m);
      // Self times add up without counting nested blocks twice; this sum is the 100 percent of
      // both reports.
      total += selfTime(m);
   }
   std::stable_sort(markers.begin(), markers.end(),
                    [](const ProfilerMarker* a, const ProfilerMarker* b) { return selfTime(a) > selfTime(b); });

   FileStream file;
   DumpSink sink{nullptr};
   bool write = mDumpRequested;
   if (mDumpToFileRequested && mDumpFileName[0])
   {
      if (Platform::isSafeWritePath(mDumpFileName) && file.openPath(mDumpFileName, 1))
      {
         sink.file = &file;
         write = true;
      }
      else
      {
         // The figures are cleared only while being written, so after a failed open they remain
         // for a later dump.
         write = false;
         Con::error("Profiler::dump - unable to write \"%s\"", mDumpFileName);
      }
   }

   if (write)
   {
      sink.heading("Profiler Data Dump:");
      sink.heading("Ordered by non-sub total time -");
      sink.heading("%%NSTime  %% Time  Invoke #  Name");
      char line[1024];
      for (ProfilerMarker* m : markers)
      {
         strFormat(line, sizeof(line), "%7.3f %7.3f %8d %s", percent(selfTime(m), total),
                   percent(m->totalTime, total), S32(m->invocationCount), m->name);
         sink.line(line);
         m->totalTime = 0.0;
         m->subTime = 0.0;
         m->invocationCount = 0;
      }
      sink.line("");
      sink.heading("Ordered by stack trace total time -");
      sink.heading("%% Time  %% NSTime  Invoke #  Name");
      // The root is never closed, so its total is taken here. It includes time outside blocks and
      // can pass 100 percent: 1000 cycles with 800 in blocks shows as 125, and 25 for its own
      // time.
      mRoot->totalTime = F64(now() - mRoot->start);
      std::string indent;
      dumpTree(mRoot, indent, total, sink);
   }
   if (sink.file)
      file.closeFile();

   mEnabled = wasEnabled;
   mDepth--;
   mDumpRequested = false;
   mDumpToFileRequested = false;
   mDumpFileName[0] = 0;
}

ConsoleFunctionGroupBegin(Profiler, "Profiler functionality.");

ConsoleFunction(profilerMarkerEnable, void, 3, 3, "(string markerName, bool enable)")
{
   if (gProfiler)
      gProfiler->enableMarker(argv[1], strToBool(argv[2]));
}

ConsoleFunction(profilerEnable, void, 2, 2, "(bool enable);")
{
   if (gProfiler)
      gProfiler->setEnabled(strToBool(argv[1]));
}

ConsoleFunction(profilerDump, void, 1, 1, "Dump the current state of the profiler.")
{
   // Prints nothing yet; the report appears when the outermost open block closes.
   if (gProfiler)
      gProfiler->requestDump();
}

ConsoleFunction(profilerDumpToFile, void, 2, 2, "(string filename) Dump profiling stats to a file.")
{
   if (gProfiler)
      gProfiler->requestDumpToFile(argv[1]);
}

ConsoleFunction(profilerReset, void, 1, 1, "Resets the profiler, clearing all of its data.")
{
   if (gProfiler)
      gProfiler->reset();
}

ConsoleFunctionGroupEnd(Profiler);
