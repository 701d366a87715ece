// The platform timer behind every kit timer: a thread timer of the UI thread (SetTimer
// without a window), whose ticks arrive through that thread's message loop.
//
// UI thread only: the timer map is not locked.
#pragma once

#include <windows.h>

#include <cstddef>

#include "../iplatformtimer.h"

namespace QPNGUI {

class WinTimer : public IPlatformTimer {
public:
  // Not running; the callback is not owned.
  explicit WinTimer(IPlatformTimerCallback* callback);
  ~WinTimer() override;

  // Nothing while the timer runs (the first fire time stays). When SetTimer fails the timer
  // does not run. True while it runs.
  bool start(uint32_t fireTime) override;
  // False when the timer does not run.
  bool stop() override;

  // 0 while the timer does not run.
  UINT_PTR getTimerId() const { return timerId; }

  // Fires the callback of a running timer; ids of no running timer are ignored.
  static void CALLBACK timerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
  // Timers of the module that run now.
  static std::size_t getRunningTimerCount();

private:
  UINT_PTR timerId{0};
  IPlatformTimerCallback* callback;
};

}  // namespace QPNGUI
