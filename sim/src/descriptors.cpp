/*
 * Turns a DeviceConfig into USB descriptor bytes and, alongside them, a structured view of the
 * same layout: alternate settings, endpoints and MIDI cables. buildDescriptors() runs one Builder,
 * whose methods append to a shared Writer in the order the host will read the bytes and note in
 * the DescriptorSet what they wrote, so a change to one side needs the same change on the other.
 * Lengths that depend on later content start as placeholders and are patched once that content is
 * written. The preset configs at the end start from the defaults and change a few fields.
 */
#include "xhsim/descriptors.h"

#include <algorithm>

#include "xh/usb_descriptor_types.h"

namespace xh::sim {

namespace {

using xh::usb::kCsEndpoint;
using xh::usb::kCsInterface;
using xh::usb::kEndpointType;
using xh::usb::kInterfaceType;
// Bits 0-1 give the transfer type (1, isochronous), bits 2-3 the synchronisation (1,
// asynchronous).
constexpr uint8_t kIsoAsync = 0x05;
// Isochronous as well, with 1 in bits 4-5 for feedback use; endpoint() tests those bits to fill in
// the refresh byte.
constexpr uint8_t kIsoFeedback = 0x11;

// Writes little-endian, as USB requires, and cuts values silently to the width asked for. The
// wider writes are built from the narrower ones: u24(44100), which is 0x00AC44, appends 44 AC 00.
class Writer {
public:
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u24(uint32_t v) { u16(v & 0xFFFF); u8((v >> 16) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    size_t mark() const { return bytes.size(); }
    // Overwrites and doesn't grow the buffer, so both bytes must already have been written as a
    // placeholder.
    void patch16(size_t at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
};

// Holds the config by reference, so the config must outlive the Builder. The first three members
// are set by position in buildDescriptors(), so their order matters.
struct Builder {
    const DeviceConfig& c;
    DescriptorSet set;
    Writer w;
    // String indexes start at 1 and the manufacturer, product and serial take 1 to 3, so clock i
    // is named by string 4 + i. build() fills set.strings in that order.
    uint8_t clockStringBase = 4;

    bool uac2() const { return c.audioClass == AudioClass::Uac2; }
    bool high() const { return c.speed == Speed::High; }

    // The endpoint count has to equal the number of endpoint() calls that follow for this setting;
    // nothing here checks it.
    void interface(uint8_t number, uint8_t alt, uint8_t endpoints, uint8_t cls, uint8_t sub,
                   uint8_t proto) {
        w.u8(9); w.u8(kInterfaceType); w.u8(number); w.u8(alt); w.u8(endpoints);
        w.u8(cls); w.u8(sub); w.u8(proto); w.u8(0);
    }

    // Appends the descriptor and returns the matching record, which the caller must put into its
    // AltSetting.
    EndpointInfo endpoint(uint8_t number, uint8_t address, uint8_t attributes, uint16_t maxPacket,
                          uint8_t interval, uint8_t synchAddress = 0) {
        // Version 1 of the audio class extends isochronous endpoint descriptors from 7 to 9 bytes.
        // Both 0x05 and 0x11 have 1 in the low two bits, so data and feedback endpoints get the
        // longer form.
        bool audio1 = !uac2() && (attributes & 3) == 1;
        w.u8(audio1 ? 9 : 7); w.u8(kEndpointType); w.u8(address); w.u8(attributes);
        w.u16(maxPacket); w.u8(interval);
        if (audio1) {
            w.u8((attributes & 0x30) == 0x10 ? 1 : 0);   // bRefresh of a feedback endpoint
            w.u8(synchAddress);
        }
        EndpointInfo e;
        e.address = address;
        // The cast relies on EndpointType using the USB transfer type codes 0 to 3 as its values.
        e.type = static_cast<EndpointType>(attributes & 3);
        e.maxPacketSize = maxPacket;
        e.interval = interval;
        e.interfaceNumber = number;
        return e;
    }

    void audioControl() {
        uint8_t clocks = uac2() ? static_cast<uint8_t>(c.clocks.size()) : 0;
        interface(kIfAudioControl, 0, 1, 1, 1, uac2() ? 0x20 : 0x00);
        // The header's total length counts from here, so the position is kept until the last
        // terminal is written.
        size_t header = w.mark();
        if (uac2()) {
            w.u8(9); w.u8(kCsInterface); w.u8(1); w.u16(0x0200); w.u8(0x08); w.u16(0); w.u8(0);
            for (uint8_t i = 0; i < clocks; ++i) {
                // Host-programmable frequency and readable validity.
                w.u8(8); w.u8(kCsInterface); w.u8(0x0A); w.u8(kIdFirstClock + i);
                // An external clock is declared with type 0, as its rate comes from outside; the
                // others are declared as internal and programmable.
                w.u8(c.clocks[i].external ? 0x00 : 0x03); w.u8(0x07); w.u8(0);
                w.u8(clockStringBase + i);
            }
            // Seven fixed bytes plus one source id per clock: two clocks make 9 bytes. The ids
            // follow the order of c.clocks, so a selector position maps straight to a clock.
            w.u8(7 + clocks); w.u8(kCsInterface); w.u8(0x0B); w.u8(kIdClockSelector); w.u8(clocks);
            for (uint8_t i = 0; i < clocks; ++i) w.u8(kIdFirstClock + i);
            w.u8(0x03); w.u8(0);
        } else {
            // Version 1 has no clock entities. Its header instead lists the two streaming
            // interfaces that belong to this control interface.
            w.u8(10); w.u8(kCsInterface); w.u8(1); w.u16(0x0100); w.u16(0);
            w.u8(2); w.u8(kIfPlayback); w.u8(kIfCapture);
        }
        // USB streaming -> feature unit -> speaker; line in -> feature unit -> USB streaming.
        inputTerminal(kIdPlaybackInput, 0x0101, c.playbackChannels);
        featureUnit(kIdPlaybackFeature, kIdPlaybackInput, c.playbackChannels);
        outputTerminal(kIdSpeaker, 0x0301, kIdPlaybackFeature);
        inputTerminal(kIdLineIn, 0x0201, c.captureChannels);
        featureUnit(kIdCaptureFeature, kIdLineIn, c.captureChannels);
        outputTerminal(kIdCaptureOutput, 0x0101, kIdCaptureFeature);
        // The length field sits at offset 6 in the version 2 header and at 5 in version 1. This
        // has to run before endpoint() below, because the interrupt endpoint isn't part of the
        // counted block.
        w.patch16(header + (uac2() ? 6 : 5), static_cast<uint32_t>(w.mark() - header));
        AltSetting ac;
        ac.interfaceNumber = kIfAudioControl;
        // At high speed the interval is an exponent: 4 means 2^3 = 8 microframes, or 1 ms. At full
        // speed it counts frames, so 1 is 1 ms too.
        ac.endpoints.push_back(endpoint(kIfAudioControl, kEpInterrupt, 0x03, 6, high() ? 4 : 1));
        set.settings.push_back(ac);
    }

    // In version 2 a terminal also names its clock. Both directions point at the clock selector,
    // so playback and capture follow the same selected clock.
    void inputTerminal(uint8_t id, uint16_t type, uint8_t channels) {
        if (uac2()) {
            w.u8(17); w.u8(kCsInterface); w.u8(2); w.u8(id); w.u16(type); w.u8(0);
            w.u8(kIdClockSelector); w.u8(channels); w.u32(0); w.u8(0); w.u16(0); w.u8(0);
        } else {
            w.u8(12); w.u8(kCsInterface); w.u8(2); w.u8(id); w.u16(type); w.u8(0);
            w.u8(channels); w.u16(0); w.u8(0); w.u8(0);
        }
    }

    void outputTerminal(uint8_t id, uint16_t type, uint8_t source) {
        if (uac2()) {
            w.u8(12); w.u8(kCsInterface); w.u8(3); w.u8(id); w.u16(type); w.u8(0);
            w.u8(source); w.u8(kIdClockSelector); w.u16(0); w.u8(0);
        } else {
            w.u8(9); w.u8(kCsInterface); w.u8(3); w.u8(id); w.u16(type); w.u8(0);
            w.u8(source); w.u8(0);
        }
    }

    // Mute on the master channel, volume on every channel.
    void featureUnit(uint8_t id, uint8_t source, uint8_t channels) {
        // Version 2 spends four bytes per channel and two bits per control, so 0x03 is mute and
        // 0x0C volume, both readable and writable. Version 1 uses one byte per channel and one bit
        // per control. With two channels the unit takes 6 + 3 * 4 = 18 bytes in version 2 and 7 +
        // 3 = 10 in version 1; the extra entry is the master channel.
        if (uac2()) {
            w.u8(6 + (channels + 1) * 4); w.u8(kCsInterface); w.u8(6); w.u8(id); w.u8(source);
            w.u32(0x03);
            for (uint8_t ch = 0; ch < channels; ++ch) w.u32(0x0C);
            w.u8(0);
        } else {
            w.u8(7 + (channels + 1)); w.u8(kCsInterface); w.u8(6); w.u8(id); w.u8(source); w.u8(1);
            w.u8(0x01);
            for (uint8_t ch = 0; ch < channels; ++ch) w.u8(0x02);
            w.u8(0);
        }
    }

    // Writes setting 0 and then two working settings that differ in the bytes per sample,
    // recording each in set.settings as it goes.
    void streaming(uint8_t number, bool capture) {
        uint8_t channels = capture ? c.captureChannels : c.playbackChannels;
        uint8_t link = capture ? kIdCaptureOutput : kIdPlaybackInput;
        bool bulk = c.transport == AudioTransport::Bulk;
        uint8_t proto = uac2() ? 0x20 : 0x00;
        AltSetting zero;
        zero.interfaceNumber = number;
        // Setting 0 has no endpoints, so an idle stream reserves no bus bandwidth.
        interface(number, 0, 0, 1, 2, proto);
        set.settings.push_back(zero);
        const uint8_t subslots[2] = {4, c.secondAltSubslot};
        for (uint8_t alt = 1; alt <= 2; ++alt) {
            uint8_t subslot = subslots[alt - 1];
            // An asynchronous playback endpoint consumes at the device's own pace, so the host
            // needs feedback to match it. Capture needs none, since its packet sizes already show
            // the rate.
            bool feedback = !capture && !bulk;
            bool status = capture && c.captureStatusEndpoint && !bulk;
            interface(number, alt, static_cast<uint8_t>(1 + (feedback ? 1 : 0) + (status ? 1 : 0)),
                      1, 2, proto);
            if (uac2()) {
                w.u8(16); w.u8(kCsInterface); w.u8(1); w.u8(link); w.u8(0x05); w.u8(1); w.u32(1);
                w.u8(channels); w.u32(0); w.u8(0);
                if (bulk) {
                    w.u8(10); w.u8(kCsInterface); w.u8(2); w.u8(0xFF); w.u8(subslot); w.u8(24);
                    w.u8(4); w.u8(8); w.u8(16); w.u8(32);
                } else {
                    w.u8(6); w.u8(kCsInterface); w.u8(2); w.u8(1); w.u8(subslot); w.u8(24);
                }
            } else {
                w.u8(7); w.u8(kCsInterface); w.u8(1); w.u8(link); w.u8(1); w.u16(1);
                // Version 1 lists its rates right here at three bytes apiece: two rates give 8 + 3
                // * 2 = 14 bytes.
                w.u8(static_cast<uint8_t>(8 + 3 * c.rates.size())); w.u8(kCsInterface); w.u8(2); w.u8(1);
                w.u8(channels); w.u8(subslot); w.u8(24); w.u8(static_cast<uint8_t>(c.rates.size()));
                for (uint32_t r : c.rates) w.u24(r);
            }
            AltSetting s;
            s.interfaceNumber = number;
            s.alternate = alt;
            s.subslot = subslot;
            s.bits = 24;
            s.channels = channels;
            uint8_t address = capture ? kEpCapture : kEpPlayback;
            uint16_t maxPacket;
            if (bulk) {
                maxPacket = high() ? 512 : 64;
                s.endpoints.push_back(endpoint(number, address, 0x02, maxPacket, 0));
            } else {
                // Sized for the worst packet. At 48000 Hz and high speed that is 7 frames, so two
                // channels of 4 bytes need 7 * 2 * 4 = 56 bytes, plus the capture header when the
                // status endpoint is present.
                maxPacket = static_cast<uint16_t>(maxFramesPerPacket(c) * channels * subslot +
                                                  (status ? kCaptureHeaderBytes : 0));
                // The feedback address reaches the bytes only in version 1, where the descriptor
                // has a field for it.
                s.endpoints.push_back(endpoint(number, address, kIsoAsync, maxPacket, 1,
                                               feedback ? kEpFeedback : 0));
                // A class-specific endpoint descriptor belongs to the endpoint just before it, so
                // it must be written ahead of the feedback and status endpoints.
                if (uac2()) {
                    w.u8(8); w.u8(kCsEndpoint); w.u8(1); w.u8(0); w.u8(0); w.u8(1); w.u16(c.lockDelayMs);
                } else {
                    w.u8(7); w.u8(kCsEndpoint); w.u8(1); w.u8(0x01); w.u8(1); w.u16(c.lockDelayMs);
                }
                if (feedback) s.endpoints.push_back(endpoint(number, kEpFeedback, kIsoFeedback, 4, high() ? 4 : 1));
                if (status) s.endpoints.push_back(endpoint(number, kEpCaptureStatus, 0x03, 8, high() ? 4 : 1));
            }
            set.settings.push_back(s);
        }
    }

    // Subtype 2 is an IN jack of 6 bytes; other values give an OUT jack of 9 bytes with one input
    // pin.
    void jack(uint8_t subtype, uint8_t type, uint8_t id) {
        if (subtype == 2) {
            w.u8(6); w.u8(kCsInterface); w.u8(2); w.u8(type); w.u8(id); w.u8(0);
        } else {
            w.u8(9); w.u8(kCsInterface); w.u8(3); w.u8(type); w.u8(id); w.u8(1); w.u8(id); w.u8(1); w.u8(0);
        }
    }

    // Writes the OUT endpoint before the IN endpoint. A nonzero midiJacks adds a jack list after
    // each, with the ids 0x01 and 0x21 upwards that midi() gives its jacks; the position in the
    // list is the cable number.
    void bulkPair(uint8_t number, uint8_t outEp, uint8_t inEp, AltSetting& s, uint8_t midiJacks) {
        uint16_t maxPacket = high() ? 512 : 64;
        s.endpoints.push_back(endpoint(number, outEp, 0x02, maxPacket, 0));
        if (midiJacks) {
            w.u8(4 + midiJacks); w.u8(kCsEndpoint); w.u8(1); w.u8(midiJacks);
            for (uint8_t j = 0; j < midiJacks; ++j) w.u8(1 + j);
        }
        s.endpoints.push_back(endpoint(number, inEp, 0x02, maxPacket, 0));
        if (midiJacks) {
            w.u8(4 + midiJacks); w.u8(kCsEndpoint); w.u8(1); w.u8(midiJacks);
            for (uint8_t j = 0; j < midiJacks; ++j) w.u8(0x21 + j);
        }
    }

    // Either one vendor-specific interface carries the ports and the control cable together, or a
    // standard MIDI interface carries the ports and a second, vendor-specific one the control
    // cable.
    void midi() {
        AltSetting s;
        s.interfaceNumber = kIfMidi;
        if (c.midi != MidiLayout::Separate) {
            // Jack type 3 marks the control cable among the MIDI jacks.
            interface(kIfMidi, 0, 2, 0xFF, c.midi == MidiLayout::Merged ? 0xFE : 0x00, 0);
            // The loops run one past the port count to add the control cable last: two ports give
            // jacks 1, 2 and 3, and cable 2 is the control cable.
            for (uint8_t p = 0; p <= c.midiPorts; ++p) jack(2, p == c.midiPorts ? 3 : 1, 0x01 + p);
            for (uint8_t p = 0; p <= c.midiPorts; ++p) jack(3, p == c.midiPorts ? 3 : 1, 0x21 + p);
            bulkPair(kIfMidi, kEpMidiOut, kEpMidiIn, s, 0);
            for (uint8_t p = 0; p <= c.midiPorts; ++p)
                set.cables.push_back({kEpMidiOut, kEpMidiIn, p, p == c.midiPorts});
            set.settings.push_back(s);
            return;
        }
        interface(kIfMidi, 0, 2, 1, 3, 0);
        size_t header = w.mark();
        w.u8(7); w.u8(kCsInterface); w.u8(1); w.u16(0x0100); w.u16(0);
        for (uint8_t p = 0; p < c.midiPorts; ++p) {
            jack(2, 1, 0x01 + p);   // embedded IN jack: host OUT endpoint to the device
            jack(3, 1, 0x21 + p);   // embedded OUT jack: device to the host IN endpoint
        }
        // Counts the header and the jacks but not the endpoints: 7 + 2 * (6 + 9) = 37 bytes for
        // two ports.
        w.patch16(header + 5, static_cast<uint32_t>(w.mark() - header));
        bulkPair(kIfMidi, kEpMidiOut, kEpMidiIn, s, c.midiPorts);
        for (uint8_t p = 0; p < c.midiPorts; ++p) set.cables.push_back({kEpMidiOut, kEpMidiIn, p, false});
        set.settings.push_back(s);

        AltSetting v;
        v.interfaceNumber = kIfControlCable;
        interface(kIfControlCable, 0, 2, 0xFF, 0xFF, 0);
        jack(2, 1, 0x01);
        jack(3, 1, 0x02);
        bulkPair(kIfControlCable, kEpControlOut, kEpControlIn, v, 0);
        set.cables.push_back({kEpControlOut, kEpControlIn, 0, true});
        set.settings.push_back(v);
    }

    void build() {
        set.strings = {c.manufacturer, c.product, c.serial};
        for (const ClockSourceSpec& clock : c.clocks) set.strings.push_back(clock.name);

        Writer d;
        // The class triple 0xEF, 2, 1 tells the host that association descriptors group the
        // interfaces.
        d.u8(18); d.u8(1); d.u16(0x0200); d.u8(0xEF); d.u8(2); d.u8(1); d.u8(64);
        d.u16(c.vendorId); d.u16(c.productId); d.u16(c.release); d.u8(1); d.u8(2); d.u8(3); d.u8(1);
        set.device = d.bytes;

        // Must agree with midi(), which writes a second interface only for the Separate layout.
        set.interfaceCount = c.midi == MidiLayout::Separate ? 5 : 4;
        w.u8(9); w.u8(2); w.u16(0); w.u8(set.interfaceCount); w.u8(1); w.u8(0); w.u8(0x80); w.u8(250);
        // Interface association of the audio function.
        w.u8(8); w.u8(0x0B); w.u8(kIfAudioControl); w.u8(3); w.u8(1); w.u8(0);
        w.u8(uac2() ? 0x20 : 0x00); w.u8(0);
        audioControl();
        streaming(kIfPlayback, false);
        streaming(kIfCapture, true);
        midi();
        // The total covers the whole configuration, so this patch comes after the last append.
        w.patch16(2, static_cast<uint32_t>(w.bytes.size()));
        set.configuration = w.bytes;
    }
};

}  // namespace

// The pointer refers into settings and goes stale once that vector changes; null means there is no
// such setting.
const AltSetting* DescriptorSet::find(uint8_t interfaceNumber, uint8_t alternate) const {
    for (const AltSetting& s : settings)
        if (s.interfaceNumber == interfaceNumber && s.alternate == alternate) return &s;
    return nullptr;
}

// Rounds the frames per bus interval up and adds one, as an asynchronous stream can run slightly
// above its nominal rate. 44100 Hz at full speed gives 45 + 1 = 46.
uint32_t maxFramesPerPacket(const DeviceConfig& config) {
    // The fallback also guards the dereference, since max_element of an empty list returns the end
    // iterator.
    uint32_t highest = config.rates.empty() ? 48000 : *std::max_element(config.rates.begin(), config.rates.end());
    // An external clock may run faster than the listed rates, and its packets have to fit as well.
    for (const ClockSourceSpec& clock : config.clocks)
        if (clock.external) highest = std::max(highest, clock.rate);
    uint32_t perSecond = config.speed == Speed::High ? 8000 : 1000;
    return (highest + perSecond - 1) / perSecond + 1;
}

std::vector<uint8_t> stringDescriptor(const std::string& text) {
    // The texts we serve are ASCII; wider characters would need a UTF-8 decoder here.
    size_t chars = std::min<size_t>(text.size(), 126);
    std::vector<uint8_t> out;
    // The length is a single byte, hence the cap of 126 characters: 2 + 2 * 126 = 254.
    out.push_back(static_cast<uint8_t>(2 + 2 * chars));
    out.push_back(3);
    for (size_t i = 0; i < chars; ++i) {
        out.push_back(static_cast<uint8_t>(text[i]));
        out.push_back(0);
    }
    return out;
}

DescriptorSet buildDescriptors(const DeviceConfig& config) {
    Builder b{config, {}, {}};
    b.build();
    // A member of a local isn't moved implicitly on return, so without std::move the whole set
    // would be copied.
    return std::move(b.set);
}

DeviceConfig DeviceConfig::uac1FullSpeed() {
    DeviceConfig c;
    c.speed = Speed::Full;
    c.audioClass = AudioClass::Uac1;
    c.rates = {44100, 48000};
    c.clocks = {{"Internal", false, 0, 0}, {"External", true, 48000, 0}};
    c.initialRate = 44100;
    // A version 1 device has no clock entity: its rate is read with the vendor request.
    c.vendorRequests |= devices::vendorRequestBit(devices::kVrRate);
    return c;
}

DeviceConfig DeviceConfig::bulkAudio() {
    DeviceConfig c;
    c.transport = AudioTransport::Bulk;
    return c;
}

DeviceConfig DeviceConfig::mergedMidi() {
    DeviceConfig c;
    c.midi = MidiLayout::Merged;
    return c;
}

// Has an effect only with isochronous transport, as streaming() leaves the status endpoint out for
// bulk.
DeviceConfig DeviceConfig::withCaptureStatus() {
    DeviceConfig c;
    c.captureStatusEndpoint = true;
    return c;
}

}  // namespace xh::sim
