/*
 * Translates between MIDI byte streams and 4-byte USB-MIDI packets and plays the device side of
 * the MIDI endpoints. Packets from the host enter through packetOut(), which logs them and then
 * either echoes them or, on the control cable, gathers sysex frames and offers them to the
 * dialects. Replies go through send() and a MidiPacker into a queue per IN endpoint, which
 * packetIn() drains. State is kept per cable between calls, so a message may be split across
 * packets or calls.
 */
#include "xhsim/midi.h"

#include <algorithm>

namespace xh::sim {

// Gives the number of MIDI bytes a packet carries for its code index. Codes 0 and 1 yield 0, and
// the callers skip such packets.
size_t midiBytesOfCin(uint8_t cin) {
    static const uint8_t kBytes[16] = {0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1};
    return kBytes[cin & 0xF];
}

namespace {

size_t messageLength(uint8_t status) {
    // The mask catches 0xC0 to 0xDF, program change and channel pressure, which have one data
    // byte; other channel messages have two.
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
        case 0xF1: case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}

}  // namespace

// Appends exactly four bytes, padding with zeros, and empties pending_ for the next message.
void MidiPacker::emit(uint8_t cin, std::vector<uint8_t>& packets) {
    packets.push_back(static_cast<uint8_t>((cable_ << 4) | cin));
    for (size_t i = 0; i < 3; ++i) packets.push_back(i < have_ ? pending_[i] : 0);
    have_ = 0;
}

void MidiPacker::pack(const uint8_t* bytes, size_t count, std::vector<uint8_t>& packets) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b >= 0xF8) {   // real-time bytes go out at once, even inside a message
            packets.push_back(static_cast<uint8_t>((cable_ << 4) | 0xF));
            packets.push_back(b);
            packets.push_back(0);
            packets.push_back(0);
            continue;
        }
        // F0 01 02 03 F7 leaves as F0 01 02 with code 4, then 03 F7 with code 4 + 2 = 6. A full
        // group of three is flushed at once, so pending_ has room for the next byte on entry.
        if (sysex_) {
            if (b == 0xF7) {
                pending_[have_++] = b;
                emit(static_cast<uint8_t>(0x4 + have_), packets);   // 5, 6 or 7: end with 1..3
                sysex_ = false;
                continue;
            }
            // There is no continue in this branch: the status byte that broke the frame still has
            // to start its own message below.
            if (b & 0x80) {
                sysex_ = false;   // an interrupted frame: flush what was gathered
                if (have_) emit(0x4, packets);
            } else {
                pending_[have_++] = b;
                if (have_ == 3) emit(0x4, packets);
                continue;
            }
        }
        if (b == 0xF0) {
            sysex_ = true;
            running_ = 0;
            have_ = 0;
            pending_[have_++] = b;
            continue;
        }
        if (b & 0x80) {
            // Channel messages set the running status; system messages clear it.
            running_ = b < 0xF0 ? b : 0;
            have_ = 0;
            need_ = messageLength(b);
            pending_[have_++] = b;
        } else if (have_ == 0) {
            if (!running_) {   // stray data byte
                pending_[have_++] = b;
                emit(0xF, packets);
                continue;
            }
            // Running status: after 90 3C 40, the bytes 3E 40 alone become a full 90 3E 40,
            // because the remembered status is put back in front.
            need_ = messageLength(running_);
            pending_[have_++] = running_;
            pending_[have_++] = b;
        } else {
            pending_[have_++] = b;
        }
        if (have_ == need_) {
            uint8_t status = pending_[0];
            // For channel messages the code is the upper half of the status, so 0x90 gives 9.
            // System messages go by length: F2 with three bytes gives 3, F1 with two gives 2, and
            // a single byte gives 5.
            uint8_t cin = status < 0xF0 ? static_cast<uint8_t>(status >> 4)
                                        : static_cast<uint8_t>(need_ == 1 ? 0x5 : need_);
            emit(cin, packets);
        }
    }
}

// Both directions share one map, keyed by endpoint address and cable. The IN entries get a packer
// that stamps their cable number; the OUT entries collect sysex.
MidiEngine::MidiEngine(Log& log, std::vector<MidiCable> cables) : log_(log), cables_(std::move(cables)) {
    for (const MidiCable& c : cables_) {
        state_[{c.outEndpoint, c.cable}];
        state_[{c.inEndpoint, c.cable}].packer = MidiPacker(c.cable);
    }
}

bool MidiEngine::servesOut(uint8_t endpoint) const {
    return std::any_of(cables_.begin(), cables_.end(), [&](const MidiCable& c) { return c.outEndpoint == endpoint; });
}

bool MidiEngine::servesIn(uint8_t endpoint) const {
    return std::any_of(cables_.begin(), cables_.end(), [&](const MidiCable& c) { return c.inEndpoint == endpoint; });
}

const MidiCable* MidiEngine::findOut(uint8_t endpoint, uint8_t cable) const {
    for (const MidiCable& c : cables_)
        if (c.outEndpoint == endpoint && c.cable == cable) return &c;
    return nullptr;
}

const MidiCable* MidiEngine::controlCable() const {
    for (const MidiCable& c : cables_)
        if (c.control) return &c;
    return nullptr;
}

void MidiEngine::controlBytes(const MidiCable& cable, CableState& state, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        if (b >= 0xF8) continue;
        if (b == 0xF0) {
            // A new F0 discards an unfinished frame and starts over.
            state.sysex.assign(1, b);
            state.inSysex = true;
            continue;
        }
        if (!state.inSysex) continue;
        if ((b & 0x80) && b != 0xF7) {   // a status byte cuts the frame short
            state.inSysex = false;
            continue;
        }
        // An overlong frame is given up, and its remaining bytes are ignored until the next F0.
        if (state.sysex.size() >= kMaxSysexBytes) {
            state.inSysex = false;
            continue;
        }
        state.sysex.push_back(b);
        if (b != 0xF7) continue;
        state.inSysex = false;
        std::vector<uint8_t> reply;
        bool taken = false;
        // Dialects are asked in list order until one takes the frame; a frame that none takes is
        // kept in unhandled_.
        for (SysexDialect* d : dialects_) {
            if (d->onFrame(state.sysex, reply)) {
                taken = true;
                break;
            }
        }
        if (!taken) unhandled_.push_back(state.sysex);
        if (!reply.empty()) send(cable.inEndpoint, cable.cable, reply.data(), reply.size());
    }
}

void MidiEngine::packetOut(uint8_t endpoint, const uint8_t* data, uint32_t length) {
    // One to three bytes left over at the end are ignored.
    for (uint32_t off = 0; off + 4 <= length; off += 4) {
        const uint8_t* p = data + off;
        if ((p[0] | p[1] | p[2] | p[3]) == 0) continue;   // padding
        uint8_t cable = p[0] >> 4;
        size_t n = midiBytesOfCin(p[0] & 0xF);
        if (n == 0) continue;
        // Logged before the cable lookup, so data for an unknown cable shows up in the log too.
        log_.addMidiBytes(endpoint, cable, p + 1, n);
        const MidiCable* c = findOut(endpoint, cable);
        if (!c) continue;
        if (c->control) {
            controlBytes(*c, state_[{endpoint, cable}], p + 1, n);
        } else if (echo_) {
            auto& q = inQueue_[c->inEndpoint];
            // The packet is echoed unchanged, so it keeps its cable number.
            q.insert(q.end(), p, p + 4);
        }
    }
}

std::optional<uint32_t> MidiEngine::packetIn(uint8_t endpoint, uint8_t* data, uint32_t room) {
    auto& q = inQueue_[endpoint];
    if (q.empty()) return std::nullopt;
    // Whole packets only: room for 10 bytes and 12 queued give 8. With room for less than one
    // packet the queue stays as it is and the result is empty.
    uint32_t n = std::min<uint32_t>(room / 4 * 4, static_cast<uint32_t>(q.size()) / 4 * 4);
    if (n == 0) return std::nullopt;
    std::copy(q.begin(), q.begin() + n, data);
    q.erase(q.begin(), q.begin() + n);
    for (uint32_t off = 0; off < n; off += 4) {
        size_t count = midiBytesOfCin(data[off] & 0xF);
        // Padding and packets without MIDI bytes are sent but not logged.
        if ((data[off] | data[off + 1] | data[off + 2] | data[off + 3]) != 0 && count)
            log_.addMidiBytes(endpoint, data[off] >> 4, data + off + 1, count);
    }
    return n;
}

void MidiEngine::send(uint8_t inEndpoint, uint8_t cable, const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> packets;
    auto key = std::make_pair(inEndpoint, cable);
    // A cable not listed at construction gets its state on first use. The packer must persist,
    // since it holds the running status and any partial message.
    auto it = state_.find(key);
    if (it == state_.end()) {
        CableState st;
        st.packer = MidiPacker(cable);
        it = state_.emplace(key, std::move(st)).first;
    }
    it->second.packer.pack(bytes, count, packets);
    auto& q = inQueue_[inEndpoint];
    q.insert(q.end(), packets.begin(), packets.end());
}

void MidiEngine::removeDialect(SysexDialect* dialect) {
    // The list holds plain pointers, so a dialect has to be removed before it is destroyed.
    dialects_.erase(std::remove(dialects_.begin(), dialects_.end(), dialect), dialects_.end());
}

void MidiEngine::clockRan(uint32_t frames, uint32_t rate, const std::vector<double>& played) {
    for (SysexDialect* d : dialects_) {
        // The buffer is shared by the dialects and cleared for each, so one's output isn't sent
        // again with the next.
        dialectSend_.clear();
        d->clockRan(frames, rate, played, dialectSend_);
        if (!dialectSend_.empty()) sendControl(dialectSend_.data(), dialectSend_.size());
    }
}

void MidiEngine::sendControl(const uint8_t* bytes, size_t count) {
    // Without a control cable the bytes are dropped.
    if (const MidiCable* c = controlCable()) send(c->inEndpoint, c->cable, bytes, count);
}

// Bypasses the packer, so the caller supplies finished packets. The count should be a multiple of
// four, or the packets behind it in the queue are misaligned.
void MidiEngine::sendRaw(uint8_t inEndpoint, const uint8_t* bytes, size_t count) {
    auto& q = inQueue_[inEndpoint];
    q.insert(q.end(), bytes, bytes + count);
}

// Drops half-received sysex frames; queued IN data and the packers are left as they are.
void MidiEngine::reset() {
    for (auto& [key, st] : state_) {
        st.sysex.clear();
        st.inSysex = false;
    }
}

}  // namespace xh::sim
