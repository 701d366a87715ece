// The kit's periodic timer. It calls a function, or sends kMsgTimer to a target, every
// time its period has elapsed, on the UI thread. The platform timer behind it exists only
// while it runs.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/iplatformtimer.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CQPNGUITimer : public CBaseObject, public IPlatformTimerCallback {
public:
  using CallbackFunc = std::function<void(CQPNGUITimer*)>;

  // "timer fired": sent to a target with the timer as sender.
  static const IdStringPtr kMsgTimer;

  CQPNGUITimer(CallbackFunc&& callback, uint32_t fireTime = 100, bool doStart = true);
  CQPNGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
  // The target is not referenced by the timer.
  CQPNGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = true);
  ~CQPNGUITimer() override;

  // True when the timer runs afterwards; false when the platform made no timer.
  virtual bool start();
  // False when the timer was not running.
  virtual bool stop();
  // False for an unchanged value; restarts a running timer (answer of start).
  bool setFireTime(uint32_t newFireTime);
  uint32_t getFireTime() const { return fireTime; }
  bool isRunning() const { return static_cast<bool>(platformTimer); }

  void beforeDelete() override;
  CBaseObject* newCopy() const override { return nullptr; }

  void fire() override;

private:
  uint32_t fireTime;
  CallbackFunc callbackFunc;
  SharedPointer<IPlatformTimer> platformTimer;
};

}  // namespace QPNGUI
