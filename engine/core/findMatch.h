// Wildcard matching with '*' and '?', and FindMatch, which collects up to a
// given number of texts matching one pattern regardless of letter case.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class FindMatch
{
public:
   // '?' matches any one character. A '*' matches a run of the text that
   // ends just before the next occurrence of the pattern character after it,
   // searched for exactly (case-sensitively in either mode); a '*' at the
   // pattern's end matches any non-empty rest. Other characters compare
   // exactly, or with a-z taken as A-Z when caseSensitive is false.
   static bool wildcardMatch(const char* pattern, const char* text, bool caseSensitive = false);
   // True when any pattern of a list separated by spaces or tabs matches.
   static bool wildcardMatchAny(const char* patterns, const char* text, bool caseSensitive = false);

   explicit FindMatch(U32 maxMatches = 256);
   FindMatch(const char* pattern, U32 maxMatches = 256);
   ~FindMatch();
   FindMatch(const FindMatch&) = delete;
   FindMatch& operator=(const FindMatch&) = delete;

   // Keeps an upper-cased copy of the pattern.
   void setPattern(const char* pattern);
   // Matches the text, upper-cased, against the pattern and keeps the
   // caller's pointer on a match (the text must outlive this object). False
   // when the list is already full or the text does not match.
   bool offer(const char* text, bool caseSensitive = false);
   bool isFull() const { return mMatches.size() >= mMaxMatches; }

   U32 numMatches() const { return mMatches.size(); }
   const Vector<const char*>& getMatches() const { return mMatches; }
   const char* getPattern() const { return mPattern; }

private:
   char* mPattern = nullptr;
   U32 mMaxMatches;
   Vector<const char*> mMatches;
};
