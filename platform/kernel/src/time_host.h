// Internal: the machine as the time host of the user-mode platform layer (virtual time).
#pragma once

#include <xhplat/timehost.h>

namespace xh::km {

class Scheduler;

class MachineTimeHost final : public xhplat::ITimeHost {
public:
    explicit MachineTimeHost(Scheduler& scheduler) : scheduler_(scheduler) {}
    void* PrepareThread() override;
    void AdoptThread(void* token) override;
    void LeaveThread() override;
    bool IsScheduled() override;
    uint64_t NowMicros() override;
    void SleepMicros(uint64_t micros) override;
    uint64_t Changes() override;
    void WaitForChange(uint64_t seen, uint64_t deadlineMicros) override;
    void ObjectsChanged() override;

private:
    Scheduler& scheduler_;
};

}  // namespace xh::km
