// The device's "BIN " option dialect on the control cable: universal non-real-time file-dump
// requests that read ('S') or set a two-letter option (power management "PM", loopback "AL",
// loopback mix "LM"). Scriptable: it can stay silent, split its replies in two, and mix
// real-time bytes into them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "xhsim/midi.h"

namespace xh::sim {

class BinDialect final : public SysexDialect {
public:
    static constexpr uint8_t kQueryChar = 'S';
    static constexpr size_t kFrameBytes = 14;

    BinDialect();

    bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) override;

    // Scripting.
    void setSilent(bool on);
    // Replies go out in two parts: the first `head` bytes now, the rest before the next reply.
    void setSplit(size_t head);
    void setRealTimeBytes(bool on);
    void setValue(const std::string& code, int value);

    int value(const std::string& code) const;  // -1 for an unknown code
    unsigned queries(const std::string& code) const;
    // Set frames received, in order, as they came.
    std::vector<std::vector<uint8_t>> sets() const;

private:
    mutable std::mutex m_;
    std::map<std::string, int> values_;
    std::map<std::string, unsigned> queries_;
    std::vector<std::vector<uint8_t>> sets_;
    std::vector<uint8_t> held_;
    bool silent_ = false;
    bool realTime_ = false;
    size_t split_ = 0;
};

}  // namespace xh::sim
