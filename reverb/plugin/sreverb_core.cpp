/*
 * Runs host audio through the emulated reverb as interleaved doubles, mixes the dry input back in
 * for bypass and drives two meters. While the core is active, SetParameter only parks a value and
 * marks it, and Process applies the marked values before it touches audio. While inactive, the
 * value goes straight to the calculator, which works on the register machine. A rate change
 * applies all parked values again. Display values take the opposite path, from the machine's
 * registers back to whole numbers.
 */
#include "sreverb_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "old/zoldeffect.h"
#include "wmq/dsp/dsp_guards.h"

namespace sreverb {

using xhreverb::CEmuSReverb;
using xhreverb::CFxSReverb;

namespace {

// Whole part of a value; a non-finite or huge value gives 0.
int32_t Truncate(double v) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // casting such values to int32_t would be undefined.
    if (!(v > -2.0e9 && v < 2.0e9)) return 0;
    return static_cast<int32_t>(v);
}

struct DisplayItem {
    bool delay;
    uint16_t a, b;  // coefficient register a, or delay A[b] - A[a]
    bool self;      // the register itself rather than twice it
};

// Indexed by display item. Item 2 is the distance from address register 16 to 17, item 0 is twice
// coefficient 80, and items 15 and 31 are the two coefficients shown undoubled.
constexpr DisplayItem kDisplayItems[32] = {
    {false, 80, 0, false},  {false, 83, 0, false},  {true, 16, 17, false}, {false, 88, 0, false},
    {false, 91, 0, false},  {true, 20, 21, false},  {false, 92, 0, false}, {false, 95, 0, false},
    {true, 22, 23, false},  {false, 96, 0, false},  {false, 99, 0, false}, {true, 24, 25, false},
    {false, 100, 0, false}, {false, 103, 0, false}, {true, 26, 27, false}, {false, 148, 0, true},
    {false, 84, 0, false},  {false, 87, 0, false},  {true, 18, 19, false}, {false, 104, 0, false},
    {false, 107, 0, false}, {true, 28, 29, false},  {false, 108, 0, false}, {false, 111, 0, false},
    {true, 30, 31, false},  {false, 112, 0, false}, {false, 115, 0, false}, {true, 32, 33, false},
    {false, 116, 0, false}, {false, 119, 0, false}, {true, 34, 35, false}, {false, 163, 0, true},
};

}  // namespace

// A type outside 0..2 becomes Hall. The header declares type_, machine_ and calc_ in that order,
// so calc_ receives the checked type and a live machine, and is destroyed before the machine it
// points to.
CSReverb::CSReverb(ZEffect* effect, int16_t type)
    : ZOldPluginCore(effect),
      type_(type >= 0 && type <= 2 ? type : int16_t{xhreverb::kReverbHall}),
      machine_(std::make_unique<CEmuSReverb>()),
      calc_(std::make_unique<CFxSReverb>(machine_.get(), type_)),
      left_(44100.0),
      right_(44100.0) {
    SetBlockSize(kMinCapacity);
    // Share of the remaining distance covered per frame for a 10 ms time constant: 1 -
    // exp(-1/441), about 0.002265, at 44100 Hz.
    bypassCoefficient_ = 1.0 - std::exp(-(1.0 / 44100.0) / kBypassTimeConstant);
    calc_->SetSampleRate(44100);
    // The core is still inactive, so each zero is applied at once rather than left waiting for a
    // block.
    for (int32_t i = 0; i < kParameterCount; ++i) SetParameter(i, 0.0f);
}

CSReverb::~CSReverb() = default;

void CSReverb::SetParameter(int32_t index, float value) {
    if (index < 0 || index >= kParameterCount) return;
    // Adding a half rounds the calculator values, so 2.6 becomes 3; bypass is truncated, so 0.99
    // is still off.
    const int32_t n = index < kBypassIndex ? Truncate(static_cast<double>(value) + 0.5) : Truncate(value);
    pending_[size_t(index)].store(n, std::memory_order_relaxed);
    if (active_.load(std::memory_order_acquire)) {
        // The bit is set after the value is stored, with release order, so whoever takes the bit
        // with acquire order also sees that value or a newer one. Several changes between two
        // blocks collapse into the last.
        dirty_.fetch_or(1u << index, std::memory_order_release);
    } else {
        ApplyValue(index, n);
    }
}

void CSReverb::ApplyValue(int32_t index, int32_t value) {
    if (index < kBypassIndex) {
        calc_->SetParameterByIndex(static_cast<uint8_t>(index), static_cast<uint16_t>(value));
    } else {
        bypassTarget_ = static_cast<int16_t>(value);
    }
    // Keeps the full 32-bit value, from before the narrowing casts above.
    stored_[size_t(index)] = value;
}

void CSReverb::ApplyPending() {
    // Takes and clears all marks in one step; a bit set after this waits for the next call. Marked
    // values are then applied in rising index order.
    uint32_t mask = dirty_.exchange(0, std::memory_order_acquire);
    for (int32_t i = 0; mask != 0; ++i, mask >>= 1) {
        if (mask & 1u) ApplyValue(i, pending_[size_t(i)].load(std::memory_order_relaxed));
    }
}

void CSReverb::SelectCalculatorMode(int32_t mode) {
    // The mode goes first because a changed mode drops the calculator's initialised flag, which
    // has to happen before InitialiseOnce.
    calc_->SetMode(static_cast<uint8_t>(mode));
    calc_->InitialiseOnce();
}

void CSReverb::SetSampleRate(double rate) {
    // The calculator takes the rate as a 32-bit whole number.
    if (!(rate > 0.0 && rate < 4294967295.0)) return;
    sampleRate_ = static_cast<float>(rate);
    // The bound above leaves room for the added half: the largest accepted rate still fits 32 bits
    // after rounding.
    calc_->SetSampleRate(static_cast<uint32_t>(rate + 0.5));
    left_.SetSampleRate(rate);
    right_.SetSampleRate(rate);
    bypassCoefficient_ = 1.0 - std::exp(-(1.0 / rate) / kBypassTimeConstant);
    // Every register again for the new rate, with the latest values.
    dirty_.store(0, std::memory_order_relaxed);
    // The marks could be dropped because this reads all twelve slots, marked or not.
    for (int32_t i = 0; i < kParameterCount; ++i) ApplyValue(i, pending_[size_t(i)].load(std::memory_order_relaxed));
}

void CSReverb::SetBlockSize(int32_t frames) {
    // A request for 64 frames gives 1024 and one for 20000 gives 16384. The capacity must stay
    // above zero, or the loop in ProcessBlock would not advance.
    const int32_t capacity = std::clamp(frames, kMinCapacity, kMaxCapacity);
    inBlock_.assign(2 * size_t(capacity), 0.0);
    outBlock_.assign(2 * size_t(capacity), 0.0);
    capacity_ = capacity;
}

void CSReverb::DoActivate() {
    ApplyPending();
    Reinitialize();
    // Set last, so SetParameter starts to defer only after the waiting values are in and the
    // reverb memory is cleared.
    active_.store(true, std::memory_order_release);
}

void CSReverb::DoDeactivate() {
    // Cleared first, so later values are applied directly while ApplyPending collects those
    // already marked.
    active_.store(false, std::memory_order_release);
    ApplyPending();
    Reset();
}

void CSReverb::Reinitialize() { machine_->Reset(); }

void CSReverb::Reset() {
    if (HasMeters()) {
        mAudioEffect->SetVuValue(0, 0.0f);
        mAudioEffect->SetVuValue(1, 0.0f);
    }
}

uint32_t CSReverb::GetTailSamples() {
    const double frames = static_cast<double>(sampleRate_ * kTailSeconds);
    // At 44100 Hz this is 3528000; a product too large for 32 bits is held at the maximum instead
    // of being cast.
    return frames < 4294967295.0 ? static_cast<uint32_t>(frames) : UINT32_MAX;
}

double CSReverb::BypassStep() {
    const double t = bypassTarget_;
    const double d = (t - bypassMix_) * bypassCoefficient_;
    // The fixed snap is added to the exponential step so that the mix reaches its target exactly
    // instead of creeping towards it; min and max stop it from overshooting. At the target d is 0
    // and the second branch returns t unchanged.
    bypassMix_ = d > 0 ? std::min(t, bypassMix_ + d + kBypassSnap) : std::max(t, bypassMix_ + d - kBypassSnap);
    return bypassMix_;
}

template <typename T>
void CSReverb::ProcessBlock(T** inputs, T** outputs, int32_t frames, int32_t lastChannel) {
    left_.StartBlock(frames);
    right_.StartBlock(frames);
    double* in = inBlock_.data();
    double* out = outBlock_.data();
    // With a capacity of 1024, 2500 frames run as 1024, 1024 and 452. Each piece is copied in full
    // before its output is written, so a host may pass the same buffers for input and output.
    for (int32_t done = 0; done < frames; done += capacity_) {
        const int32_t n = std::min(capacity_, frames - done);
        const T* inL = inputs[0] + done;
        const T* inR = lastChannel > 0 ? inputs[1] + done : nullptr;
        for (int32_t i = 0; i < n; ++i) {
            in[2 * i] = static_cast<double>(wmq::CeiledInput(inL[i]));
            // A mono block feeds silence to the right side, and the right result is not used.
            in[2 * i + 1] = inR ? static_cast<double>(wmq::CeiledInput(inR[i])) : 0.0;
        }
        // Runs even at full bypass, so the reverb keeps following the input and is current when
        // bypass ends.
        calc_->Process(in, out, n);
        T* outL = outputs[0] + done;
        T* outR = lastChannel > 0 ? outputs[1] + done : nullptr;
        for (int32_t j = 0; j < n; ++j) {
            // One step per frame, shared by both channels, so left and right fade together.
            const double e = BypassStep();
            const double l = (1.0 - e) * out[2 * j] + e * in[2 * j];
            outL[j] = wmq::FiniteSample<T>(l);
            // Takes the mix before FiniteSample, so a non-finite value can reach the detector; the
            // check after the loop deals with that.
            left_.AnalyzeSample(l);
            if (outR) {
                const double r = (1.0 - e) * out[2 * j + 1] + e * in[2 * j + 1];
                outR[j] = wmq::FiniteSample<T>(r);
                right_.AnalyzeSample(r);
            }
        }
    }
    // The register machine clears its own states after a non-finite block; the meters too.
    if (!left_.IsStateFinite() || !right_.IsStateFinite()) {
        left_.Reset();
        right_.Reset();
    }
    if (HasMeters()) {
        double meters[2] = {0.0, 0.0};
        machine_->ReadMeters(2, meters);
        mAudioEffect->PutVuValue(0, static_cast<float>(meters[0]));
        mAudioEffect->PutVuValue(1, static_cast<float>(meters[1]));
        mAudioEffect->PutVuValue(0, MeterPosition(left_.mLevel));
        mAudioEffect->PutVuValue(1, lastChannel > 0 ? MeterPosition(right_.mLevel) : 0.0f);
    }
}

int32_t CSReverb::Process(WMQ_ProcessData& data) {
    const bool wide = data.symbolicSampleSize == kWMQ_Sample64;
    if (data.symbolicSampleSize != kWMQ_Sample32 && !wide) return kProcessError;
    if (data.applyChanges && data.parameterChanges) ApplyParameterChanges(data.parameterChanges);
    // Must follow the change list, so that values it marks already count for this block.
    ApplyPending();
    data.silenceFlags = 0;
    // Changes are applied even for a block that has nothing to write.
    const int32_t channels = std::min(std::min(data.numInputs, data.numOutputs), 2);
    if (channels < 1 || data.numSamples <= 0 || !data.inputs || !data.outputs) return 0;
    for (int32_t c = 0; c < channels; ++c) {
        if (!data.inputs[c] || !data.outputs[c]) return 0;
    }
    if (wide) {
        ProcessBlock(data.inputs64, data.outputs64, data.numSamples, channels - 1);
    } else {
        ProcessBlock(data.inputs, data.outputs, data.numSamples, channels - 1);
    }
    return 0;
}

bool CSReverb::HasMeters() const {
    return mAudioEffect && mAudioEffect->GetVuBuffer();
}

float CSReverb::MeterPosition(double level) {
    if (!(level > 0.0)) return 0.0f;
    // Full scale lands on step 50. A level of 0.5 is -6.02 dB, which gives 44.004, step 44 and a
    // position of 0.88; the extra 0.025 keeps it from falling to 43.
    const double db = 20.0 * std::log10(level) + 50.0 + 0.025;
    const int32_t n = std::clamp(Truncate(std::max(db, -1.0e6)), 0, 50);
    return static_cast<float>(n) / 50.0f;
}

int32_t CSReverb::GetDisplayValue(int32_t item) { return CalcDisplayValue(machine_->GetSampleRate(), item); }

int32_t CSReverb::CalcDisplayValue(uint32_t rate, int32_t item) const {
    if (item < 0 || item >= 32) return 1;
    const DisplayItem& d = kDisplayItems[item];
    if (d.delay) {
        if (rate == 0) return 0;
        // 64-bit product: 32 bits wrap above about 224 ms at 192 kHz.
        const uint32_t frames = static_cast<uint32_t>(machine_->GetAddress(d.b)) - static_cast<uint32_t>(machine_->GetAddress(d.a));
        // 441 frames at 44100 Hz give 1000, which is 10 ms.
        return static_cast<int32_t>(static_cast<uint64_t>(frames) * 100000u / rate);
    }
    double v = machine_->GetCoefficient(d.a);
    if (!d.self) v *= 2.0;
    v = std::clamp(v, -1.0, 1.0);
    // Maps -1..1 to 0..2000: a doubled register of 0.25 becomes 0.5 and shows 1500, and zero shows
    // 1000.
    return Truncate(v * 1000.0 + 1000.0);
}

}  // namespace sreverb
