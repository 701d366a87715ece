/*
 * Formats diagnostics into a fixed stack buffer and sends them to the print hook or, without one,
 * to the platform's debug output. debugPrint ends there; debugBreakReport goes on to the notify
 * hook and may then break into the debugger. The hooks and gDebugger are shared by the whole
 * module.
 */
#include "base/source/fdebug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/source/fplatform.h"

namespace Kestrafin {

DebugPrintHook gDebugPrintHook = nullptr;
DebugNotifyHook gDebugNotifyHook = nullptr;
DebugBreakFilter gDebugBreakFilter = nullptr;
bool gDebugNeverBreak = false;

namespace {

DebuggerAccess gDebugger{&Platform::isDebuggerAttached, &Platform::breakIntoDebugger};

void formatDebugText(char8 (&buffer)[kDebugPrintBufferSize], const char8* format, va_list args) {
    buffer[0] = 0;
    if (format) std::vsnprintf(buffer, sizeof buffer, format, args);
    buffer[kDebugPrintBufferSize - 1] = 0;
}

void output(const char8* text) {
    if (gDebugPrintHook)
        gDebugPrintHook(text);
    else
        Platform::writeDebugOutput(text);
}

// Output and the notify hook run even when no break follows. The filter is asked last, and only
// with a debugger attached.
void reportAndMaybeBreak(const char8* text) {
    output(text);
    if (gDebugNotifyHook) gDebugNotifyHook(text);
    if (gDebugNeverBreak || !gDebugger.isAttached || !gDebugger.isAttached()) return;
    if (gDebugBreakFilter && !gDebugBreakFilter(text)) return;
    if (gDebugger.breakInto) gDebugger.breakInto();
}

}  // namespace

DebuggerAccess setDebuggerAccess(DebuggerAccess access) {
    DebuggerAccess previous = gDebugger;
    gDebugger = access;
    return previous;
}

void debugPrint(const char8* format, ...) {
    char8 buffer[kDebugPrintBufferSize];
    va_list args;
    va_start(args, format);
    formatDebugText(buffer, format, args);
    va_end(args);
    output(buffer);
}

void debugBreakReport(const char8* format, ...) {
    char8 buffer[kDebugPrintBufferSize];
    va_list args;
    va_start(args, format);
    formatDebugText(buffer, format, args);
    va_end(args);
    reportAndMaybeBreak(buffer);
}

void debugPrintLastError(const char8* file, int32 line) {
    // Fetched before anything is printed, because output may change the thread's last error.
    const std::string message = Platform::lastErrorText();
    debugPrint("%s(%d) : %s\n", file ? file : "", int(line), message.c_str());
}

void debugReportLocation(const char8* what, const char8* function, const char8* file, int64 line) {
    if (!gDebugBreakFilter) return;
    char8 text[512];
    std::snprintf(text, sizeof text, "%s at %s, %s:%lld", what ? what : "", function ? function : "",
                  file ? file : "", static_cast<long long>(line));
    // Passed as an argument, so a percent sign in a path is not read as a format.
    debugBreakReport("%s", text);
}

}  // namespace Kestrafin
