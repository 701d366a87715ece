/*
 * Wraps a platform timer that is created on start and dropped on stop, so holding one is what
 * counts as running. Each firing arrives through fire, which calls the stored function; the form
 * with a target object merely stores a function that notifies it.
 */
#include "cqpnguitimer.h"

namespace QPNGUI {

const IdStringPtr CQPNGUITimer::kMsgTimer = "timer fired";

CQPNGUITimer::CQPNGUITimer(CallbackFunc&& callback, uint32_t ft, bool doStart)
    : fireTime(ft), callbackFunc(std::move(callback)) {
  if (doStart)
    start();
}

CQPNGUITimer::CQPNGUITimer(const CallbackFunc& callback, uint32_t ft, bool doStart)
    : fireTime(ft), callbackFunc(callback) {
  if (doStart)
    start();
}

// The function captures a raw pointer, so the target must outlive the running timer.
CQPNGUITimer::CQPNGUITimer(CBaseObject* timerObject, uint32_t ft, bool doStart)
    : fireTime(ft), callbackFunc([timerObject](CQPNGUITimer* timer) { timerObject->notify(timer, kMsgTimer); }) {
  if (doStart)
    start();
}

CQPNGUITimer::~CQPNGUITimer() = default;

void CQPNGUITimer::beforeDelete() {
  if (platformTimer) {
    platformTimer->stop();
    platformTimer = nullptr;
  }
}

bool CQPNGUITimer::start() {
  if (platformTimer)
    return true;
  auto timer = IPlatformTimer::create(this);
  // A timer that fails to start is not kept, so isRunning stays false.
  if (timer && timer->start(fireTime))
    platformTimer = std::move(timer);
  return static_cast<bool>(platformTimer);
}

bool CQPNGUITimer::stop() {
  if (!platformTimer)
    return false;
  platformTimer->stop();
  platformTimer = nullptr;
  return true;
}

bool CQPNGUITimer::setFireTime(uint32_t newFireTime) {
  if (fireTime == newFireTime)
    return false;
  fireTime = newFireTime;
  if (platformTimer) {
    // The period is handed over only at start, so a running timer must be restarted.
    stop();
    return start();
  }
  return true;
}

void CQPNGUITimer::fire() {
  // The callback may drop the last other reference; ours keeps the timer whole until it
  // returns.
  remember();
  if (callbackFunc)
    callbackFunc(this);
  forget();
}

}  // namespace QPNGUI
