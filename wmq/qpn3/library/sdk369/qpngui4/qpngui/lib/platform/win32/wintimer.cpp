#include "wintimer.h"

#include <map>

namespace QPNGUI {

namespace {

// Exactly the running timers of the module, by the id SetTimer gave them.
std::map<UINT_PTR, IPlatformTimerCallback*>& timerMap() {
  static std::map<UINT_PTR, IPlatformTimerCallback*> map;
  return map;
}

}  // namespace

WinTimer::WinTimer(IPlatformTimerCallback* cb) : callback(cb) {}

WinTimer::~WinTimer() { stop(); }

bool WinTimer::start(uint32_t fireTime) {
  if (timerId)
    return true;
  timerId = SetTimer(nullptr, 0, fireTime, &WinTimer::timerProc);
  if (!timerId)
    return false;
  timerMap().emplace(timerId, callback);
  return true;
}

bool WinTimer::stop() {
  if (!timerId)
    return false;
  KillTimer(nullptr, timerId);
  timerMap().erase(timerId);
  timerId = 0;
  return true;
}

void CALLBACK WinTimer::timerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto& map = timerMap();
  auto it = map.find(id);
  if (it == map.end())
    return;
  // The callback may stop or release its timer: nothing here is used after the call.
  if (IPlatformTimerCallback* target = it->second)
    target->fire();
}

std::size_t WinTimer::getRunningTimerCount() { return timerMap().size(); }

}  // namespace QPNGUI
