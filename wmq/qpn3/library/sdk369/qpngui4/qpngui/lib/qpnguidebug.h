// The kit's assertion hook and debug aids.
//
// A failed precondition is reported with the kit source path ("wmq/.../lib/cview"), the
// line as decimal text and an optional description. Checks are always active; the code
// goes on after the report unless the installed handler throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QPNGUI {

using AssertionHandler = std::function<void(const char* file, const char* line, const char* desc)>;

// Replaces the process-wide handler; an empty handler clears it.
void setAssertionHandler(AssertionHandler handler);
bool hasAssertionHandler();
// Calls the handler when one is installed; an exception it throws reaches the caller.
void reportAssertion(const char* file, const char* line, const char* desc = nullptr);

// printf-style debug output, cut to 299 characters; "Empty string\n" when nothing results.
// The text goes, as UTF-16, to the debug sink: the debugger channel on Windows, standard
// error elsewhere, or the installed sink.
void printDebugMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

using DebugSink = std::function<void(const std::u16string& text)>;
// Replaces the sink; an empty sink restores the default.
void setDebugSink(DebugSink sink);

// Milliseconds since the process started; -1 when the platform cannot tell.
using ProcessClock = std::function<int32_t()>;
// Replaces the clock of TimingScope; an empty clock restores the default.
void setProcessClock(ProcessClock clock);
int32_t getProcessMilliseconds();

// Prints "<name> took <ms>\n" once, at the first stop() or at destruction.
class TimingScope {
public:
  explicit TimingScope(const char* name, bool start = true);
  ~TimingScope();
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;

  void stop();

private:
  std::string name;
  int32_t startTime{0};
};

}  // namespace QPNGUI
