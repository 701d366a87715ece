// The device's clock sources: which one runs the converters, at what rate, with what drift,
// and how many sample frames that clock makes in each bus interval.
#pragma once

#include <cstdint>
#include <vector>

#include "xhsim/device_config.h"

namespace xh::sim {

class ClockModel {
public:
    explicit ClockModel(const DeviceConfig& config);

    size_t count() const { return sources_.size(); }
    size_t current() const { return current_; }
    bool select(size_t index);
    const ClockSourceSpec& source(size_t index) const { return sources_[index]; }

    // Nominal rate of a source and of the current one.
    uint32_t rateOf(size_t index) const;
    uint32_t rate() const { return rateOf(current_); }
    bool offered(uint32_t rate) const;
    // Sets the rate of the internal sources; false when the rate is not offered.
    bool setInternalRate(uint32_t rate);
    void setExternalRate(size_t index, uint32_t rate);
    void setPpm(size_t index, int32_t ppm);
    int32_t ppm() const { return sources_[current_].ppm; }
    const std::vector<uint32_t>& rates() const { return rates_; }

    // Frames the running clock makes in the next interval (nominal +-1, never drifting away
    // over time: the remainder is carried).
    uint32_t framesThisInterval(uint32_t intervalsPerSecond);
    // Frames per interval in 16.16 fixed point, drift included.
    uint32_t framesPerInterval1616(uint32_t intervalsPerSecond) const;

private:
    std::vector<ClockSourceSpec> sources_;
    std::vector<uint32_t> rates_;
    size_t current_ = 0;
    uint32_t internalRate_ = 48000;
    uint64_t remainder_ = 0;
};

}  // namespace xh::sim
