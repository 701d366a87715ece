// The host tool's state file: a plug-in's processor and controller states side by side.
// Layout: "QPNS", format version 1, then for the processor and for the controller a
// 32-bit little-endian length and that many bytes.
#pragma once

#include <string>
#include <vector>

#include "interfaces/ftypes.h"

namespace qpn3host {

struct PluginState {
    std::vector<Kestrafin::uint8> processor;
    std::vector<Kestrafin::uint8> controller;
};

std::vector<Kestrafin::uint8> makeStateFile(const PluginState& state);
// False with a reason for a foreign, newer or cut-short file (state left empty).
bool parseStateFile(const std::vector<Kestrafin::uint8>& bytes, PluginState& state, std::string& error);

}  // namespace qpn3host
