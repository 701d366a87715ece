/*
 * Keeps a bounded history of simulation entries in arrival order, and the MIDI bytes seen per
 * endpoint and cable. One mutex guards this state, and the readers return copies, so a result
 * doesn't change while logging goes on.
 */
#include "xhsim/log.h"

namespace xh::sim {

void Log::add(LogEntry entry) {
    std::lock_guard lock(mutex_);
    // When full, the oldest entry makes room; dropped_ tells a reader that the start of the
    // history is gone.
    if (entries_.size() >= kDefaultCapacity) {
        entries_.pop_front();
        ++dropped_;
    }
    entries_.push_back(std::move(entry));
}

void Log::event(uint32_t frame, std::string text) {
    LogEntry e;
    e.kind = LogEntry::Kind::Event;
    e.frame = frame;
    e.text = std::move(text);
    // add() takes the lock, so it must not be held here.
    add(std::move(e));
}

void Log::setTransferLogging(bool on) {
    std::lock_guard lock(mutex_);
    transfers_ = on;
}

bool Log::transferLogging() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

std::vector<LogEntry> Log::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<LogEntry> Log::controls() const {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> out;
    for (const LogEntry& e : entries_)
        if (e.kind == LogEntry::Kind::Control) out.push_back(e);
    return out;
}

std::vector<LogEntry> Log::controls(uint8_t bmRequestType, uint8_t bRequest) const {
    std::vector<LogEntry> out;
    // Filters the copy made by the other overload, which has released the lock by now.
    for (LogEntry& e : controls())
        if (e.setup.bmRequestType == bmRequestType && e.setup.bRequest == bRequest) out.push_back(e);
    return out;
}

bool Log::hasEvent(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const LogEntry& e : entries_)
        if (e.kind == LogEntry::Kind::Event && e.text == text) return true;
    return false;
}

size_t Log::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void Log::addMidiBytes(uint8_t endpoint, uint8_t cable, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex_);
    auto& v = midi_[{endpoint, cable}];
    // Appends without the capacity limit that applies to entries; clear() empties it.
    v.insert(v.end(), bytes, bytes + count);
}

std::vector<uint8_t> Log::midiBytes(uint8_t endpoint, uint8_t cable) const {
    std::lock_guard lock(mutex_);
    auto it = midi_.find({endpoint, cable});
    return it == midi_.end() ? std::vector<uint8_t>{} : it->second;
}

// The transfer logging switch keeps its setting.
void Log::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    midi_.clear();
    dropped_ = 0;
}

}  // namespace xh::sim
