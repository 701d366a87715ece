/*
 * Works out meter levels from peak amplitudes and the mixer settings in a memory model. setInput
 * and playReturn leave peaks, tick combines them with the switches, levels and pans it reads and
 * moves each meter one interval on, and frame turns the meters into the numbers that are sent.
 * tick has to run exactly once per meter interval, as falling and holding are counted in whole
 * intervals.
 */
#include "xhsim/signal_path.h"

#include <algorithm>
#include <cmath>

#include "quorvel/value_text.h"
#include "xhclient/elements.h"

namespace xh::sim {

namespace {

using namespace xh::client;

constexpr double kFallPerInterval = SignalPath::kFallDbPerSecond * SignalPath::kMeterIntervalMs / 1000.0;
constexpr int32_t kPanSpan = 16;  // pan and balance run -16..16

bool usable(double peak) { return std::isfinite(peak) && peak >= 0.0; }

// The gain of a fader or send level value; 0 for no signal.
double faderGain(const quorvel::MemoryModel& memory, uint16_t element, uint16_t channel) {
    // Dividing hundredths of a dB by 2000 gives the exponent dB / 20: -600 is -6 dB, a gain of
    // about 0.5.
    const auto hundredths = quorvel::LevelHundredthsDb(memory.Read(element, channel).value_or(0));
    return hundredths ? std::pow(10.0, *hundredths / 2000.0) : 0.0;
}

bool isOn(const quorvel::MemoryModel& memory, uint16_t element, uint16_t channel) {
    return memory.Read(element, channel).value_or(0) != 0;
}

// Left and right factors of a pan or balance: the far side goes down, the near one stays.
double side(const quorvel::MemoryModel& memory, uint16_t element, uint16_t channel, bool right) {
    const int32_t p = std::clamp(memory.Read(element, channel).value_or(0), -kPanSpan, kPanSpan);
    // At 8 towards the right, the left factor is (16 - 8) / 16 = 0.5 and the right one 1.
    const int32_t away = right ? -p : p;
    return away <= 0 ? 1.0 : double(kPanSpan - away) / kPanSpan;
}

}  // namespace

void SignalPath::setInput(uint32_t input, double peak) {
    if (input < kInputs && usable(peak)) inputs_[input] = peak;
}

void SignalPath::playReturn(uint32_t channel, double peak) {
    // Keeps the loudest peak since the last tick, which clears it; an input peak stays until it is
    // replaced.
    if (channel < kReturnChannels && usable(peak)) returns_[channel] = std::max(returns_[channel], peak);
}

uint32_t SignalPath::meterValue(double db) {
    // Written as a negation so that NaN ends up as 0 too.
    if (!(db > kFloorDb)) return 0;
    if (db >= 0.0) return uint32_t(client::kMeterFullScale);
    return uint32_t(std::lround((db - kFloorDb) * client::kMeterFullScale / -kFloorDb));
}

void SignalPath::Meter::follow(double amplitude) {
    // Silence has no finite logarithm, so it is taken as the floor.
    const double db = amplitude > 0.0 ? std::max(kFloorDb, 20.0 * std::log10(amplitude)) : kFloorDb;
    level = std::max(db, level - kFallPerInterval);
    // Reaching the held peak again restarts the hold; the peak falls only after the hold has run
    // out.
    if (db >= peak) {
        peak = db;
        holdMs = kPeakHoldMs;
    } else if (holdMs > 0) {
        holdMs -= std::min(holdMs, kMeterIntervalMs);
    } else {
        peak = std::max(db, peak - kFallPerInterval);
    }
    if (amplitude >= 1.0)
        overMs = kPeakHoldMs;
    else
        overMs -= std::min(overMs, kMeterIntervalMs);
}

void SignalPath::tick(const quorvel::MemoryModel& memory) {
    std::array<double, 2> mix{};
    for (uint32_t i = 0; i < kInputs; ++i) {
        // Inputs are metered ahead of their switch and fader, so a channel that is off still shows
        // its signal.
        meters_[i].follow(inputs_[i]);
        const uint16_t c = uint16_t(i);
        if (!isOn(memory, ChSendMixBus1Onf, c)) continue;
        const double sent = inputs_[i] * faderGain(memory, ChSendMixBus1Level, c);
        for (int s = 0; s < 2; ++s) mix[s] += sent * side(memory, ChSendMixBus1Pan, c, s == 1);
    }
    const double returnGain = isOn(memory, DawSendMixBus1Onf, 0) ? faderGain(memory, DawSendMixBus1Level, 0) : 0.0;
    for (uint32_t s = 0; s < kReturnChannels; ++s) {
        const double returned = returns_[s] * returnGain * side(memory, DawSendMixBus1Bal, 0, s == 1);
        meters_[kInputs + s].follow(returned);
        mix[s] += returned;
    }
    returns_.fill(0.0);
    const bool masterOn = isOn(memory, MasterMixBus1Onf, 0);
    const double master = masterOn ? faderGain(memory, MasterMixBus1Level, 0) : 0.0;
    for (int s = 0; s < 2; ++s)
        meters_[kInputs + kReturnChannels + s].follow(mix[s] * master *
                                                      side(memory, MasterMixBus1Bal, 0, s == 1));
}

std::vector<uint32_t> SignalPath::frame() const {
    std::vector<uint32_t> values(client::kMeterFrameValues, 0);
    for (uint32_t m = 0; m < client::kMeterPairs; ++m) {
        values[client::MeterLevelValue(m)] = meterValue(meters_[m].level);
        // For a while after full scale was reached, the over mark replaces the peak value.
        values[client::MeterPeakValue(m)] = meters_[m].overMs > 0 ? client::kMeterOverMark : meterValue(meters_[m].peak);
    }
    return values;
}

}  // namespace xh::sim
