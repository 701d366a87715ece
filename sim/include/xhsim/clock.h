// Time sources for the bus engine. Tests drive a VirtualClock; soak runs use SteadyClock.
#pragma once

#include <atomic>
#include <cstdint>

namespace xh::sim {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowNs() const = 0;
};

// Time that moves only when told to. Any thread may read or advance it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startNs = 0) : now_(startNs) {}
    uint64_t nowNs() const override { return now_.load(); }
    void advanceNs(uint64_t ns) { now_ += ns; }
    void advanceUs(uint64_t us) { now_ += us * 1000; }
    void setNs(uint64_t ns) { now_ = ns; }

private:
    std::atomic<uint64_t> now_;
};

class SteadyClock final : public Clock {
public:
    uint64_t nowNs() const override;
};

}  // namespace xh::sim
