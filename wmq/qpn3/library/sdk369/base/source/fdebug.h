// Debug reporting of the SDK: diagnostics go to the debugger output (or an installed print
// hook); failed checks are reported as "%s(%d) : Assert failed: %s\n" and break into a
// debugger only when one is attached. Checks stay in shipped builds and never stop the
// program: after the report the code carries on.
#pragma once

#include "interfaces/ftypes.h"

namespace Kestrafin {

// Module-wide reporter settings; all unset by default. Read without locks.
using DebugPrintHook = void (*)(const char8* text);
using DebugNotifyHook = void (*)(const char8* text);
using DebugBreakFilter = bool (*)(const char8* text);
extern DebugPrintHook gDebugPrintHook;    // replaces the debugger output
extern DebugNotifyHook gDebugNotifyHook;  // called on every report that may break
extern DebugBreakFilter gDebugBreakFilter;  // false skips the break
extern bool gDebugNeverBreak;

// Size of the reporter's format buffer; longer output is cut and stays terminated.
inline constexpr int32 kDebugPrintBufferSize = 10000;

void debugPrint(const char8* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void debugBreakReport(const char8* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Prints the system's text for the calling thread's last error as "%s(%d) : %s\n".
void debugPrintLastError(const char8* file, int32 line);
// "%s at %s, %s:%ld" (what, function, file, line), reported only while a break filter is set.
void debugReportLocation(const char8* what, const char8* function, const char8* file, int64 line);

// The reporter's view of the debugger. Tests replace both to simulate an attached debugger.
struct DebuggerAccess {
    bool (*isAttached)();
    void (*breakInto)();
};
DebuggerAccess setDebuggerAccess(DebuggerAccess access);

}  // namespace Kestrafin

// Development reports (failed checks here, conversion losses in String) are on unless a
// build sets KESTRAFIN_DEV_REPORTS to 0, as the host extensions' build does.
#ifndef KESTRAFIN_DEV_REPORTS
#define KESTRAFIN_DEV_REPORTS 1
#endif

#if KESTRAFIN_DEV_REPORTS
#define KESTRAFIN_ASSERT(expr)                                                                    \
    do {                                                                                      \
        if (!(expr))                                                                          \
            ::Kestrafin::debugBreakReport("%s(%d) : Assert failed: %s\n", __FILE__, __LINE__, #expr); \
    } while (0)
#else
#define KESTRAFIN_ASSERT(expr) ((void)sizeof(!(expr)))
#endif
