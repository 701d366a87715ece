// The audio control parse and the streaming interface walk over the configuration bytes.
#include "driver/config/audio_descriptors.h"

#include <cstring>

#include "xh/usb_descriptor_types.h"
#include "xh/device_table.h"

namespace xh::driver {

namespace {

using namespace xh::usb;

constexpr uint8_t kCompanionType = 0x30;
constexpr uint16_t kUsbStreaming = 0x0101;

// Descriptor fields are little-endian and can start at odd addresses, so they are built byte by
// byte. The bytes 44 AC 00 read by u24 give 44100.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
uint32_t u32(const uint8_t* p) { return u24(p) | (static_cast<uint32_t>(p[3]) << 24); }

// Calls f(descriptor, bLength) for every whole descriptor; stops at a malformed one.
template <typename F>
void forEachDescriptor(const uint8_t* config, size_t length, F&& f) {
    size_t pos = 0;
    // Two bytes must remain so that the length and the type can both be read.
    while (config && pos + 2 <= length) {
        const uint8_t bl = config[pos];
        // A length of 0 would keep the walk in place forever, and a descriptor running past the
        // end would let the callback read beyond the configuration.
        if (bl < 2 || pos + bl > length) break;
        // The callback also gets the offset of the next descriptor, for looking ahead. Returning
        // false ends the whole walk; true goes on to the next descriptor.
        if (!f(config + pos, bl, pos + bl)) break;
        pos += bl;
    }
}

// Reads up to d[7], so callers check for a length of at least 9 first. The vendor class counts
// just with the version 2 protocol.
bool isAudioControl(const uint8_t* d) {
    return (d[5] == 1 && d[6] == 1) || (d[5] == 255 && d[6] == 1 && d[7] == 0x20);
}

// Bit i of a rate mask stands for entry i of kRateTable. Both bounds are inclusive, and a range
// that covers no entry gives 0.
uint32_t ratesIn(uint32_t lo, uint32_t hi) {
    uint32_t mask = 0;
    for (size_t i = 0; i < devices::kRateTable.size(); ++i)
        if (devices::kRateTable[i] >= lo && devices::kRateTable[i] <= hi) mask |= 1u << i;
    return mask;
}

struct Feature {
    uint8_t mute = kNoEntity;
    uint8_t volume = kNoEntity;
};

// Finds the last channel that has a mute and a volume control; entry 0 is the master channel. Mute
// keeps that index, while volume is stored one lower with 0 staying 0, so controls last seen on
// channel 2 give mute 2 and volume 1. A control that is absent stays kNoEntity.
Feature featureChannels(const uint8_t* d, uint8_t bl, bool v2) {
    Feature f;
    int lastMute = -1, lastVolume = -1;
    if (v2) {
        // Version 2 has a 4-byte control word per channel after 5 header bytes, and a string index
        // at the end. A length of 18 gives (18 - 6) / 4 = 3 words: master and two channels.
        const uint32_t n = bl >= 6 ? (bl - 6u) / 4u : 0;
        for (uint32_t ch = 0; ch < n && 5 + 4 * ch + 4 <= bl; ++ch) {
            const uint32_t c = u32(d + 5 + 4 * ch);
            // Each control takes two bits here, mute in bits 0-1 and volume in bits 2-3; either
            // bit marks it as present.
            if (c & 0x3) lastMute = static_cast<int>(ch);
            if (c & 0xC) lastVolume = static_cast<int>(ch);
        }
    } else {
        // Version 1 states the size of a channel's control field itself and uses one bit per
        // control. Mute and volume are both in the first byte of the field, so the rest of it
        // isn't read.
        const uint8_t size = bl > 5 ? d[5] : 0;
        // A size of 0 would also divide by zero below.
        if (size == 0) return f;  // no controls
        const uint32_t n = bl >= 7 ? (bl - 7u) / size : 0;
        for (uint32_t ch = 0; ch < n && 6 + size * ch < bl; ++ch) {
            const uint8_t c = d[6 + size * ch];
            if (c & 0x1) lastMute = static_cast<int>(ch);
            if (c & 0x2) lastVolume = static_cast<int>(ch);
        }
    }
    if (lastMute >= 0) f.mute = static_cast<uint8_t>(lastMute);
    if (lastVolume >= 0) f.volume = static_cast<uint8_t>(lastVolume > 0 ? lastVolume - 1 : 0);
    return f;
}

}  // namespace

uint32_t RateBit(uint32_t rate) { return ratesIn(rate, rate); }

// Takes the maximum over all alternate settings, whichever one is later chosen.
void LargestStreamingPackets(const uint8_t* config, size_t length, uint32_t largest[3]) {
    largest[0] = largest[1] = largest[2] = 0;
    bool streaming = false;
    int lastKind = -1;  // the stream of the endpoint just seen, for its companion
    forEachDescriptor(config, length, [&](const uint8_t* d, uint8_t bl, size_t) {
        const uint8_t type = d[1];
        if (type == kInterfaceType && bl >= 9) {
            streaming = (d[5] == 1 || d[5] == 255) && d[6] == 2;
            // A new interface or endpoint ends the claim of the previous endpoint, so a companion
            // is credited just to the endpoint it follows.
            lastKind = -1;
        } else if (type == kEndpointType && bl >= 7) {
            lastKind = -1;
            // Transfer type 1 is isochronous; bulk and interrupt endpoints don't count.
            if (!streaming || (d[3] & 0x3) != 1) return true;
            // Usage type 1 in bits 4-5 marks a feedback endpoint, which is told apart before the
            // direction bit is looked at.
            const bool feedback = ((d[3] >> 4) & 0x3) == 1;
            lastKind = feedback ? kFeedbackStream : (d[2] & 0x80) ? kCaptureStream : kPlaybackStream;
            // The low 11 bits hold the packet size; the bits above them, which count extra
            // transactions, are dropped. 0x0C00 gives 1024.
            const uint32_t size = u16(d + 4) & 0x7FF;
            if (size > largest[lastKind]) largest[lastKind] = size;
        } else if (type == kCompanionType && bl >= 6 && lastKind >= 0) {
            const uint32_t bytes = u16(d + 4);
            if (d[2] && bytes > largest[lastKind]) largest[lastKind] = bytes;
            lastKind = -1;
        }
        return true;
    });
}

uint32_t ChooseRate(uint32_t rateMask) {
    if (rateMask & RateBit(44100)) return 44100;
    // Goes down from the end of the table, which relies on its rates being in rising order.
    for (size_t i = devices::kRateTable.size(); i-- > 0;)
        if (rateMask & (1u << i)) return devices::kRateTable[i];
    return devices::kRateTable[0];
}

// Two passes are needed because a feature unit or selector may come before the terminal or clock
// it is matched with. The first pass collects those IDs, the second resolves the links.
void ParseAudioControl(const uint8_t* config, size_t length, AudioControlInfo* out) {
    std::memset(out, 0, sizeof *out);
    out->selectorId = kNoEntity;
    out->inMuteChannel = out->inVolumeChannel = out->outMuteChannel = out->outVolumeChannel = kNoEntity;
    uint8_t captureSource = 0, playbackTerminal = 0;
    bool haveCaptureSource = false, havePlaybackTerminal = false;

    // First pass: interface, interrupt endpoint, terminals and programmable clocks.
    bool inControl = false;
    forEachDescriptor(config, length, [&](const uint8_t* d, uint8_t bl, size_t) {
        if (d[1] == kInterfaceType && bl >= 9) {
            inControl = isAudioControl(d);
            // The first matching interface gives the number, class and protocol, but the units of
            // later audio control interfaces are still read.
            if (inControl && !out->present) {
                out->present = true;
                out->interfaceNumber = d[2];
                out->interfaceClass = d[5];
                out->protocol = d[7];
            }
            return true;
        }
        if (!inControl) return true;
        if (d[1] == kEndpointType && bl >= 7) {
            // The notification endpoint is recognized by its nonzero attributes and its 6-byte
            // packets; the first one found is kept.
            if (d[3] != 0 && u16(d + 4) == 6 && !out->interruptEndpoint) {
                out->interruptEndpoint = true;
                out->interruptEndpointAddress = d[2];
            }
        } else if (d[1] == kCsInterface && bl >= 3) {
            const uint8_t subtype = d[2];
            // An output terminal of the USB streaming type sends audio to the host, so it is the
            // capture side, and d[7] names the unit feeding it. An input terminal of that type is
            // the playback side, known by its own ID.
            if (subtype == 3 && bl >= 8 && u16(d + 4) == kUsbStreaming) {
                captureSource = d[7];
                haveCaptureSource = true;
            } else if (subtype == 2 && bl >= 6 && u16(d + 4) == kUsbStreaming) {
                playbackTerminal = d[3];
                havePlaybackTerminal = true;
            } else if (subtype == 10 && bl > 7 && (d[5] & 3) == 3 && out->clockCount < kMaxClockSources) {
                // Attribute bits 0-1 both set mean an internal programmable clock; other kinds
                // aren't listed. The entry starts without a selector, which the second pass fills
                // in, and clocks beyond kMaxClockSources are dropped.
                out->clocks[out->clockCount++] = {d[3], kNoEntity, 0, d[4], d[5], d[6], d[7]};
            }
        }
        return true;
    });

    // Second pass: feature units and the clock selector.
    inControl = false;
    forEachDescriptor(config, length, [&](const uint8_t* d, uint8_t bl, size_t) {
        if (d[1] == kInterfaceType && bl >= 9) {
            inControl = isAudioControl(d);
            return true;
        }
        if (!inControl || d[1] != kCsInterface || bl < 3) return true;
        if (d[2] == 6 && bl >= 6) {
            const Feature f = featureChannels(d, bl, out->version2());
            // The playback unit is the one whose source is the USB input terminal, and the capture
            // unit is the one that feeds the USB output terminal. Just these direct links are
            // matched, and a single unit can serve both.
            if (havePlaybackTerminal && d[4] == playbackTerminal) {
                out->outFeatureUnit = d[3];
                out->outMuteChannel = f.mute;
                out->outVolumeChannel = f.volume;
            }
            if (haveCaptureSource && d[3] == captureSource) {
                out->inFeatureUnit = d[3];
                out->inMuteChannel = f.mute;
                out->inVolumeChannel = f.volume;
            }
        } else if (d[2] == 11 && bl > 7) {
            out->selectorId = d[3];
            const uint32_t pins = d[4];
            // The pin count comes from the device, so the descriptor length bounds the loop too.
            // Pins are numbered from 1: a clock ID at d[6] has j = 1 and gets pin 2.
            for (uint32_t j = 0; j < pins && 5u + j < bl; ++j)
                for (uint32_t c = 0; c < out->clockCount; ++c)
                    if (out->clocks[c].clockId == d[5 + j]) {
                        out->clocks[c].selectorId = d[3];
                        out->clocks[c].selectorPin = static_cast<uint8_t>(j + 1);
                    }
        }
        return true;
    });
}

// Chooses one alternate setting per direction, the first that fits. The class descriptors of a
// setting fill the candidate, and its endpoint descriptor then accepts or passes over it, so the
// walk relies on formats coming before endpoints. What the first accepted endpoint fixes, sample
// size and transfer type, binds the other direction.
void WalkStreamingInterfaces(const uint8_t* config, size_t length, const WalkInput& in, WalkResult* out) {
    std::memset(out, 0, sizeof *out);
    out->rateMask = in.rateMask;

    // What is known of the alternate setting being walked; it is reset at every interface
    // descriptor. Once skip is set, the rest of that setting is ignored.
    struct Candidate {
        bool active = false;
        bool skip = false;
        bool v2 = false;
        uint8_t iface = 0, alt = 0, terminalLink = 0;
        uint32_t channels = 0, sampleSize = 0, bitResolution = 0, rates = 0;
        uint8_t hints[4] = {};
        bool formatSeen = false;
    } c;
    // The bitmap is asked for at alternate setting 0 and kept for the settings of that interface
    // that follow.
    uint32_t validAlts = 0;
    uint8_t validAltsInterface = 0xFF;
    // Version 1: the rates of the interface's settings, ANDed into the mask when it ends.
    uint32_t interfaceRates = 0;
    int collectingInterface = -1;
    // Zero until an endpoint is accepted; from then on other formats must have the same sample
    // size.
    uint32_t chosenSampleSize = 0;
    uint32_t bestBitResolution = 0;
    // The choice just made, so that the class endpoint descriptor after it can add its lock delay.
    // The next interface descriptor clears it.
    StreamChoice* lastTaken = nullptr;

    auto endInterface = [&]() {
        // An empty set means no rates were collected and must not clear the mask.
        if (interfaceRates) out->rateMask &= interfaceRates;
        interfaceRates = 0;
    };
    auto rateForCheck = [&]() -> uint32_t {
        return in.requestedRate ? in.requestedRate : 0;
    };

    forEachDescriptor(config, length, [&](const uint8_t* d, uint8_t bl, size_t next) {
        const uint8_t type = d[1];
        if (type == kInterfaceType && bl >= 9) {
            lastTaken = nullptr;
            const bool streaming = (d[5] == 1 || d[5] == 255) && d[6] == 2;
            c = Candidate{};
            if (!streaming) return true;
            c.active = true;
            c.iface = d[2];
            c.alt = d[3];
            c.v2 = d[7] == 0x20;
            // Alternate settings of one version 1 interface add up their rates; a different
            // interface number closes the set and starts the next.
            if (!c.v2 && collectingInterface != c.iface) {
                endInterface();
                collectingInterface = c.iface;
            }
            if (c.v2 && c.alt == 0) {
                validAlts = in.validAltSettings ? in.validAltSettings(in.context, c.iface) : 0;
                validAltsInterface = c.iface;
            }
            // Setting 1 is tested at bit 9. A bitmap of 0 means no answer and rejects nothing, but
            // with an answer, settings from 24 up have no bit and are skipped.
            if (c.v2 && c.alt != 0 && validAltsInterface == c.iface && validAlts &&
                !(c.alt + 8u < 32 && (validAlts >> (c.alt + 8u)) & 1u))
                c.skip = true;
            return true;
        }
        if (!c.active || c.skip) return true;

        if (type == kCsInterface && bl >= 3 && d[2] == 1) {
            // General descriptor.
            if (bl >= 4) c.terminalLink = d[3];
            if (c.v2) {
                if (bl < 11 || d[5] != 1 || !(u32(d + 6) & 1u)) {
                    c.skip = true;
                    return true;
                }
                c.channels = d[10];
            }
            return true;
        }
        if (type == kCsInterface && bl >= 4 && d[2] == 2) {
            // Format type.
            const uint8_t formatType = d[3];
            if (c.v2) {
                if ((formatType != 1 && formatType != 255) || bl < 6) {
                    c.skip = true;
                    return true;
                }
                c.sampleSize = d[4];
                c.bitResolution = d[5];
                // The vendor format type carries four packet counts, one per rate band, that the
                // bulk sizing below uses; zero means no hint.
                if (formatType == 255 && bl >= 10) std::memcpy(c.hints, d + 6, 4);
                // Version 2 formats list no rates, since these belong to the clock.
                c.rates = out->rateMask;
            } else {
                if (formatType != 1 || bl < 8) {
                    c.skip = true;
                    return true;
                }
                c.channels = d[4];
                c.sampleSize = d[5];
                c.bitResolution = d[6];
                // Corrects a sample size too small for its bits: 24 bits in a stated 2 bytes
                // become 3.
                if (c.bitResolution / 8 > c.sampleSize) c.sampleSize = c.bitResolution / 8;
                const uint8_t count = d[7];
                // A count of 0 means a continuous range given by its lowest and highest rate;
                // otherwise that many 3-byte rates follow, read as far as the descriptor reaches.
                if (count == 0) {
                    if (bl >= 14) c.rates = ratesIn(u24(d + 8), u24(d + 11));
                } else {
                    for (uint32_t i = 0; i < count && 8u + 3u * i + 3u <= bl; ++i) c.rates |= RateBit(u24(d + 8 + 3 * i));
                }
            }
            c.formatSeen = true;
            // Mono settings are passed over as well.
            if ((chosenSampleSize && c.sampleSize != chosenSampleSize) || c.channels < 2 || c.sampleSize == 0) {
                c.skip = true;
                return true;
            }
            if (!c.v2) {
                // A requested rate outside the rate table has no bit, so it rules out every
                // version 1 setting.
                if (!(c.rates & out->rateMask) || (in.requestedRate && !(c.rates & RateBit(in.requestedRate)))) {
                    c.skip = true;
                    return true;
                }
                // A format with more bits than any endpoint accepted so far starts the rate set
                // again, so the rates of lower resolutions no longer count.
                if (c.bitResolution > bestBitResolution) interfaceRates = 0;
                interfaceRates |= c.rates;
            }
            return true;
        }
        if (type == kCsEndpoint && bl >= 8 && d[2] == 1) {
            if (d[5] == 1 && lastTaken) {
                const bool preferred =
                    (lastTaken == &out->capture && in.preferredCapture.altSetting &&
                     in.preferredCapture.interfaceNumber == c.iface && in.preferredCapture.altSetting == c.alt) ||
                    (lastTaken == &out->playback && in.preferredPlayback.altSetting &&
                     in.preferredPlayback.interfaceNumber == c.iface && in.preferredPlayback.altSetting == c.alt);
                // Unit 1 of the lock delay is milliseconds. A delay of 5 at 8000 packets per
                // second skips 5 * 8 = 40 packets.
                if (preferred) lastTaken->skipCount = u16(d + 6) * (in.packetsPerSecond / 1000);
            }
            return true;
        }
        if (type != kEndpointType || bl < 7) return true;

        const uint8_t address = d[2];
        const uint8_t attributes = d[3];
        const uint32_t transfer = attributes & 3;
        uint32_t packetSize = u16(d + 4) & 0x7FF;
        // A status endpoint inside the chosen capture setting of an isochronous device.
        if ((transfer == 2 || transfer == 3) && out->transferType == 1 && out->capture.found &&
            out->capture.interfaceNumber == c.iface && out->capture.altSetting == c.alt) {
            // This case has to come before the transfer type checks, which would drop a bulk or
            // interrupt endpoint here.
            out->captureStatus = true;
            out->captureStatusInterface = c.iface;
            out->captureStatusEndpoint = address;
            return true;
        }
        if (transfer != 1 && transfer != 2) return true;
        // Both directions must use the same transfer type, fixed by the first accepted endpoint.
        if (out->transferType && out->transferType != transfer) return true;
        if (((attributes >> 4) & 3) == 1) {
            const bool interfaceTaken = (out->capture.found && out->capture.interfaceNumber == c.iface) ||
                                        (out->playback.found && out->playback.interfaceNumber == c.iface);
            const bool inPlayback =
                out->playback.found && out->playback.interfaceNumber == c.iface && out->playback.altSetting == c.alt;
            // A later feedback endpoint replaces an earlier one when its interface has no chosen
            // stream yet or when it sits in the chosen playback setting. Elsewhere it is taken
            // just if none is known.
            if (packetSize == 4 && d[6] <= 4 && in.makerVendor && (!interfaceTaken || inPlayback || !out->feedback)) {
                out->feedback = true;
                out->feedbackInterface = c.iface;
                out->feedbackAlt = c.alt;
                out->feedbackEndpoint = address;
                out->feedbackInterval = d[6];
            }
            return true;
        }
        if (!c.formatSeen) return true;
        const bool capture = (address & 0x80) != 0;
        StreamChoice& choice = capture ? out->capture : out->playback;
        const InterfaceAlt& pref = capture ? in.preferredCapture : in.preferredPlayback;
        const InterfaceAlt& excl = capture ? in.excludedCapture : in.excludedPlayback;
        // With a preferred setting, no other setting of that direction is considered.
        if (pref.altSetting && (pref.interfaceNumber != c.iface || pref.altSetting != c.alt)) return true;
        // The exclusion also covers everything before it in number order, so the search resumes
        // after it: excluding interface 2 setting 3 still allows 2/4 and 3/1, but not 1/5.
        if (excl.altSetting &&
            (c.iface < excl.interfaceNumber || (c.iface == excl.interfaceNumber && c.alt <= excl.altSetting)))
            return true;
        if (choice.found) return true;

        uint32_t packetsPerRequest = 0, bytesPerPacket = 0;
        const uint32_t frameBytes = c.channels * c.sampleSize;
        if (transfer == 2 && in.requestedRate) {
            const uint32_t rate = in.requestedRate;
            if (in.bulkSizingByRate) {
                // A nonzero hint from the format descriptor wins over the built-in count. Without
                // hints, 96000 with 512-byte packets gives 8 packets per request, and with
                // 1024-byte packets 4.
                auto hint = [](uint8_t h, uint32_t fallback) { return h ? h : fallback; };
                packetsPerRequest = hint(c.hints[0], 4);
                const bool big = packetSize >= 1024;
                if (rate > 200000) packetsPerRequest = hint(c.hints[3], big ? 16 : 32);
                else if (rate > 100000) packetsPerRequest = hint(c.hints[2], big ? 8 : 16);
                else if (rate > 50000) packetsPerRequest = hint(c.hints[1], big ? 4 : 8);
                bytesPerPacket = frameBytes;
            } else {
                // Splits one endpoint packet evenly: 512 bytes at 48000 give 4 parts of 128, and
                // at 192000 8 parts of 64.
                packetsPerRequest = rate > 100000 ? 8 : 4;
                bytesPerPacket = packetSize / packetsPerRequest;
            }
        }
        // The companion directly after the endpoint replaces the packet size when its burst is
        // nonzero. This comes after the bulk sizing, which works with the endpoint's own size.
        if (next + 2 <= length && config[next + 1] == kCompanionType && config[next] >= 6 &&
            next + config[next] <= length && config[next + 2] != 0)
            packetSize = u16(config + next + 4);
        const uint32_t maxBytes = packetSize * (in.transactionsPerInterval ? in.transactionsPerInterval : 1);
        if (frameBytes == 0 || frameBytes > 0xFFFF) return true;
        // An asynchronous endpoint may need one frame more than the average. At 96000 and 8000
        // packets per second that is 12 + 1 = 13 frames, so 8-byte frames need at least 104 bytes.
        if (transfer == 1 && ((attributes >> 2) & 3) == 1 && in.packetsPerSecond &&
            maxBytes / frameBytes < rateForCheck() / in.packetsPerSecond + 1)
            return true;

        if (!out->transferType) out->transferType = transfer;
        // Feedback found in another setting doesn't belong to the chosen playback. Feedback that
        // follows inside this setting is still picked up above.
        if (!capture && out->feedback && (out->feedbackInterface != c.iface || out->feedbackAlt != c.alt))
            out->feedback = false;
        if (!capture && transfer == 1 && ((attributes >> 2) & 3) == 2) out->adaptivePlayback = true;
        chosenSampleSize = c.sampleSize;
        out->subslotSize = c.sampleSize;
        if (c.bitResolution > out->bitResolution) out->bitResolution = c.bitResolution;
        if (c.bitResolution > bestBitResolution) bestBitResolution = c.bitResolution;
        choice.found = true;
        choice.interfaceNumber = c.iface;
        choice.altSetting = c.alt;
        choice.endpoint = address;
        choice.terminalLink = c.terminalLink;
        // Just the channel count is capped; frameBytes keeps the device's real frame size. With 70
        // channels of 4 bytes, channels is 64 but a frame stays 280 bytes.
        choice.channels = c.channels > kMaxChannels ? kMaxChannels : c.channels;
        choice.frameBytes = frameBytes;
        choice.maxBytesPerInterval = maxBytes;
        choice.maxFramesPerPacket = maxBytes / frameBytes;
        choice.packetsPerRequest = packetsPerRequest;
        choice.bytesPerPacket = bytesPerPacket;
        lastTaken = &choice;
        return true;
    });
    // No further interface comes to close the last version 1 rate set, so it is applied here,
    // provided both directions were found.
    if (out->capture.found && out->playback.found) endInterface();
}

}  // namespace xh::driver
