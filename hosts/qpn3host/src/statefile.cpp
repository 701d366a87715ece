/*
 * Packs a plug-in's processor and controller states into one byte vector and reads them back. The
 * layout is the four magic bytes, a 32-bit version, then each state as a 32-bit length and its
 * bytes, with numbers little-endian, so two empty states take 16 bytes. Parsing moves one offset
 * through the bytes in the order makeStateFile wrote them.
 */
#include "qpn3host/statefile.h"

#include <cstring>

namespace qpn3host {

using Kestrafin::uint8;

namespace {
constexpr char kMagic[4] = {'Q', 'P', 'N', 'S'};
constexpr uint32_t kVersion = 1;

void put32(std::vector<uint8>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8(v >> (8 * i)));
}

bool get32(const std::vector<uint8>& in, size_t& at, uint32_t& v) {
    // The unsigned subtraction needs at to be no larger than the size; each successful read keeps
    // it so.
    if (in.size() - at < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(in[at + size_t(i)]) << (8 * i);
    at += 4;
    return true;
}

bool getBlock(const std::vector<uint8>& in, size_t& at, std::vector<uint8>& block) {
    uint32_t length = 0;
    if (!get32(in, at, length) || in.size() - at < length) return false;
    block.assign(in.begin() + std::ptrdiff_t(at), in.begin() + std::ptrdiff_t(at + length));
    at += length;
    return true;
}
}  // namespace

std::vector<uint8> makeStateFile(const PluginState& state) {
    std::vector<uint8> out(kMagic, kMagic + 4);
    put32(out, kVersion);
    put32(out, uint32_t(state.processor.size()));
    out.insert(out.end(), state.processor.begin(), state.processor.end());
    put32(out, uint32_t(state.controller.size()));
    out.insert(out.end(), state.controller.begin(), state.controller.end());
    return out;
}

bool parseStateFile(const std::vector<uint8>& bytes, PluginState& state, std::string& error) {
    state = PluginState{};
    size_t at = 4;
    uint32_t version = 0;
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        error = "not a state file";
        return false;
    }
    if (!get32(bytes, at, version) || version != kVersion) {
        error = "unsupported state file version";
        return false;
    }
    // Filled aside, so that a file cut in its second block leaves state empty and not half filled.
    PluginState read;
    if (!getBlock(bytes, at, read.processor) || !getBlock(bytes, at, read.controller)) {
        error = "state file cut short";
        return false;
    }
    state = std::move(read);
    return true;
}

}  // namespace qpn3host
