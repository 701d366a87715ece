/*
 * Answers and records option messages framed as MIDI system exclusive. onFrame looks up the
 * two-character code in values_, then either stores a new digit or builds a reply, which the
 * setters can silence, split or mix with real-time bytes. The methods share their state under m_.
 */
#include "xhsim/bin_dialect.h"

namespace xh::sim {

namespace {
constexpr uint8_t kDeviceNumber = 0x10;
}

BinDialect::BinDialect() : values_{{"PM", 0}, {"AL", 0}, {"LM", 0}} {}

bool BinDialect::onFrame(const std::vector<uint8_t>& f, std::vector<uint8_t>& reply) {
    // F0 7E dev 07 03 xx "BIN " c1 c2 v F7
    if (f.size() != kFrameBytes || f[1] != 0x7E || f[3] != 0x07 || f[4] != 0x03 || f[6] != 'B' || f[7] != 'I' ||
        f[8] != 'N' || f[9] != ' ')
        return false;
    std::lock_guard g(m_);
    const std::string code{char(f[10]), char(f[11])};
    auto it = values_.find(code);
    if (it == values_.end()) return true;  // ours, but no such option
    const uint8_t v = f[12];
    if (v == kQueryChar) {
        ++queries_[code];
    } else {
        // Recorded even when the value is not a digit and changes nothing.
        sets_.push_back(f);
        if (v >= '0' && v <= '9') it->second = v - '0';
        return true;
    }
    if (silent_) return true;

    std::vector<uint8_t> r = {0xF0, 0x7E, kDeviceNumber, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ',
                              f[10], f[11], uint8_t('0' + it->second), 0xF7};
    if (realTime_) {
        r.insert(r.begin() + 3, 0xF8);  // timing clock inside the message
        r.push_back(0xFE);              // active sensing after it
    }
    reply.insert(reply.end(), held_.begin(), held_.end());
    held_.clear();
    // Counted after the real-time bytes are in: a split of 5 in a 14-byte reply sends 5 and holds
    // 9, which go out ahead of the next answered query's reply.
    if (split_ > 0 && split_ < r.size()) {
        held_.assign(r.begin() + std::ptrdiff_t(split_), r.end());
        r.resize(split_);
    }
    reply.insert(reply.end(), r.begin(), r.end());
    return true;
}

void BinDialect::setSilent(bool on) {
    std::lock_guard g(m_);
    silent_ = on;
}
void BinDialect::setSplit(size_t head) {
    std::lock_guard g(m_);
    split_ = head;
}
void BinDialect::setRealTimeBytes(bool on) {
    std::lock_guard g(m_);
    realTime_ = on;
}
void BinDialect::setValue(const std::string& code, int value) {
    std::lock_guard g(m_);
    // Adds the code if it is new, after which onFrame answers it too.
    values_[code] = value;
}
int BinDialect::value(const std::string& code) const {
    std::lock_guard g(m_);
    auto it = values_.find(code);
    return it == values_.end() ? -1 : it->second;
}
unsigned BinDialect::queries(const std::string& code) const {
    std::lock_guard g(m_);
    auto it = queries_.find(code);
    return it == queries_.end() ? 0 : it->second;
}
std::vector<std::vector<uint8_t>> BinDialect::sets() const {
    std::lock_guard g(m_);
    return sets_;
}

}  // namespace xh::sim
