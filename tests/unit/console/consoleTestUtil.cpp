/*
 * Captures console output through a chain of CapturedOutput objects, with gCurrent pointing at the
 * innermost and mPrevious at the one outside it. A message goes to the innermost capture alone, so
 * captures must end in the reverse order of their creation, as scoped locals do. printedBy wraps
 * one script run in such a capture.
 */
#include "consoleTestUtil.h"

namespace contest
{
   namespace
   {
      CapturedOutput* gCurrent = nullptr;
   }

   void ensureConsole()
   {
      if (!Con::isRunning())
         Con::startConsole();
   }

   CapturedOutput::CapturedOutput() : mPrevious(gCurrent)
   {
      ensureConsole();
      gCurrent = this;
      // Only the outermost capture attaches collect; attaching again for a nested one could record
      // each message twice.
      if (!mPrevious)
         Con::attachOutput(collect);
   }

   CapturedOutput::~CapturedOutput()
   {
      // Hands collection back to the enclosing capture, or to none, in which case collect is
      // detached.
      gCurrent = mPrevious;
      if (!mPrevious)
         Con::detachOutput(collect);
   }

   void CapturedOutput::collect(ConsoleLevel level, const char* text)
   {
      if (gCurrent)
         gCurrent->mMessages.push_back({level, text});
   }

   std::vector<std::string> printedBy(const std::string& script, const char* fileName)
   {
      CapturedOutput out;
      Con::evalString(script.c_str(), false, fileName);
      return out.texts();
   }

   std::vector<std::string> CapturedOutput::texts() const
   {
      std::vector<std::string> out;
      for (const Message& m : mMessages)
         out.push_back(m.text);
      return out;
   }

   bool CapturedOutput::saw(const std::string& text) const
   {
      for (const Message& m : mMessages)
         if (m.text == text)
            return true;
      return false;
   }

   std::vector<ConsoleLogLine> lastLogLines(unsigned n)
   {
      ConsoleLogLine* lines = nullptr;
      U32 count = 0;
      Con::takeLogBuffer(&lines, &count);
      std::vector<ConsoleLogLine> out;
      // The comparison keeps the unsigned subtraction from wrapping: 10 lines with n = 4 start at
      // 6, 3 lines with n = 5 start at 0. Lines are copied out before the buffer is released.
      for (U32 i = count > n ? count - n : 0; i < count; i++)
         out.push_back(lines[i]);
      Con::releaseLogBuffer();
      return out;
   }

   std::string call(const std::vector<std::string>& args)
   {
      std::vector<const char*> argv;
      for (const std::string& a : args)
         argv.push_back(a.c_str());
      return Con::execute(S32(argv.size()), argv.data());
   }
}
