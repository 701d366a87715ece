/*
 * Keeps three process-wide hooks (assertion handler, debug sink, clock), each in a function-local
 * static that its setter replaces. Debug text is formatted, converted to UTF-16 and passed to the
 * sink or, without one, to the target's default output. TimingScope reads the clock and prints
 * through the same path, so replacing clock and sink controls its whole output.
 */
#include "qpnguidebug.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "xhplat/text.h"

namespace QPNGUI {

namespace {

// Built at first use, so a setter called during static initialisation of another source file finds
// a constructed object.
AssertionHandler& assertionHandler() {
  static AssertionHandler handler;
  return handler;
}

DebugSink& debugSink() {
  static DebugSink sink;
  return sink;
}

ProcessClock& processClock() {
  static ProcessClock clock;
  return clock;
}

// Taken when the module is loaded, as near to process start as the kit can tell.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

}  // namespace

// Defined per target: the debugger channel on Windows, standard error elsewhere.
void writeDefaultDebugOutput(const std::u16string& text);

void setAssertionHandler(AssertionHandler handler) { assertionHandler() = std::move(handler); }

bool hasAssertionHandler() { return static_cast<bool>(assertionHandler()); }

void reportAssertion(const char* file, const char* line, const char* desc) {
  if (auto& handler = assertionHandler())
    handler(file, line, desc);
}

void printDebugMessage(const char* format, ...) {
  char buffer[300];
  // Gives the emptiness test below a defined byte even if vsnprintf writes nothing.
  buffer[0] = 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  const char* text = buffer[0] ? buffer : "Empty string\n";
  std::u16string wide = xhplat::Utf8ToUtf16(text);
  if (auto& sink = debugSink())
    sink(wide);
  else
    writeDefaultDebugOutput(wide);
}

void setDebugSink(DebugSink sink) { debugSink() = std::move(sink); }

void setProcessClock(ProcessClock clock) { processClock() = std::move(clock); }

int32_t getProcessMilliseconds() {
  if (auto& clock = processClock())
    return clock();
  auto elapsed = std::chrono::steady_clock::now() - processStart;
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

TimingScope::TimingScope(const char* n, bool start) : name(n ? n : "") {
  if (start) {
    int32_t now = getProcessMilliseconds();
    // 0 doubles as "not running", so a clock answering -1 leaves the scope stopped.
    startTime = now < 0 ? 0 : now;
  }
}

TimingScope::~TimingScope() { stop(); }

void TimingScope::stop() {
  if (startTime > 0) {
    printDebugMessage("%s took %d\n", name.c_str(), static_cast<int>(getProcessMilliseconds() - startTime));
    // Makes a later stop(), including the destructor's, print nothing.
    startTime = 0;
  }
}

}  // namespace QPNGUI
