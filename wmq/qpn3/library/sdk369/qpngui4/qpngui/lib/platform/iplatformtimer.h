// Periodic system timer; its ticks arrive on the UI thread.
#pragma once

#include <cstdint>

#include "../qpnguibase.h"

namespace QPNGUI {

class IPlatformTimerCallback {
public:
  virtual void fire() = 0;

protected:
  ~IPlatformTimerCallback() = default;
};

class IPlatformTimer : public AtomicReferenceCounted {
public:
  // Null when no platform is installed or the platform cannot make a timer.
  static SharedPointer<IPlatformTimer> create(IPlatformTimerCallback* callback);

  // Installs the timer; the callback fires every fireTime milliseconds.
  virtual bool start(uint32_t fireTime) = 0;
  virtual bool stop() = 0;
};

}  // namespace QPNGUI
