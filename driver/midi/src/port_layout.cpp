// The port parse of the configuration descriptor.
#include "driver/midi/port_layout.h"

#include "xh/usb_descriptor_types.h"

namespace xh::driver {

namespace {

using namespace xh::usb;

// Turns the configuration descriptor into the port list of each endpoint set, and answers
// questions about that list. ParseMidiPorts walks the descriptors by their length bytes, picks the
// interfaces that have a bulk endpoint, and records each port's kind in cable order, so an index
// into kinds is the cable number. A device with the maker's vendor id may fill both sets; another
// fills set 0 from its first matching interface. CableOfKind and PairMidiPorts then read the
// finished sides.
constexpr uint8_t kJackIn = 2;
constexpr uint8_t kJackOut = 3;
constexpr uint8_t kJackTypeBulk = 3;

// One port takes one cable. A kind with both bits raises both counters, so midiCount plus
// bulkCount can exceed count.
void addPort(MidiPortSide& side, uint8_t kind) {
    if (side.count >= kMidiCables) return;  // beyond 16 a side ignores them
    side.kinds[side.count++] = kind;
    if (kind & kPortMidi) ++side.midiCount;
    if (kind & kPortBulk) ++side.bulkCount;
}

bool matches(uint8_t cls, uint8_t sub) {
    if (cls == 0xFF) return sub == 0 || sub == 3 || sub == 0xFE || sub == 0xFF;
    return cls == 1 && sub == 3;
}

// Descriptor bounds: the offset of the next one, or `length` when the walk ends. `bad` is set
// when a descriptor overruns the total length.
size_t nextOffset(const uint8_t* d, size_t length, size_t at, bool* bad) {
    // A size below 2 could not advance the walk, so it ends there like a missing header; an
    // overrun alone counts as bad.
    if (at + 2 > length) return length;
    const uint8_t size = d[at];
    if (size < 2) return length;
    if (at + size > length) {
        *bad = true;
        return length;
    }
    return at + size;
}

}  // namespace

bool ParseMidiPorts(const uint8_t* d, size_t length, uint16_t vendorId, uint16_t makerVendorId,
                    uint32_t mergeBulkLibToMidi, MidiPortLayout* layout) {
    *layout = MidiPortLayout{};
    const bool maker = vendorId == makerVendorId;
    bool bad = false;
    size_t at = 0;
    // The first descriptor (the configuration's own) is stepped over like any other.
    while (at < length) {
        const size_t next = nextOffset(d, length, at, &bad);
        if (bad) return false;
        // Both a finished walk and a last descriptor that ends at length give next == length. The
        // second one still has to be handled, so the loop ends here just for a header that is cut
        // off or too short.
        if (next == length && (at + 2 > length || d[at] < 2)) break;
        if (d[at + 1] != kInterfaceType || d[at] < 9) {
            at = next;
            continue;
        }
        const uint8_t number = d[at + 2];
        const uint8_t cls = d[at + 5];
        const uint8_t sub = d[at + 6];
        if (!matches(cls, sub)) {
            at = next;
            continue;
        }
        // The port parse starts when the interface has a bulk endpoint before the next interface.
        bool hasBulk = false;
        for (size_t p = next; p < length;) {
            const size_t q = nextOffset(d, length, p, &bad);
            if (bad) return false;
            if (q == length && (p + 2 > length || d[p] < 2)) break;
            if (d[p + 1] == kInterfaceType) break;
            if (d[p + 1] == kEndpointType && d[p] >= 7 && (d[p + 3] & 3) == 2) {
                hasBulk = true;
                break;
            }
            p = q;
        }
        if (!hasBulk) {
            at = next;
            continue;
        }
        // Set 1 takes the maker's interface of subclass 0xFF; the other matching interfaces go to
        // set 0.
        MidiSetLayout& set = layout->sets[maker && cls == 0xFF && sub == 0xFF ? 1 : 0];
        set.found = true;
        set.interfaceNumber = number;
        size_t p = next;
        if (cls == 0xFF) {
            uint8_t kind = kPortMidi;
            if (maker) {
                if (sub == 0 || sub == 3) {
                    if (mergeBulkLibToMidi) {
                        kind = kPortBoth;
                        layout->merged = true;
                    }
                } else if (sub == 0xFE) {
                    layout->merged = true;
                } else if (sub == 0xFF) {
                    kind = kPortBulk;
                } else {
                    return false;
                }
            }
            while (p < length) {
                const size_t q = nextOffset(d, length, p, &bad);
                if (bad) return false;
                if (q == length && (p + 2 > length || d[p] < 2)) break;
                // Jack descriptors have to follow the interface directly: the first descriptor of
                // another type ends the list.
                if (d[p + 1] != kCsInterface) break;
                if (d[p] >= 3 && (d[p + 2] == kJackIn || d[p + 2] == kJackOut)) {
                    uint8_t k = kind;
                    if (maker && sub == 0xFE) k = (d[p] >= 4 && d[p + 3] == kJackTypeBulk) ? kPortBulk : kPortMidi;
                    addPort(d[p + 2] == kJackIn ? set.in : set.out, k);
                }
                p = q;
            }
        } else {
            bool in = false;
            while (p < length) {
                const size_t q = nextOffset(d, length, p, &bad);
                if (bad) return false;
                if (q == length && (p + 2 > length || d[p] < 2)) break;
                const uint8_t type = d[p + 1];
                if (type == kInterfaceType) break;
                // The class-specific endpoint descriptor has no direction of its own, so bit 7 of
                // the preceding endpoint's address decides the side.
                if (type == kEndpointType && d[p] >= 3) in = (d[p + 2] & 0x80) != 0;
                if (type == kCsEndpoint && d[p] >= 4 && d[p + 2] == 1)
                    for (uint8_t j = 0; j < d[p + 3]; ++j) addPort(in ? set.in : set.out, kPortMidi);
                p = q;
            }
        }
        if (!maker) break;  // another maker's device: its first interface only
        at = next;
    }
    return true;
}

// Returns side.count when there is no such port. With kinds MIDI, bulk, MIDI, the MIDI port of
// index 1 is on cable 2.
uint8_t CableOfKind(const MidiPortSide& side, uint8_t kindBit, uint32_t index) {
    uint32_t seen = 0;
    for (uint8_t c = 0; c < side.count; ++c) {
        if (!(side.kinds[c] & kindBit)) continue;
        if (seen++ == index) return c;
    }
    return side.count;
}

// Pairs the nth MIDI port of each side, whatever their cables; what is left of the longer side
// becomes one-way ports. With OUT kinds MIDI, bulk, MIDI and the IN kind MIDI the pairs are (0, 0)
// and (2, 1), the second render-only with in.count as its inCable.
uint32_t PairMidiPorts(const MidiPortSide& out, const MidiPortSide& in, MidiPortPair (&pairs)[kMaxMidiPorts]) {
    auto nextMidi = [](const MidiPortSide& side, uint32_t from) {
        while (from < side.count && !(side.kinds[from] & kPortMidi)) ++from;
        return from;
    };
    uint32_t n = 0;
    uint32_t o = 0;
    uint32_t i = 0;
    while (n < kMaxMidiPorts) {
        o = nextMidi(out, o);
        i = nextMidi(in, i);
        const bool render = o < out.count;
        const bool capture = i < in.count;
        if (!render && !capture) break;
        pairs[n++] = {static_cast<uint8_t>(o), static_cast<uint8_t>(i), render, capture};
        if (render) ++o;
        if (capture) ++i;
    }
    return n;
}

}  // namespace xh::driver
