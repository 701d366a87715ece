/*
 * Scales the library's wait times and runs its worker threads: Start blocks until the derived Run
 * calls Started, and Stop raises a flag that Run must poll, then joins.
 */
#include "threads.h"

#include "xhplat/com.h"

namespace xh::bulk {

namespace {
std::atomic<uint32_t> gIntervalDivisor{1};
}  // namespace

std::atomic<long> gLiveLibraries{0};
std::atomic<long> gServerLocks{0};

void SetIntervalDivisor(uint32_t divisor) { gIntervalDivisor = divisor ? divisor : 1; }

uint32_t Interval(uint32_t ms) {
    const uint32_t scaled = ms / gIntervalDivisor.load();
    // 500 ms over a divisor of 1000 gives 0, so 1 is returned instead.
    return scaled ? scaled : 1;
}

HRESULT CThread::Start() {
    if (thread_.Joinable()) return S_OK;
    if (!startEvent_.Get() && !startEvent_.Create(true, false)) return E_FAIL;
    // The event is manual-reset, so a restart would otherwise see the last run's signal.
    startEvent_.Reset();
    stop_ = false;
    using P = xhplat::ThreadPriority;
    static constexpr P kLevels[] = {P::Idle,        P::Lowest,  P::BelowNormal, P::Normal,
                                    P::AboveNormal, P::Highest, P::TimeCritical};
    const P priority = priority_ >= 0 && priority_ <= 6 ? kLevels[priority_] : xhplat::GetCurrentThreadPriority();
    if (!thread_.Start([this] { Run(); }, priority)) return E_FAIL;
    startEvent_.Wait(xhplat::kInfinite);
    return S_OK;
}

HRESULT CThread::Stop() {
    stop_ = true;
    if (thread_.Joinable()) thread_.Join();
    return S_OK;
}

}  // namespace xh::bulk
