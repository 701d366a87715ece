// The device's signal path as its meters see it: the four analog inputs and the workstation
// return (what the low-latency path plays to it) come in, and the master carries their mix with
// the faders, pans, balances and on switches of the device memory applied. The input meters
// show the inputs as they come in; the return meters show the return as it reaches the mix
// (its fader, balance and on switch applied). Each meter interval the meters follow the signal
// with the device's ballistics: a level that falls at a fixed rate, a peak held for a while,
// and an over mark held as long when a signal reaches full scale.
//
// Inputs are scripted as steady peak amplitudes (1.0 = full scale); a still input is 0. The
// return is the largest magnitude the device played on it since the last interval, so it
// falls back to the floor once nothing plays. Sums are taken as if the signals were in phase,
// so the master shows the loudest the mix can be.
// Not thread-safe: the owner serialises every call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "quorvel/memory_model.h"
#include "xhclient/meter_frame.h"

namespace xh::sim {

class SignalPath {
public:
    static constexpr uint32_t kInputs = 4;
    static constexpr uint32_t kReturnChannels = 2;
    // One meter frame per interval while the meters are on.
    static constexpr uint32_t kMeterIntervalMs = 50;
    // Levels and peaks fall this fast; a peak or an over mark is held this long first.
    static constexpr double kFallDbPerSecond = 20.0;
    static constexpr uint32_t kPeakHoldMs = 1000;
    // The meters' range: the floor shows as 0, 0 dB as full scale. A frame carries the
    // (level, peak) pairs of inputs 1-4, return left and right, master left and right, then
    // the effects' own meters, at rest here (xhclient/meter_frame.h).
    static constexpr double kFloorDb = -80.0;

    // The steady signal on an analog input (0..3); other numbers and non-finite or negative
    // amplitudes are ignored.
    void setInput(uint32_t input, double peak);
    // The device played samples of this largest magnitude on the workstation return (0 left,
    // 1 right) during the current interval; the same rules.
    void playReturn(uint32_t channel, double peak);

    // One meter interval passes with the signals as they are now and the device's settings.
    void tick(const quorvel::MemoryModel& memory);
    // The frame the meters show now.
    std::vector<uint32_t> frame() const;

    // A meter value of a level in dB: the floor and below 0, 0 dB and above full scale.
    static uint32_t meterValue(double db);

private:
    struct Meter {
        double level = kFloorDb;
        double peak = kFloorDb;
        uint32_t holdMs = 0;
        uint32_t overMs = 0;
        void follow(double amplitude);
    };

    std::array<double, kInputs> inputs_{};
    std::array<double, kReturnChannels> returns_{};  // played in the current interval
    std::array<Meter, client::kMeterPairs> meters_{};
};

}  // namespace xh::sim
