/*
 * Acts as a USB audio and MIDI device on a simulated bus, and joins the two in Simulation. Setup
 * requests enter through control and are sorted by type; selecting a configuration and then
 * alternate settings starts or stops the playback and capture streams. startInterval advances both
 * streams and MIDI by the frames the current clock yields, while the iso and packet calls move
 * data in and out. mutex_ guards the shared state; control holds it while its handlers call
 * busReset and rate, which lock it again, so it has to be a recursive mutex. Simulation::control
 * runs the bus until a request has finished or timed out.
 */
#include "xhsim/xhln4_device.h"

#include <algorithm>
#include <cstring>

#include "xh/le_bytes.h"

namespace xh::sim {

namespace {

constexpr size_t kInterruptQueueLimit = 16;
constexpr uint32_t kDefaultFifoMs = 2;   // playback FIFO target without a latency row

// The device's latency row at a rate (its playback and capture paths' own frames).
const devices::LatencyRateRow* latencyRow(const DeviceConfig& c, uint32_t rate) {
    return devices::findLatencyRow(
        devices::findLatencyProfile(c.vendorId, c.productId, c.release, c.speed == Speed::High), rate);
}

// Standard requests.
constexpr uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kSetAddress = 5,
                  kGetDescriptor = 6, kGetConfiguration = 8, kSetConfiguration = 9,
                  kGetInterface = 10, kSetInterface = 11;
// Audio class request codes: version 2 CUR and RANGE, version 1 SET_CUR/GET_CUR/MIN/MAX/RES.
constexpr uint8_t kCur = 0x01, kRange = 0x02, kGetCur1 = 0x81, kGetMin1 = 0x82, kGetMax1 = 0x83,
                  kGetRes1 = 0x84;
// USB Audio counts volume in 1/256 dB, so this runs from -127 dB to 0 dB in steps of 1 dB.
constexpr int16_t kVolumeMin = -0x7F00, kVolumeMax = 0, kVolumeRes = 0x0100;

// Little-endian, for up to four bytes: 80 BB 00 gives 48000.
uint32_t le(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

const ControlReply kStall{UsbStatus::Stall, 0};
const ControlReply kOk{UsbStatus::Success, 0};

}  // namespace

// descriptors_ is built from config_ and midi_ gets its cables from descriptors_, so the class has
// to declare these members in that order, whatever the order of this list.
Xhln4Device::Xhln4Device(DeviceConfig config, Log& log)
    : config_(std::move(config)),
      descriptors_(buildDescriptors(config_)),
      log_(log),
      clocks_(config_),
      midi_(log, descriptors_.cables),
      inputNames_(config_.inputNames),
      outputNames_(config_.outputNames) {}

// --- requests ------------------------------------------------------------------------------

ControlReply Xhln4Device::reply(uint8_t* data, uint16_t room, const std::vector<uint8_t>& bytes) const {
    // A host may ask for less than there is, such as the first nine bytes of a configuration
    // descriptor to learn its total length, so the answer is cut to the room given and the count
    // sent is returned.
    uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(bytes.size()));
    std::memcpy(data, bytes.data(), n);
    return {UsbStatus::Success, n};
}

ControlReply Xhln4Device::control(const SetupPacket& s, uint8_t* data) {
    std::lock_guard lock(mutex_);
    uint8_t type = s.type();
    // The type test comes first because stalled_ is indexed by it. stallRequest sets the entries,
    // which make a request fail before any handler sees it.
    if (type > kTypeVendor || stalled_[type][s.bRequest]) return kStall;
    if (type == kTypeStandard) return standardRequest(s, data);
    if (type == kTypeClass) return classRequest(s, data);
    return vendorRequest(s, data);
}

ControlReply Xhln4Device::standardRequest(const SetupPacket& s, uint8_t* data) {
    switch (s.bRequest) {
        case kGetStatus: return reply(data, s.wLength, {0, 0});
        case kClearFeature:
        case kSetFeature:
        case kSetAddress: return kOk;
        case kGetDescriptor: {
            uint8_t kind = s.wValue >> 8, index = s.wValue & 0xFF;
            if (kind == 1) return reply(data, s.wLength, descriptors_.device);
            if (kind == 2 && index == 0) return reply(data, s.wLength, descriptors_.configuration);
            if (kind != 3) return kStall;
            // String 0 lists the languages: a length byte, type 3 and two bytes for each, so one
            // language makes 4 bytes.
            if (index == 0) {
                std::vector<uint8_t> langs{static_cast<uint8_t>(2 + 2 * config_.languages.size()), 3};
                for (uint16_t l : config_.languages) xh::PutLe16(langs, l);
                return reply(data, s.wLength, langs);
            }
            const auto& ls = config_.languages;
            if (std::find(ls.begin(), ls.end(), s.wIndex) == ls.end()) return kStall;
            if (index > descriptors_.strings.size()) return kStall;
            return reply(data, s.wLength, stringDescriptor(descriptors_.strings[index - 1]));
        }
        case kGetConfiguration: return reply(data, s.wLength, {uint8_t(configured_ ? 1 : 0)});
        case kSetConfiguration:
            if (s.wValue > 1) return kStall;
            // Puts streams and alternate settings back to their idle state even if the same
            // configuration is chosen again. It also clears configured_, so the flag is set after
            // it.
            busReset();
            configured_ = s.wValue == 1;
            return kOk;
        case kGetInterface: {
            uint8_t i = s.wIndex & 0xFF;
            if (!configured_ || i >= descriptors_.interfaceCount) return kStall;
            return reply(data, s.wLength, {alt_[i]});
        }
        case kSetInterface:
            return setInterface(s.wIndex & 0xFF, static_cast<uint8_t>(s.wValue)) ? kOk : kStall;
        default: return kStall;
    }
}

ControlReply Xhln4Device::classRequest(const SetupPacket& s, uint8_t* data) {
    bool uac2 = config_.audioClass == AudioClass::Uac2;
    // Code 0x01 is CUR in version 2, for both directions, and SET_CUR in version 1; the direction
    // bit tells reading from writing. Version 1 reads use 0x81.
    bool get = s.in() && (s.bRequest == kCur || s.bRequest == kGetCur1);
    bool set = !s.in() && s.bRequest == kCur;
    if (s.recipient() == kRecipientEndpoint) {
        // Version 1 sampling frequency of a streaming endpoint.
        uint8_t ep = s.wIndex & 0xFF;
        // Version 2 sets the rate at its clock entities, so the endpoint control is answered for
        // version 1 alone.
        if (uac2 || (s.wValue >> 8) != 1 || (ep != kEpPlayback && ep != kEpCapture)) return kStall;
        if (get) return reply(data, s.wLength, {uint8_t(rate()), uint8_t(rate() >> 8), uint8_t(rate() >> 16)});
        if (set && s.wLength >= 3) return setRate(le(data, 3)) ? ControlReply{UsbStatus::Success, 3} : kStall;
        return kStall;
    }
    if (s.recipient() != kRecipientInterface) return kStall;
    uint8_t entity = s.wIndex >> 8, iface = s.wIndex & 0xFF;
    uint8_t selector = s.wValue >> 8;
    if (entity == 0 && (iface == kIfPlayback || iface == kIfCapture) && uac2) {
        if (!get) return kStall;
        // Selector 1 reads the active alternate setting, 2 the valid ones as a bitmap after its
        // size in bytes.
        if (selector == 1) return reply(data, s.wLength, {alt_[iface]});
        if (selector == 2) return reply(data, s.wLength, {1, config_.validAltMask});
        return kStall;
    }
    if (iface != kIfAudioControl) return kStall;
    if (entity == kIdPlaybackFeature) return featureRequest(s, data, false);
    if (entity == kIdCaptureFeature) return featureRequest(s, data, true);
    if (!uac2) return kStall;
    if (entity >= kIdFirstClock && entity < kIdFirstClock + clocks_.count())
        return clockRequest(s, data, entity - kIdFirstClock);
    if (entity == kIdClockSelector && selector == 1) {
        // Selector inputs are counted from 1 on the bus and from 0 in clocks_.
        if (get) return reply(data, s.wLength, {uint8_t(clocks_.current() + 1)});
        // A value of 0 is refused before the subtraction, where it would wrap to a huge index.
        if (set && s.wLength >= 1 && data[0] >= 1 && clocks_.select(data[0] - 1u)) return {UsbStatus::Success, 1};
    }
    return kStall;
}

ControlReply Xhln4Device::clockRequest(const SetupPacket& s, uint8_t* data, size_t clock) {
    uint8_t selector = s.wValue >> 8;
    const ClockSourceSpec& src = clocks_.source(clock);
    if (selector == 2 && s.in() && s.bRequest == kCur) return reply(data, s.wLength, {1});   // valid
    if (selector != 1) return kStall;
    if (s.in() && s.bRequest == kCur) {
        std::vector<uint8_t> v;
        xh::PutLe32(v, clocks_.rateOf(clock));
        return reply(data, s.wLength, v);
    }
    if (s.in() && s.bRequest == kRange) {
        // An external clock offers just the rate it runs at; an internal one the whole list.
        std::vector<uint32_t> rates = src.external ? std::vector<uint32_t>{src.rate} : clocks_.rates();
        std::vector<uint8_t> v;
        // A count followed by minimum, maximum and step for each rate. Single rates have equal
        // ends and step 0, so two rates take 2 + 2 * 12 = 26 bytes.
        xh::PutLe16(v, static_cast<uint32_t>(rates.size()));
        for (uint32_t r : rates) {
            xh::PutLe32(v, r);
            xh::PutLe32(v, r);
            xh::PutLe32(v, 0);
        }
        return reply(data, s.wLength, v);
    }
    if (!s.in() && s.bRequest == kCur && s.wLength >= 4) {
        uint32_t r = le(data, 4);
        // The host can't change an external clock's rate; asking for the present one succeeds and
        // changes nothing.
        bool ok = src.external ? r == src.rate : setRate(r);
        return ok ? ControlReply{UsbStatus::Success, 4} : kStall;
    }
    return kStall;
}

ControlReply Xhln4Device::featureRequest(const SetupPacket& s, uint8_t* data, bool input) {
    uint8_t selector = s.wValue >> 8, ch = s.wValue & 0xFF;
    uint8_t channels = input ? config_.captureChannels : config_.playbackChannels;
    if (ch > channels) return kStall;
    bool get = s.in() && (s.bRequest == kCur || s.bRequest == kGetCur1);
    bool set = !s.in() && s.bRequest == kCur;
    // Mute exists for the whole unit only, at channel 0, while volume exists for channels 1 and up
    // and is refused at 0.
    if (selector == 1 && ch == 0) {
        if (get) return reply(data, s.wLength, {uint8_t(mute_[input] ? 1 : 0)});
        if (set && s.wLength >= 1) {
            mute_[input] = data[0] != 0;
            return {UsbStatus::Success, 1};
        }
        return kStall;
    }
    if (selector != 2 || ch == 0) return kStall;
    std::vector<uint8_t> v;
    if (get) {
        xh::PutLe16(v, uint16_t(volume_[input][ch]));
    } else if (set && s.wLength >= 2) {
        // Clamping keeps the stored value within the range reported below: 0x8000 reads as -32768
        // and is kept as -0x7F00.
        volume_[input][ch] = std::clamp<int16_t>(int16_t(le(data, 2)), kVolumeMin, kVolumeMax);
        return {UsbStatus::Success, 2};
    } else if (s.in() && s.bRequest == kRange && config_.audioClass == AudioClass::Uac2) {
        xh::PutLe16(v, 1);
        xh::PutLe16(v, uint16_t(kVolumeMin));
        xh::PutLe16(v, uint16_t(kVolumeMax));
        xh::PutLe16(v, uint16_t(kVolumeRes));
    } else if (s.in() && s.bRequest >= kGetMin1 && s.bRequest <= kGetRes1) {
        int16_t x = s.bRequest == kGetMin1 ? kVolumeMin : s.bRequest == kGetMax1 ? kVolumeMax : kVolumeRes;
        xh::PutLe16(v, uint16_t(x));
    } else {
        return kStall;
    }
    return reply(data, s.wLength, v);
}

// Falls back to a name counted from 1, so input 2 without a stored name is "In 3".
std::string Xhln4Device::channelName(bool input, uint32_t channel) const {
    const auto& names = input ? inputNames_ : outputNames_;
    if (channel < names.size()) return names[channel];
    return (input ? "In " : "Out ") + std::to_string(channel + 1);
}

ControlReply Xhln4Device::vendorRequest(const SetupPacket& s, uint8_t* data) {
    if (s.recipient() != kRecipientDevice) return kStall;   // no DSD modes behind the interfaces
    // Each bit of vendorRequests enables the request of that number. The test against 32 keeps the
    // shift within the word.
    if (s.bRequest >= 32 || !(config_.vendorRequests & (1u << s.bRequest))) return kStall;
    switch (s.bRequest) {
        case kVrPreferredAlt: {
            uint8_t i = s.wIndex & 0xFF;
            if (i == kIfCapture) return reply(data, s.wLength, {config_.preferredCaptureAlt});
            if (i == kIfPlayback) return reply(data, s.wLength, {config_.preferredPlaybackAlt});
            return kStall;
        }
        case kVrClockName:
            if (s.wValue >= clocks_.count()) return kStall;
            return reply(data, s.wLength, stringDescriptor(clocks_.source(s.wValue).name));
        case kVrClockIndex: return reply(data, s.wLength, {uint8_t(clocks_.current())});
        case kVrSelectClock: return clocks_.select(s.wValue) ? kOk : kStall;
        case kVrChannelName: {
            // Bit 15 picks inputs and the rest is the channel from 0: 0x8002 is the third input.
            bool input = (s.wValue & 0x8000) != 0;
            uint32_t ch = s.wValue & 0x7FFF;
            if (ch >= (input ? config_.captureChannels : config_.playbackChannels)) return kStall;
            return reply(data, s.wLength, stringDescriptor(channelName(input, ch)));
        }
        case kVrRate: {
            uint32_t r = clocks_.rate();
            return reply(data, s.wLength, {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16)});
        }
        case kVrFormatCapability: return reply(data, s.wLength, {config_.formatCapability});
        case kVrSetFormatMode: formatMode_ = s.wValue; return kOk;
        case kVrDeviceValue: {
            if (s.wValue >= 16 || !(config_.deviceValueMask & (1u << s.wValue))) return kStall;
            std::vector<uint8_t> v;
            xh::PutLe32(v, deviceValues_[s.wValue]);
            return reply(data, s.wLength, v);
        }
        case kVrStartHint:
            // A hint above the limit is refused and the last one kept.
            if (s.wValue > config_.startHintLimit) return kStall;
            startHint_ = s.wValue;
            return kOk;
        default: return kStall;
    }
}

bool Xhln4Device::setRate(uint32_t r) { return clocks_.setInternalRate(r); }

bool Xhln4Device::setInterface(uint8_t interfaceNumber, uint8_t alternate) {
    // Fails until a configuration is set, and for alternates the descriptors don't have, before
    // alt_ or a stream is touched.
    if (!configured_) return false;
    const AltSetting* setting = descriptors_.find(interfaceNumber, alternate);
    if (!setting) return false;
    alt_[interfaceNumber] = alternate;
    StreamFormat format{setting->channels, setting->subslot};
    if (interfaceNumber == kIfPlayback) {
        if (alternate == 0) {
            playback_.stop();
        } else {
            // A target given in the configuration wins; 0 means it is worked out from the rate.
            uint32_t target = config_.fifoTargetFrames;
            if (!target) {
                // The device's own output latency, where it holds two intervals of frames: a
                // packet arrives after the interval's frames were played.
                const uint32_t rate = clocks_.rate();
                const uint32_t intervals = intervalsPerSecond();
                // Two intervals, each rounded up: 44100 Hz at 8000 intervals a second gives 2 * 6
                // = 12 frames. A row with less, or no row, leaves the default, 88 frames at that
                // rate.
                const uint32_t least = 2 * ((rate + intervals - 1) / intervals);
                const devices::LatencyRateRow* row = latencyRow(config_, rate);
                target = row && row->outputExtraFrames >= least ? row->outputExtraFrames : rate * kDefaultFifoMs / 1000;
            }
            playback_.start(format, target, config_.fifoCapacityFrames, config_.keepPlaybackBytes);
            // Loopback may have been switched on before the stream existed, so each start applies
            // it again, here and for capture below.
            playback_.keepHistory(loopback_);
        }
    } else if (interfaceNumber == kIfCapture) {
        if (alternate == 0) {
            capture_.stop();
        } else {
            capture_.start(format);
            if (loopback_) capture_.loopFrom(&playback_, loopDelayFrames());
            // Lets packetIn report the new stream's first sequence number that isn't 0, whatever
            // the last stream ended on.
            reportedSequence_ = 0;
        }
    }
    return true;
}

std::optional<EndpointInfo> Xhln4Device::endpoint(uint8_t address) const {
    std::lock_guard lock(mutex_);
    if (!configured_) return std::nullopt;
    for (uint8_t i = 0; i < descriptors_.interfaceCount; ++i) {
        // Searches only the alternate setting now selected on each interface, so an endpoint that
        // exists only in another one is not found.
        const AltSetting* s = descriptors_.find(i, alt_[i]);
        if (!s) continue;
        for (const EndpointInfo& e : s->endpoints)
            if (e.address == address) return e;
    }
    return std::nullopt;
}

// --- data ----------------------------------------------------------------------------------

void Xhln4Device::startInterval(uint32_t /*frame*/, uint32_t /*microframe*/) {
    std::lock_guard lock(mutex_);
    // Both streams get the same frame count and start position, which keeps them on one clock;
    // clockFrame_ moves on only after both have used it.
    uint32_t frames = clocks_.framesThisInterval(intervalsPerSecond());
    playback_.play(frames, clockFrame_);
    capture_.produce(frames, clockFrame_);
    clockFrame_ += frames;
    midi_.clockRan(frames, clocks_.rate(), playback_.playedPeaks());
}

// Callers hold mutex_ already. The stream gets the clock's own figure for frames per interval to
// derive its feedback from.
uint32_t Xhln4Device::feedbackLocked() const {
    return playback_.feedback(clocks_.framesPerInterval1616(intervalsPerSecond()));
}

// Block endpoints carry a fixed number of frames per packet: 4 at 96000 Hz, 8 at 192000 Hz.
// packetIn and packetOut both split their packets by it.
uint32_t Xhln4Device::framesPerBlock() const { return clocks_.rate() <= 100000 ? 4 : 8; }

uint32_t Xhln4Device::isoIn(uint8_t ep, uint8_t* data, uint32_t room) {
    std::lock_guard lock(mutex_);
    if (ep == kEpCapture) return capture_.fillPacket(data, room, config_.captureStatusEndpoint);
    if (ep == kEpFeedback && room >= 4) {
        uint32_t v = feedbackLocked();
        for (int i = 0; i < 4; ++i) data[i] = uint8_t(v >> (8 * i));
        return 4;
    }
    return 0;
}

void Xhln4Device::isoOut(uint8_t ep, const uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    if (ep == kEpPlayback) playback_.receive(data, length);
}

std::optional<uint32_t> Xhln4Device::packetIn(uint8_t ep, uint8_t* data, uint32_t room) {
    std::lock_guard lock(mutex_);
    if (ep == kEpInterrupt) {
        if (interruptQueue_.empty()) return std::nullopt;
        uint32_t n = std::min<uint32_t>(room, 6);
        std::memcpy(data, interruptQueue_.front().data(), n);
        interruptQueue_.pop_front();
        return n;
    }
    if (ep == kEpCaptureStatus) {
        uint32_t seq = capture_.lastSequence();
        // Each sequence number is reported once. With too little room it stays unreported, so a
        // later call can still send it.
        if (seq == reportedSequence_ || room < 8) return std::nullopt;
        reportedSequence_ = seq;
        std::memset(data, 0, 8);
        for (int i = 0; i < 4; ++i) data[i] = uint8_t(seq >> (8 * i));
        return 8;
    }
    if (ep == kEpCapture) {
        uint32_t fpb = framesPerBlock();
        // The packet is divided evenly, so each frame has room / fpb bytes: 512 bytes in 4 frames
        // gives 128 each.
        if (!capture_.fillBlock(data, room, fpb, room / fpb)) return std::nullopt;
        return room;
    }
    if (midi_.servesIn(ep)) return midi_.packetIn(ep, data, room);
    return std::nullopt;
}

bool Xhln4Device::packetOut(uint8_t ep, const uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    if (ep == kEpPlayback) {
        uint32_t fpb = framesPerBlock();
        // A block the FIFO cannot take is refused until it can.
        if (playback_.running() && playback_.room() < fpb) return false;
        // Each frame starts at a multiple of stride and only its first frameBytes() bytes are
        // taken, so padding behind it is skipped. A packet shorter than fpb bytes has stride 0 and
        // is dropped.
        uint32_t stride = length / fpb;
        for (uint32_t f = 0; f < fpb && stride; ++f) playback_.receive(data + f * stride, playback_.format().frameBytes());
        return true;
    }
    if (midi_.servesOut(ep)) midi_.packetOut(ep, data, length);
    return true;
}

// standardRequest also calls this for each SET_CONFIGURATION it accepts. Clock choice, volume,
// mute, names and device values are not touched.
void Xhln4Device::busReset() {
    std::lock_guard lock(mutex_);
    configured_ = false;
    alt_.fill(0);
    playback_.stop();
    capture_.stop();
    interruptQueue_.clear();
    midi_.reset();
}

// --- scripting -----------------------------------------------------------------------------

void Xhln4Device::notifyHost(uint8_t entity) {
    // Takes no lock itself, as selectClockSource and setExternalRate already hold mutex_. Version
    // 1 devices queue nothing.
    if (config_.audioClass != AudioClass::Uac2) return;
    // A host that doesn't poll loses the oldest message once 16 are waiting.
    if (interruptQueue_.size() >= kInterruptQueueLimit) interruptQueue_.pop_front();
    // bInfo 0 (class-specific, interface), bAttribute CUR, wValue = control 1 channel 0,
    // wIndex = entity and audio control interface.
    interruptQueue_.push_back({0x00, 0x01, 0x00, 0x01, kIfAudioControl, entity});
    log_.event(0, "interrupt " + std::to_string(entity));
}

void Xhln4Device::stallRequest(uint8_t type, uint8_t bRequest, bool stall) {
    std::lock_guard lock(mutex_);
    if (type <= kTypeVendor) stalled_[type][bRequest] = stall;
}

void Xhln4Device::selectClockSource(size_t index) {
    std::lock_guard lock(mutex_);
    // Only a change made on the device is announced; when the host picks the source by request, no
    // message is queued.
    if (clocks_.select(index)) notifyHost(kIdClockSelector);
}

void Xhln4Device::setExternalRate(uint32_t r) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < clocks_.count(); ++i) {
        // Applies to the first external source and then stops. The host hears of it only when that
        // source is the one in use.
        if (!clocks_.source(i).external) continue;
        clocks_.setExternalRate(i, r);
        if (i == clocks_.current()) notifyHost(static_cast<uint8_t>(kIdFirstClock + i));
        return;
    }
}

void Xhln4Device::setDriftPpm(int32_t ppm) {
    std::lock_guard lock(mutex_);
    clocks_.setPpm(clocks_.current(), ppm);
}

void Xhln4Device::setDeviceValue(uint32_t k, uint32_t value) {
    std::lock_guard lock(mutex_);
    if (k < deviceValues_.size()) deviceValues_[k] = value;
}

// Channels before this one that have no name yet first get their default: with one input name
// stored, naming channel 3 adds "In 2" to "In 4" and then replaces the last.
void Xhln4Device::setChannelName(bool input, uint32_t channel, std::string name) {
    std::lock_guard lock(mutex_);
    auto& names = input ? inputNames_ : outputNames_;
    while (names.size() <= channel) names.push_back(channelName(input, static_cast<uint32_t>(names.size())));
    names[channel] = std::move(name);
}

void Xhln4Device::setLoopback(bool on, uint32_t delayFrames) {
    std::lock_guard lock(mutex_);
    // Stored ahead of the calls below because loopDelayFrames reads loopDelay_; setInterface uses
    // both values again when a stream starts later.
    loopback_ = on;
    loopDelay_ = delayFrames;
    playback_.keepHistory(on);
    capture_.loopFrom(on ? &playback_ : nullptr, loopDelayFrames());
}

uint32_t Xhln4Device::loopDelayFrames() const {
    // kDeviceLoopDelay stands for the device's own delay at the current rate, or 0 if it has no
    // latency row.
    if (loopDelay_ != kDeviceLoopDelay) return loopDelay_;
    const devices::LatencyRateRow* row = latencyRow(config_, clocks_.rate());
    return row ? row->inputExtraFrames : 0;
}

void Xhln4Device::setMidiEcho(bool on) {
    std::lock_guard lock(mutex_);
    midi_.setEcho(on);
}

void Xhln4Device::addSysexDialect(SysexDialect* dialect) {
    std::lock_guard lock(mutex_);
    midi_.addDialect(dialect);
}

void Xhln4Device::removeSysexDialect(SysexDialect* dialect) {
    std::lock_guard lock(mutex_);
    midi_.removeDialect(dialect);
}

void Xhln4Device::sendMidi(uint8_t cable, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    // The first ordinary cable with this number takes the bytes; control cables are passed over
    // and an unknown number sends nothing.
    for (const MidiCable& c : descriptors_.cables)
        if (!c.control && c.cable == cable) {
            midi_.send(c.inEndpoint, cable, bytes.data(), bytes.size());
            return;
        }
}

void Xhln4Device::sendControlCable(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    midi_.sendControl(bytes.data(), bytes.size());
}

void Xhln4Device::sendRawMidi(uint8_t inEndpoint, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    midi_.sendRaw(inEndpoint, bytes.data(), bytes.size());
}

// --- state ---------------------------------------------------------------------------------

bool Xhln4Device::configured() const {
    std::lock_guard lock(mutex_);
    return configured_;
}
uint8_t Xhln4Device::alternateSetting(uint8_t i) const {
    std::lock_guard lock(mutex_);
    return i < alt_.size() ? alt_[i] : 0;
}
uint32_t Xhln4Device::rate() const {
    std::lock_guard lock(mutex_);
    return clocks_.rate();
}
size_t Xhln4Device::currentClock() const {
    std::lock_guard lock(mutex_);
    return clocks_.current();
}
uint16_t Xhln4Device::formatMode() const {
    std::lock_guard lock(mutex_);
    return formatMode_;
}
std::optional<uint16_t> Xhln4Device::lastStartHint() const {
    std::lock_guard lock(mutex_);
    return startHint_;
}
bool Xhln4Device::muted(bool input) const {
    std::lock_guard lock(mutex_);
    return mute_[input];
}
int16_t Xhln4Device::volume(bool input, uint8_t channel) const {
    std::lock_guard lock(mutex_);
    // Index 0 is never set by the host, because featureRequest refuses volume there.
    return channel < volume_[input].size() ? volume_[input][channel] : 0;
}
uint32_t Xhln4Device::feedbackValue() const {
    std::lock_guard lock(mutex_);
    return feedbackLocked();
}
uint64_t Xhln4Device::captureFramesDelivered() const {
    std::lock_guard lock(mutex_);
    return capture_.framesDelivered();
}
uint32_t Xhln4Device::playbackLevel() const {
    std::lock_guard lock(mutex_);
    return playback_.level();
}
uint32_t Xhln4Device::playbackUnderruns() const {
    std::lock_guard lock(mutex_);
    return playback_.underruns();
}
uint32_t Xhln4Device::playbackOverruns() const {
    std::lock_guard lock(mutex_);
    return playback_.overruns();
}
std::vector<uint8_t> Xhln4Device::playbackReceived() const {
    std::lock_guard lock(mutex_);
    return playback_.received();
}
std::vector<std::vector<uint8_t>> Xhln4Device::unhandledSysex() const {
    std::lock_guard lock(mutex_);
    return midi_.unhandledFrames();
}

// --- simulation ----------------------------------------------------------------------------

Simulation::Simulation(DeviceConfig config, BusConfig busConfig)
    : device(std::move(config), log), bus(device, clock, log, busConfig) {}

Simulation::Result Simulation::control(const SetupPacket& setup, const std::vector<uint8_t>& out) {
    Result r;
    // Large enough for both the outgoing bytes and the answer; the transfer itself is limited to
    // wLength.
    std::vector<uint8_t> buffer(std::max<size_t>(setup.wLength, out.size()));
    std::copy(out.begin(), out.end(), buffer.begin());
    Transfer t;
    t.type = EndpointType::Control;
    t.setup = setup;
    t.buffer = buffer.data();
    t.length = setup.wLength;
    if (bus.submit(t) != UsbStatus::Pending) {
        r.status = t.status;
        return r;
    }
    // Gives up after 800 microframes, 100 ms of simulated time.
    for (int i = 0; i < 800 && t.status == UsbStatus::Pending; ++i) run(kMicroframeNs);
    // The transfer and its buffer belong to this call, so the bus must let go of them before the
    // return.
    if (t.status == UsbStatus::Pending) bus.cancel(t);
    r.status = t.status;
    if (setup.in()) r.data.assign(buffer.begin(), buffer.begin() + t.actual);
    return r;
}

void Simulation::configure(uint8_t playbackAlt, uint8_t captureAlt) {
    // The configuration comes first, since setInterface refuses everything until it is set. The
    // results are not checked.
    control({0x00, 9, 1, 0, 0});
    control({0x01, 11, playbackAlt, kIfPlayback, 0});
    control({0x01, 11, captureAlt, kIfCapture, 0});
}

}  // namespace xh::sim
