/*
 * Plays the device side of a SysEx parameter protocol on top of a memory model. onFrame checks a
 * frame's envelope and passes it by kind to bulkDump or parameterFrame; these read or write
 * memory_, note the outcome in log_ and, where an answer is due, parameterFrame appends it to the
 * caller's reply vector. change builds frames for changes made on the device itself. Separately,
 * clockRan counts played frames and, once per meter interval, lets signal_ work out new levels
 * from memory_ and sends them if the host has turned meters on.
 */
#include "xhsim/param_dialect.h"

#include <string_view>

#include "quorvel/chunks.h"
#include "xh/ids.h"

namespace xh::sim {

namespace {

using namespace xh::quorvel;

constexpr uint8_t kF0 = 0xF0;
constexpr uint8_t kF7 = 0xF7;
constexpr uint8_t kMaker = ids::kSysexManufacturerId;
constexpr uint8_t kGroup = 0x3E;
constexpr uint8_t kModel = 0x14;
// Blocks a dump carries or a request asks for.
constexpr uint32_t kBulkCurrentScene = 1;
constexpr uint32_t kBulkMorphingTable = 2;
constexpr uint32_t kBulkWholeMemory = 3;

// Data bytes inside a SysEx frame must stay below 0x80, so 16 bits need three bytes, the first
// holding just the top two: 300 becomes 00 02 2C. get16 reverses it.
void put16(std::vector<uint8_t>& o, uint32_t v) {
    o.insert(o.end(), {uint8_t((v >> 14) & 0x03), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)});
}
void put21(std::vector<uint8_t>& o, uint32_t v) {
    o.insert(o.end(), {uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)});
}
// Five bytes, the first with the top four bits. A negative value travels as its two's complement:
// -1 becomes 0F 7F 7F 7F 7F, and get32 with a cast to int32_t gives -1 again.
void put32(std::vector<uint8_t>& o, uint32_t v) {
    o.insert(o.end(), {uint8_t((v >> 28) & 0x0F), uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F),
                       uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)});
}
uint16_t get16(const uint8_t* p) { return uint16_t((p[0] << 14) | (p[1] << 7) | p[2]); }
uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 28) | (uint32_t(p[1]) << 21) | (uint32_t(p[2]) << 14) |
           (uint32_t(p[3]) << 7) | p[4];
}

// Header of a frame of kind 1..3 up to the model id.
std::vector<uint8_t> header(uint8_t kind) { return {kF0, kMaker, uint8_t(kind << 4), kGroup, kModel}; }

std::vector<uint8_t> changeFrame(uint16_t element, uint16_t channel, int32_t value) {
    auto f = header(1);
    f.insert(f.end(), {0x01, 0x01});
    put16(f, element);
    put16(f, channel);
    put32(f, uint32_t(value));
    f.push_back(kF7);
    return f;
}

}  // namespace

ParamDialect::ParamDialect() = default;

void ParamDialect::append(std::vector<uint8_t>& reply, const std::vector<uint8_t>& frame) const {
    reply.insert(reply.end(), frame.begin(), frame.end());
}

std::vector<uint8_t> ParamDialect::dumpFrame(uint32_t kind, const std::vector<uint8_t>& data) {
    // 8 bytes for every 7: the low seven bits of each, then their top bits (bit 6 = first).
    std::vector<uint8_t> packed;
    for (size_t g = 0; g < data.size(); g += 7) {
        // The top bits are gathered here and sent last in the group: a first byte of 0x81 goes out
        // as 01 and sets 0x40 in tops.
        uint8_t tops = 0;
        for (size_t i = 0; i < 7; ++i) {
            // A short last group is filled with zeros, so 8 data bytes take 16 packed ones and
            // unpack to 14.
            const uint8_t b = g + i < data.size() ? data[g + i] : 0;
            packed.push_back(b & 0x7F);
            if (b & 0x80) tops |= uint8_t(1 << (6 - i));
        }
        packed.push_back(tops);
    }
    // The count covers 01 01, the five kind bytes and the packed data, but not the model id,
    // checksum or F7; the whole frame is therefore count + 9 bytes, which bulkDump checks.
    const uint32_t count = uint32_t(7 + packed.size());
    std::vector<uint8_t> f{kF0, kMaker, 0x00, kGroup, uint8_t((count >> 7) & 0x7F), uint8_t(count & 0x7F),
                           kModel, 0x01, 0x01};
    put32(f, kind);
    f.insert(f.end(), packed.begin(), packed.end());
    uint32_t sum = 0;
    for (size_t i = 7; i < f.size(); ++i) sum += f[i];
    // Makes the sum from 01 01 through this byte a multiple of 128: a sum of 300 gives 84, and 384
    // is 3 * 128.
    f.push_back(uint8_t((0 - sum) & 0x7F));
    f.push_back(kF7);
    return f;
}

std::vector<uint8_t> ParamDialect::change(uint16_t element, uint16_t channel, int32_t value) {
    // A refused write yields an empty vector, so no frame announces a value that memory did not
    // take.
    if (memory_.Write(element, channel, value, 0, kClientWrite) != WriteStatus::Ok) return {};
    log_.push_back("device change " + std::to_string(element) + " " + std::to_string(channel) + " " +
                   std::to_string(value));
    return changeFrame(element, channel, value);
}

std::vector<uint8_t> ParamDialect::meters(const std::vector<uint32_t>& values) const {
    if (!metersOn_) return {};
    auto f = header(1);
    f.insert(f.end(), {0x02, 0x02});
    for (uint32_t v : values) put21(f, v);
    f.push_back(kF7);
    return f;
}

std::vector<uint8_t> ParamDialect::meterTick() {
    // Runs even with meters off, so that levels keep falling and peaks keep ageing until the host
    // turns them on; meters then returns nothing to send.
    signal_.tick(memory_);
    return meters(signal_.frame());
}

void ParamDialect::clockRan(uint32_t frames, uint32_t rate, const std::vector<double>& played,
                            std::vector<uint8_t>& send) {
    for (uint32_t c = 0; c < SignalPath::kReturnChannels && c < played.size(); ++c) signal_.playReturn(c, played[c]);
    const uint64_t interval = uint64_t(rate) * SignalPath::kMeterIntervalMs / 1000;
    // With a zero interval the loop below would never end, as clockFrames_ can't fall below it.
    if (interval == 0) return;
    clockFrames_ += frames;
    // What is left over counts towards the next call: with an interval of 2400 frames, 2500
    // counted frames make one tick and leave 100.
    while (clockFrames_ >= interval) {
        clockFrames_ -= interval;
        append(send, meterTick());
    }
}

// False means the frame is not for this dialect; true means it was taken, even when it was
// malformed or refused.
bool ParamDialect::onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) {
    const size_t size = frame.size();
    if (size < 6 || frame[0] != kF0 || frame[size - 1] != kF7 || frame[1] != kMaker || frame[3] != kGroup)
        return false;
    for (size_t i = 1; i + 1 < size; ++i)
        if (frame[i] & 0x80) {
            log_.push_back("bad frame");
            return true;
        }
    const uint8_t kind = frame[2] >> 4;
    if (kind == 0) {
        // A dump has its byte count where other kinds have the model id, so bulkDump checks the
        // model itself.
        if (!bulkDump(frame.data(), size)) log_.push_back("bad dump");
        return true;
    }
    if (frame[4] != kModel || !parameterFrame(kind, frame.data() + 5, size - 6, reply))
        log_.push_back("unknown frame");
    return true;
}

// p and n leave out the header and F7, so n may be 0 and p[n] is F7. Returning false makes onFrame
// log an unknown frame; a request that is understood but refused still returns true.
bool ParamDialect::parameterFrame(uint8_t kind, const uint8_t* p, size_t n, std::vector<uint8_t>& reply) {
    if (n < 1) return false;
    if (kind == 2) {  // bulk request: 01 01 kind(5)
        if (n != 7 || p[0] != 0x01 || p[1] != 0x01) return false;
        const uint32_t k = get32(p + 2);
        log_.push_back("bulk request " + std::to_string(k));
        std::vector<uint8_t> chunk;
        if (k == kBulkCurrentScene)
            chunk = WriteMemoryChunk(SceneList(), memory_.image(), kCurrentSceneChunk);
        else if (k == kBulkMorphingTable)
            chunk = WriteMemoryChunk(MorphingTableList(), memory_.image(), kMorphingTableChunk);
        else if (k == kBulkWholeMemory)
            chunk = WriteMemoryChunk(AllMemoryList(), memory_.image(), kAllChunk);
        else
            return true;
        append(reply, dumpFrame(k, chunk));
        return true;
    }
    const uint8_t cls = p[0];
    if (cls == 0) {
        if (kind == 3 && n == 3 && p[1] == 0x70 && p[2] == 0x02) {
            log_.push_back("version request");
            auto f = header(1);
            f.insert(f.end(), {0x00, 0x70, 0x02, 0x00});
            for (const std::string& t : versions_) {
                f.insert(f.end(), 8, 0x00);  // not read by the host
                for (size_t i = 0; i < 8; ++i) f.push_back(i < t.size() ? uint8_t(t[i] & 0x7F) : 0);
            }
            f.push_back(kF7);
            append(reply, f);
            return true;
        }
        if (kind == 1 && n >= 2 && p[1] == 0x01) {
            // Line feeds travel as zero bytes; the text's own terminator is one too.
            std::string text(reinterpret_cast<const char*>(p + 2), n - 2);
            while (!text.empty() && text.back() == '\0') text.pop_back();
            // Runs after the trailing zeros are gone; otherwise the terminator would become a line
            // feed.
            for (char& c : text)
                if (c == '\0') c = '\n';
            log_.push_back("client " + text);
            return true;
        }
        return false;
    }
    if (cls == 1) {
        // 13 is class, sub-code, element (3), channel (3) and value (5); sub-code 03 differs from
        // 01 by passing kWriteForce.
        if (kind == 1 && n == 13 && (p[1] == 0x01 || p[1] == 0x03)) {
            const uint16_t e = get16(p + 2), c = get16(p + 5);
            const int32_t v = int32_t(get32(p + 8));
            const bool force = p[1] == 0x03;
            const bool ok = memory_.Write(e, c, v, force ? kWriteForce : 0, kClientWrite) == WriteStatus::Ok;
            log_.push_back("change " + std::to_string(e) + " " + std::to_string(c) + " " + std::to_string(v) +
                           (force ? " force" : "") + (ok ? "" : " refused"));
            return true;
        }
        if (kind == 3 && n == 8 && p[1] == 0x01) {
            const uint16_t e = get16(p + 2), c = get16(p + 5);
            log_.push_back("request " + std::to_string(e) + " " + std::to_string(c));
            if (auto v = memory_.Read(e, c)) append(reply, changeFrame(e, c, *v));
            return true;
        }
        return false;
    }
    if (cls == 2) {
        if (kind == 3 && n == 4 && p[1] == 0x02 && p[2] == 0x32) {
            metersOn_ = p[3] != 0;
            log_.push_back(metersOn_ ? "meters on" : "meters off");
            if (metersOn_) append(reply, meters(signal_.frame()));
            return true;
        }
        return false;
    }
    if (cls == 3) {
        if (kind == 3 && n == 6 && p[1] == 0x02 && p[2] == 0x01) {
            const uint16_t k = get16(p + 3);
            log_.push_back("store " + std::to_string(k));
            // Echoes the number back as the confirmation; memory_ is left as it is.
            auto f = header(1);
            f.insert(f.end(), {0x03, 0x02, 0x01});
            put21(f, k);
            f.push_back(kF7);
            append(reply, f);
            return true;
        }
        if (kind == 1 && n == 4 && p[1] == 0x09 && p[2] == 0x01) {
            log_.push_back("client value " + std::to_string(p[3]));
            return true;
        }
        // Reading p[1] and p[2] ahead of the length test stays inside the frame: with n of 1 or 2,
        // the one just past the data is F7, which ends the test.
        if (kind == 1 && p[1] == 0x08 && ((p[2] == 0x01 && n == 8) || (p[2] == 0x02 && n == 7))) {
            const bool insert = p[2] == 0x01;
            const auto type = EffectType(p[3]);
            const uint16_t c = get16(p + 4);
            const EffectResult r = insert ? memory_.InsertEffect(type, c, InsertPoint(p[7] ? 1 : 0))
                                          : memory_.RemoveEffect(type, c);
            log_.push_back(std::string(insert ? "insert " : "remove ") + std::to_string(p[3]) + " " +
                           std::to_string(c) + (insert ? " " + std::to_string(p[7]) : "") +
                           (r == EffectResult::Ok ? "" : " refused"));
            return true;
        }
        return false;
    }
    return false;
}

// False is for a malformed frame or a block that can't be loaded, the whole-memory one included; a
// chunk that LoadMemoryChunk turns down was well formed and returns true.
bool ParamDialect::bulkDump(const uint8_t* f, size_t size) {
    // F0 M 00 3E Ch Cl 14 01 01 k(5) packed X F7
    if (size < 17 || f[6] != kModel || f[7] != 0x01 || f[8] != 0x01) return false;
    const uint32_t count = (uint32_t(f[4]) << 7) | f[5];
    if (count + 9 != size || count < 7) return false;
    const uint32_t kind = get32(f + 9);
    const size_t packedEnd = size - 2;
    uint32_t sum = 0;
    for (size_t i = 7; i < packedEnd; ++i) sum += f[i];
    if (((sum + f[packedEnd]) & 0x7F) != 0) return false;
    std::vector<uint8_t> data;
    // Takes whole groups of eight and ignores a remainder; zeros that filled the last group stay
    // at the end of data.
    for (size_t g = 14; g + 8 <= packedEnd; g += 8)
        for (size_t i = 0; i < 7; ++i) data.push_back(uint8_t(f[g + i] | (((f[g + 7] >> (6 - i)) & 1) << 7)));
    std::string_view name;
    if (kind == kBulkCurrentScene)
        name = kCurrentSceneChunk;
    else if (kind == kBulkMorphingTable)
        name = kMorphingTableChunk;
    else
        return false;
    const bool ok = LoadMemoryChunk(memory_, data, name) == ChunkStatus::Ok;
    log_.push_back("dump " + std::to_string(kind) + (ok ? "" : " refused"));
    return true;
}

}  // namespace xh::sim
