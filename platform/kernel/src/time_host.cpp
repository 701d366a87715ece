/*
 * Puts the user-mode platform layer on the machine's virtual time by passing its calls to the
 * scheduler, whose clock counts in tenths of a microsecond.
 */
#include "time_host.h"

#include "scheduler.h"

namespace xh::km {

void* MachineTimeHost::PrepareThread() { return scheduler_.prepareForeign(); }
void MachineTimeHost::AdoptThread(void* token) { scheduler_.adoptForeign(static_cast<detail::ThreadRec*>(token)); }
void MachineTimeHost::LeaveThread() { scheduler_.detachPermanently(); }
bool MachineTimeHost::IsScheduled() { return Scheduler::self() != nullptr; }
uint64_t MachineTimeHost::NowMicros() { return static_cast<uint64_t>(scheduler_.now()) / 10; }

void MachineTimeHost::SleepMicros(uint64_t micros) {
    // The deadline is absolute: 5 microseconds from tick 1000 gives 1050.
    const int64_t deadline = scheduler_.now() + static_cast<int64_t>(micros) * 10;
    scheduler_.wait(nullptr, 0, deadline, false);
}

uint64_t MachineTimeHost::Changes() { return scheduler_.userChanges(); }

void MachineTimeHost::WaitForChange(uint64_t seen, uint64_t deadlineMicros) {
    // UINT64_MAX is tested first; cast and multiplied like other values it would become -10, not
    // -1.
    const int64_t deadline = deadlineMicros == UINT64_MAX ? -1 : static_cast<int64_t>(deadlineMicros) * 10;
    scheduler_.waitUserChange(seen, deadline);
}

void MachineTimeHost::ObjectsChanged() { userObjectsChanged(); }

}  // namespace xh::km
