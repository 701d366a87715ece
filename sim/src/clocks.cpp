/*
 * Models a device's sample clocks: a list of sources, one of them selected, each with a rate and a
 * deviation in ppm. framesThisInterval turns the current rate into whole frames for an interval,
 * and framesPerInterval1616 gives the same rate as a 16.16 value.
 */
#include "xhsim/clocks.h"

#include <algorithm>

namespace xh::sim {

namespace {
constexpr uint64_t kPpmScale = 1000000;
}

ClockModel::ClockModel(const DeviceConfig& config)
    : sources_(config.clocks), rates_(config.rates), internalRate_(config.initialRate) {
    // Keeps index 0 valid for rateOf, which does not check its index.
    if (sources_.empty()) sources_.push_back({"Internal", false, 0, 0});
}

bool ClockModel::select(size_t index) {
    if (index >= sources_.size()) return false;
    current_ = index;
    return true;
}

uint32_t ClockModel::rateOf(size_t index) const {
    const ClockSourceSpec& s = sources_[index];
    return s.external ? s.rate : internalRate_;
}

bool ClockModel::offered(uint32_t rate) const {
    return std::find(rates_.begin(), rates_.end(), rate) != rates_.end();
}

bool ClockModel::setInternalRate(uint32_t rate) {
    if (!offered(rate)) return false;
    internalRate_ = rate;
    return true;
}

void ClockModel::setExternalRate(size_t index, uint32_t rate) {
    if (index < sources_.size() && sources_[index].external) sources_[index].rate = rate;
}

void ClockModel::setPpm(size_t index, int32_t ppm) {
    // The limit keeps 1000000 + ppm positive for the unsigned arithmetic below.
    if (index < sources_.size()) sources_[index].ppm = std::max<int32_t>(ppm, -999999);
}

uint32_t ClockModel::framesThisInterval(uint32_t intervalsPerSecond) {
    uint64_t perSecondScaled = uint64_t(rate()) * uint64_t(int64_t(kPpmScale) + ppm());
    uint64_t divisor = kPpmScale * intervalsPerSecond;
    // Carries the fraction over: 44100 Hz at 8000 intervals is 5.5125, giving 5 frames, then 6.
    // Keep intervalsPerSecond constant and nonzero.
    remainder_ += perSecondScaled;
    uint64_t frames = remainder_ / divisor;
    remainder_ -= frames * divisor;
    return static_cast<uint32_t>(frames);
}

uint32_t ClockModel::framesPerInterval1616(uint32_t intervalsPerSecond) const {
    uint64_t scaled = uint64_t(rate()) * uint64_t(int64_t(kPpmScale) + ppm()) * 65536u;
    uint64_t divisor = kPpmScale * intervalsPerSecond;
    // Half the divisor rounds to nearest: 48000 Hz at 8000 intervals gives 393216, which is 6.0.
    return static_cast<uint32_t>((scaled + divisor / 2) / divisor);
}

}  // namespace xh::sim
