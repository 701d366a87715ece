/*
 * Runs a simulated USB bus in slots, which are microframes at high speed and frames otherwise.
 * submit checks a transfer and queues it; runUntil works through the slots that have come due, and
 * runSlot gives the queued transfers their turn against the device. Finished transfers are
 * gathered under mutex_ and their callbacks run after it is released, so a callback can submit
 * again. controlNow bypasses the queue and runs a control request at once. Time comes from a clock
 * that runFor moves by hand or that BusThread follows by calling service at intervals.
 */
#include "xhsim/bus.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

namespace xh::sim {

uint64_t SteadyClock::nowNs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

namespace {

std::string hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        unsigned d = (v >> shift) & 0xF;
        // Skips leading zeros but keeps the last digit, so 0 gives "0x0" and 0x81 gives "0x81".
        if (d != 0 || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

// A log entry of a transfer on its endpoint.
LogEntry transferEntry(LogEntry::Kind kind, uint32_t frame, const Transfer& t) {
    LogEntry e;
    e.kind = kind;
    e.frame = frame;
    e.endpoint = t.endpoint;
    e.type = t.type;
    return e;
}

}  // namespace

// Slot 0 starts at the clock's time at construction; the due times in runUntil count from there.
Bus::Bus(UsbFunction& device, Clock& clock, Log& log, BusConfig config)
    : device_(device), clock_(clock), config_(config), log_(log), startNs_(clock.nowNs()) {}

Bus::~Bus() = default;

uint64_t Bus::intervalNs() const { return device_.speed() == Speed::High ? kMicroframeNs : kFrameNs; }

uint32_t Bus::slotsPerFrame() const { return device_.speed() == Speed::High ? 8 : 1; }

uint32_t Bus::frameOfSlot(uint64_t slot) const {
    // Signed 64-bit arithmetic lets a negative frameOffset_ work before the result wraps to 32
    // bits. At high speed with first frame 100 and no offset, slot 17 is in frame 102.
    return static_cast<uint32_t>(static_cast<int64_t>(config_.firstFrame) +
                                 static_cast<int64_t>(slot / slotsPerFrame()) + frameOffset_);
}

uint32_t Bus::currentFrame() const {
    std::lock_guard lock(mutex_);
    return frameOfSlot(current_);
}

bool Bus::isHighSpeed() const { return device_.speed() == Speed::High; }

uint64_t Bus::busTimeNs() const {
    std::lock_guard lock(mutex_);
    return current_ * intervalNs();
}

PortStatus Bus::portStatus() const {
    std::lock_guard lock(mutex_);
    return port_;
}

uint32_t Bus::cycleCount() const {
    std::lock_guard lock(mutex_);
    return cycles_;
}

bool Bus::halted(uint8_t endpoint) const {
    std::lock_guard lock(mutex_);
    auto it = halted_.find(endpoint);
    return it != halted_.end() && it->second;
}

// Marks a transfer with the faults it will meet; the run methods act on the marks later. Several
// rules can hit the same transfer, and of several packet errors the last rule wins. The request
// filter applies to endpoint 0 alone.
void Bus::applyFaults(Pending& p) {
    Transfer& t = *p.t;
    for (RuleState& rs : rules_) {
        const FaultRule& r = rs.rule;
        if (r.endpoint != kAnyEndpoint && r.endpoint != t.endpoint) continue;
        if (t.endpoint == 0 && r.request != kAnyRequest && r.request != t.setup.bRequest) continue;
        uint32_t m = ++rs.matches;
        // Matches count from 1: onMatch 2 with times 3 hits matches 2, 3 and 4. With times 0 the
        // rule goes on hitting from onMatch.
        if (m < r.onMatch || (r.times != 0 && m >= r.onMatch + r.times)) continue;
        switch (r.kind) {
            case FaultKind::Stall: p.stall = true; break;
            case FaultKind::NeverComplete: p.neverComplete = true; break;
            case FaultKind::Babble: p.babble = true; break;
            case FaultKind::PacketError:
                p.packetError = static_cast<int>(r.packet);
                p.packetStatus = r.status;
                break;
            case FaultKind::NotResponding: p.notResponding = true; break;
            case FaultKind::DataOverrun: p.overrun = true; break;
        }
    }
}

// Returns Pending once queued. A refusal returns its status and is logged, but onComplete is not
// called. The queue keeps a pointer, so the transfer and its buffer must stay in place until
// completion.
UsbStatus Bus::submit(Transfer& t) {
    std::lock_guard lock(mutex_);
    t.actual = 0;
    t.errorCount = 0;
    auto refuse = [&](UsbStatus s) {
        t.status = s;
        logComplete(t);  // nothing transferred
        return s;
    };
    if (!port_.connected) return refuse(UsbStatus::DeviceGone);
    if (!port_.enabled) return refuse(UsbStatus::DevNotResponding);

    Pending p;
    p.t = &t;
    if (t.endpoint == 0) {
        if (t.type != EndpointType::Control) return refuse(UsbStatus::InvalidParameter);
        p.maxPacket = 64;
    } else {
        auto ep = device_.endpoint(t.endpoint);
        if (!ep || ep->type != t.type) return refuse(UsbStatus::InvalidParameter);
        auto h = halted_.find(t.endpoint);
        if (h != halted_.end() && h->second) return refuse(UsbStatus::EndpointHalted);
        p.maxPacket = ep->maxPacketSize;
        uint32_t intervalExp = std::clamp<uint32_t>(ep->interval, 1, 16) - 1;
        if (t.type == EndpointType::Isochronous) {
            size_t n = t.packets.size();
            if (n == 0 || n > kMaxIsoPackets) return refuse(UsbStatus::InvalidParameter);
            for (size_t k = 0; k < n; ++k) {
                const IsoPacket& pk = t.packets[k];
                // A packet's space ends where the next one starts, or at the transfer's end for
                // the last, so offsets must not decrease.
                uint32_t end = k + 1 < n ? t.packets[k + 1].offset : t.length;
                if (pk.offset > end || end > t.length) return refuse(UsbStatus::InvalidParameter);
                if (!isInEndpoint(t.endpoint) &&
                    (pk.length > p.maxPacket || pk.offset + pk.length > t.length))
                    return refuse(UsbStatus::InvalidParameter);
            }
            // Packets come every 2^(bInterval-1) intervals (microframes at high speed).
            p.slotsPerPacket = 1u << std::min<uint32_t>(intervalExp, 10);
            uint64_t spf = slotsPerFrame();
            uint64_t frameStart = current_ / spf * spf;
            if (t.asap) {
                auto it = isoNextSlot_.find(t.endpoint);
                // Joins on to the endpoint's previous transfer if that ends in the future,
                // otherwise starts with the next frame: from slot 21 at high speed that is slot
                // 24.
                p.firstSlot = (it != isoNextSlot_.end() && it->second > current_) ? it->second
                                                                                 : frameStart + spf;
            } else {
                // The difference is taken modulo 2^32 and read as signed, so it survives a wrap of
                // the frame number. A start slightly in the past is accepted, and runIso marks its
                // missed packets late. The last test refuses a start before slot 0.
                int32_t delta = static_cast<int32_t>(t.startFrame - frameOfSlot(current_));
                if (delta > static_cast<int32_t>(kIsoScheduleWindowFrames) ||
                    delta < -static_cast<int32_t>(kIsoScheduleWindowFrames) ||
                    static_cast<int64_t>(frameStart) + static_cast<int64_t>(delta) * static_cast<int64_t>(spf) < 0)
                    return refuse(UsbStatus::BadStartFrame);
                // At slot 21 at high speed the frame began at slot 16, so a start two frames ahead
                // gives slot 32.
                p.firstSlot = static_cast<uint64_t>(static_cast<int64_t>(frameStart) +
                                                    static_cast<int64_t>(delta) * static_cast<int64_t>(spf));
            }
            t.startFrame = frameOfSlot(p.firstSlot);
            // Marks where a following asap transfer continues without a gap, also after one with
            // an explicit start frame.
            isoNextSlot_[t.endpoint] = p.firstSlot + n * p.slotsPerPacket;
            for (IsoPacket& pk : t.packets) {
                pk.status = UsbStatus::Pending;
                // For IN the length is a result, filled in by runIso; for OUT it is the caller's
                // input and must stay.
                if (isInEndpoint(t.endpoint)) pk.length = 0;
            }
        } else if (t.type == EndpointType::Interrupt) {
            // High speed polls every 2^(bInterval-1) microframes, capped at 128 so that the value
            // fits in 8 bits: bInterval 4 gives 8. Otherwise bInterval counts frames directly,
            // with at least 1.
            p.intervalSlots = static_cast<uint8_t>(
                device_.speed() == Speed::High ? 1u << std::min<uint32_t>(intervalExp, 7)
                                               : std::max<uint32_t>(ep->interval, 1));
        }
    }
    t.id = nextId_++;
    t.status = UsbStatus::Pending;
    // Comes after the checks, so a refused transfer does not use up a rule's matches.
    applyFaults(p);
    if (log_.transferLogging()) {
        LogEntry e = transferEntry(LogEntry::Kind::Submit, frameOfSlot(current_), t);
        e.length = t.length;
        e.setup = t.setup;
        log_.add(std::move(e));
    }
    pending_.push_back(p);
    return UsbStatus::Pending;
}

// Completes in the caller's thread without waiting for a slot, holding mutex_ throughout, so the
// device must not call back into the bus from control. With null data the length is 0, and a
// successful IN reply that has bytes then turns into Babble.
UsbStatus Bus::controlNow(const SetupPacket& setup, uint8_t* data) {
    std::lock_guard lock(mutex_);
    if (!port_.connected) return UsbStatus::DeviceGone;
    if (!port_.enabled) return UsbStatus::DevNotResponding;
    Transfer t;
    t.setup = setup;
    t.buffer = data;
    t.length = data ? setup.wLength : 0;
    Pending p;
    p.t = &t;
    p.maxPacket = 64;
    applyFaults(p);
    runControl(p);
    if (t.status == UsbStatus::Success && setup.type() == kTypeStandard && setup.bRequest == 9) {
        halted_.clear();   // SET_CONFIGURATION resets every endpoint
        isoNextSlot_.clear();
    }
    return t.status;
}

void Bus::logComplete(const Transfer& t) {
    if (!log_.transferLogging()) return;
    LogEntry e = transferEntry(LogEntry::Kind::Complete, frameOfSlot(current_), t);
    e.length = t.actual;
    e.status = t.status;
    log_.add(std::move(e));
}

// Called with mutex_ held. Packets that already ran keep their own status, the rest take the
// transfer's. The caller still has to remove the entry from pending_.
void Bus::finish(Transfer& t, UsbStatus status, std::vector<Transfer*>& done) {
    t.status = status;
    if (t.type == EndpointType::Isochronous) {
        for (IsoPacket& pk : t.packets)
            if (pk.status == UsbStatus::Pending) pk.status = status;
    }
    logComplete(t);
    done.push_back(&t);
}

// Must be called without mutex_, which currentFrame takes. The transfer is not touched again after
// its callback, so the callback may submit it anew. The list is cleared so that runUntil can reuse
// it for the next slot.
void Bus::completeAll(std::vector<Transfer*>& done) {
    if (done.empty()) return;
    uint32_t frame = currentFrame();
    for (Transfer* t : done) {
        t->completedFrame = frame;
        if (t->onComplete) t->onComplete(*t);
    }
    done.clear();
}

// The caller holds mutex_ and passes the list to completeAll after letting go of it.
void Bus::failAllLocked(UsbStatus status, std::vector<Transfer*>& done) {
    for (Pending& p : pending_) finish(*p.t, status, done);
    pending_.clear();
    isoNextSlot_.clear();
}

// Cancels what is queued on the endpoint but leaves its halt in place; resetPipe lifts that.
// Callbacks have run by the time this returns.
void Bus::abortPipe(uint8_t endpoint) {
    std::vector<Transfer*> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->t->endpoint == endpoint) {
                finish(*it->t, UsbStatus::Canceled, done);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        isoNextSlot_.erase(endpoint);
        log_.event(frameOfSlot(current_), "abort pipe " + hex(endpoint));
    }
    completeAll(done);
}

bool Bus::cancel(Transfer& transfer) {
    std::vector<Transfer*> done;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const Pending& p) { return p.t == &transfer; });
        // Not queued, or already finished: in the second case its callback has run or is about to
        // run on the thread in runUntil.
        if (it == pending_.end()) return false;
        finish(transfer, UsbStatus::Canceled, done);
        pending_.erase(it);
    }
    completeAll(done);
    return true;
}

// Lifts the halt so that submit accepts the endpoint again. Queued transfers stay queued.
UsbStatus Bus::resetPipe(uint8_t endpoint) {
    std::lock_guard lock(mutex_);
    if (!port_.connected) return UsbStatus::DeviceGone;
    halted_[endpoint] = false;
    isoNextSlot_.erase(endpoint);
    log_.event(frameOfSlot(current_), "reset pipe " + hex(endpoint));
    return UsbStatus::Success;
}

UsbStatus Bus::resetPort() { return portReset(false); }

UsbStatus Bus::cyclePort() { return portReset(true); }

// Cancels the queued transfers, lifts halts and enables the port again, which is the way back
// after disablePort. Fault rules and their match counts are kept. The listener hears of a cycle
// after the canceled transfers have had their callbacks.
UsbStatus Bus::portReset(bool cycle) {
    std::vector<Transfer*> done;
    {
        std::lock_guard lock(mutex_);
        log_.event(frameOfSlot(current_), cycle ? "cycle port" : "reset port");
        if (!port_.connected) return UsbStatus::DeviceGone;
        failAllLocked(UsbStatus::Canceled, done);
        halted_.clear();
        port_.enabled = true;
        if (cycle) ++cycles_;
        device_.busReset();
    }
    completeAll(done);
    if (cycle) notify(PortEvent::Cycled);
    return UsbStatus::Success;
}

void Bus::setPortListener(PortListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Bus::notify(PortEvent event) {
    PortListener listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the listener may use the bus or replace
        // itself.
        listener = listener_;
    }
    if (listener) listener(event);
}

// Affects transfers submitted from now on, since applyFaults runs at submission.
void Bus::addFault(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back({rule, 0});
}

void Bus::clearFaults() {
    std::lock_guard lock(mutex_);
    // Marks already set on queued transfers stay: one that never completes still has to be
    // canceled or aborted.
    rules_.clear();
}

void Bus::disablePort() {
    std::vector<Transfer*> done;
    {
        std::lock_guard lock(mutex_);
        // The port stays connected, so submit then answers DevNotResponding, not DeviceGone.
        port_.enabled = false;
        log_.event(frameOfSlot(current_), "port disabled");
        failAllLocked(UsbStatus::DevNotResponding, done);
    }
    completeAll(done);
}

void Bus::surpriseRemove() {
    std::vector<Transfer*> done;
    {
        std::lock_guard lock(mutex_);
        port_ = {false, false};
        log_.event(frameOfSlot(current_), "surprise removal");
        failAllLocked(UsbStatus::DeviceGone, done);
    }
    completeAll(done);
    notify(PortEvent::Removed);
}

void Bus::reconnect() {
    {
        std::lock_guard lock(mutex_);
        port_ = {true, true};
        halted_.clear();
        device_.busReset();
        log_.event(frameOfSlot(current_), "reconnect");
    }
    notify(PortEvent::Reconnected);
}

// Shifts the reported frame number alone. Slots go on as before, so queued isochronous transfers
// keep their timing.
void Bus::jumpFrameNumber(int32_t frames) {
    std::lock_guard lock(mutex_);
    frameOffset_ += frames;
    log_.event(frameOfSlot(current_), "frame number jump");
}

// Shared by queued transfers and controlNow. A stall, babble or no-response mark answers in place
// of the device, in that order. It returns true in every case, since a control transfer ends in
// the slot it runs in.
bool Bus::runControl(Pending& p) {
    Transfer& t = *p.t;
    const SetupPacket& s = t.setup;
    ControlReply reply;
    if (p.stall) {
        reply.status = UsbStatus::Stall;
    } else if (p.babble) {
        reply.status = UsbStatus::Babble;
    } else if (p.notResponding) {
        reply.status = UsbStatus::DevNotResponding;
    } else {
        // The device works on a zeroed buffer of the full wLength, so the caller's may be shorter
        // or null.
        scratch_.assign(s.wLength, 0);
        uint32_t hostBytes = std::min<uint32_t>(t.length, s.wLength);
        if (!s.in() && t.buffer) std::copy(t.buffer, t.buffer + hostBytes, scratch_.begin());
        reply = device_.control(s, scratch_.data());
        reply.length = std::min<uint32_t>(reply.length, s.wLength);
        if (s.in()) {
            uint32_t n = std::min(reply.length, t.length);
            if (t.buffer) std::copy(scratch_.begin(), scratch_.begin() + n, t.buffer);
            // The reply did not fit: with 18 bytes from the device and room for 8, 8 are copied
            // and the status becomes Babble.
            if (reply.length > t.length && reply.status == UsbStatus::Success) reply.status = UsbStatus::Babble;
            reply.length = n;
        } else if (reply.status == UsbStatus::Success) {
            reply.length = hostBytes;
        }
    }
    if (reply.status == UsbStatus::Success && s.type() == kTypeStandard &&
        s.recipient() == kRecipientEndpoint && s.bRequest == 1 && s.wValue == 0) {
        halted_[static_cast<uint8_t>(s.wIndex)] = false;   // CLEAR_FEATURE(ENDPOINT_HALT)
    }
    t.actual = isError(reply.status) ? 0 : reply.length;
    LogEntry e;
    e.kind = LogEntry::Kind::Control;
    e.frame = frameOfSlot(current_);
    e.setup = s;
    e.length = t.actual;
    e.status = reply.status;
    log_.add(std::move(e));
    t.status = reply.status;
    return true;
}

// Runs the packets due at this slot and returns true once the transfer is over. Packets take their
// slots from firstSlot, independent of other transfers on the endpoint.
bool Bus::runIso(Pending& p, uint64_t slot) {
    Transfer& t = *p.t;
    size_t n = t.packets.size();
    bool in = isInEndpoint(t.endpoint);
    while (p.nextPacket < n && p.firstSlot + uint64_t(p.nextPacket) * p.slotsPerPacket <= slot) {
        uint32_t k = p.nextPacket++;
        IsoPacket& pk = t.packets[k];
        uint64_t pktSlot = p.firstSlot + uint64_t(k) * p.slotsPerPacket;
        // Its slot has gone by. With first slot 16, one slot per packet and a first run at slot
        // 18, packets 0 and 1 are late and packet 2 runs.
        if (pktSlot < slot) {
            pk.status = UsbStatus::IsoNotAccessedLate;
            if (in) pk.length = 0;
        } else if (p.notResponding) {
            pk.status = UsbStatus::DevNotResponding;
            if (in) pk.length = 0;
        } else if (p.overrun && !in) {
            pk.status = UsbStatus::DataOverrun;
        } else if (p.packetError == static_cast<int>(k)) {
            pk.status = p.packetStatus;
            if (in) pk.length = 0;
        } else if (in) {
            uint32_t end = k + 1 < n ? t.packets[k + 1].offset : t.length;
            // Bounded by both the gap to the next offset and the packet size, so a packet cannot
            // run into its neighbour.
            uint32_t room = std::min<uint32_t>(end - pk.offset, p.maxPacket);
            pk.length = device_.isoIn(t.endpoint, t.buffer + pk.offset, room);
            pk.status = UsbStatus::Success;
        } else {
            device_.isoOut(t.endpoint, t.buffer + pk.offset, pk.length);
            pk.status = UsbStatus::Success;
        }
    }
    // The transfer ends with the interval after its last packet's period.
    if (p.nextPacket < n || slot < p.firstSlot + uint64_t(n) * p.slotsPerPacket) return false;
    t.actual = 0;
    t.errorCount = 0;
    // actual is a sum of lengths. Data stays at the packet offsets, so short or failed packets
    // leave gaps in the buffer. The transfer fails only if all its packets did.
    for (const IsoPacket& pk : t.packets) {
        if (isError(pk.status)) ++t.errorCount;
        else t.actual += pk.length;
    }
    t.status = t.errorCount == n ? UsbStatus::IsochRequestFailed : UsbStatus::Success;
    return true;
}

// Moves bulk or interrupt data for one slot and returns true when the transfer ends. Progress is
// kept in t.actual, so a transfer can spread over many slots.
bool Bus::runPacketTransfer(Pending& p, uint64_t slot) {
    Transfer& t = *p.t;
    if (slot < p.nextSlot) return false;
    if (p.stall) {
        t.status = UsbStatus::Stall;
        // Later submits on this endpoint are refused until the halt is lifted.
        halted_[t.endpoint] = true;
        return true;
    }
    if (p.babble) {
        t.status = UsbStatus::Babble;
        return true;
    }
    if (p.notResponding) {
        t.status = UsbStatus::DevNotResponding;
        return true;
    }
    bool interrupt = t.type == EndpointType::Interrupt;
    uint32_t budget = interrupt ? 1
                                : (device_.speed() == Speed::High ? kBulkPacketsPerIntervalHigh
                                                                  : kBulkPacketsPerIntervalFull);
    bool finished = false;
    for (uint32_t i = 0; i < budget && !finished; ++i) {
        uint32_t room = std::min<uint32_t>(p.maxPacket, t.length - t.actual);
        if (isInEndpoint(t.endpoint)) {
            // A zero-length IN ends here without asking the device.
            if (room == 0) {
                finished = true;
                break;
            }
            auto got = device_.packetIn(t.endpoint, t.buffer + t.actual, room);
            // The device has nothing yet; the transfer stays queued with what it has and asks
            // again later.
            if (!got) break;
            uint32_t n = std::min(*got, room);
            t.actual += n;
            // A short packet ends the transfer early: with 512-byte packets and a length of 1024,
            // 512 and then 100 bytes finish it at 612.
            if (n < p.maxPacket || t.actual == t.length) finished = true;
        } else {
            if (!device_.packetOut(t.endpoint, t.buffer + t.actual, room)) break;
            t.actual += room;
            // A zero-length OUT sends one empty packet and ends here. A length that is an exact
            // multiple of the packet size gets no extra empty packet.
            if (t.actual == t.length) finished = true;
        }
    }
    // The poll uses up its interval even if the device had no data.
    if (interrupt) p.nextSlot = slot + p.intervalSlots;
    if (finished) t.status = UsbStatus::Success;
    return finished;
}

void Bus::runSlot(std::vector<Transfer*>& done) {
    uint32_t spf = slotsPerFrame();
    // Comes before the transfers, so the device has begun the interval when its packets are
    // exchanged.
    device_.startInterval(frameOfSlot(current_), static_cast<uint32_t>(current_ % spf));
    std::set<uint8_t> busy;   // bulk and interrupt endpoints whose head transfer has run
    for (auto it = pending_.begin(); it != pending_.end();) {
        Pending& p = *it;
        Transfer& t = *p.t;
        bool finished = false;
        // Tested before busy is touched, so this transfer does not hold up later ones on its
        // endpoint.
        if (p.neverComplete) {
            ++it;
            continue;
        }
        if (t.type == EndpointType::Control) {
            finished = runControl(p);
        } else if (t.type == EndpointType::Isochronous) {
            // Letting the first queued transfer alone run keeps an endpoint's data in submission
            // order; the next one waits for a later slot.
            finished = runIso(p, current_);
        } else if (busy.insert(t.endpoint).second) {
            finished = runPacketTransfer(p, current_);
        }
        if (finished) {
            logComplete(t);
            done.push_back(&t);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void Bus::runUntil(uint64_t timeNs) {
    // Keeps two runners from interleaving slots. It stays held while callbacks run, unlike mutex_.
    std::lock_guard runner(runMutex_);
    std::vector<Transfer*> done;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // A slot is due once its start is reached: with next_ at 1 and a time 3.5 intervals
            // after the start, slots 1, 2 and 3 run. A late call catches up slot by slot and skips
            // none.
            if (startNs_ + next_ * intervalNs() > timeNs) break;
            current_ = next_++;
            runSlot(done);
        }
        // Done after each slot, so a transfer submitted again by its callback is queued before the
        // next slot runs.
        completeAll(done);
    }
}

void Bus::service() { runUntil(clock_.nowNs()); }

// The clock must share its time base with the one given to the constructor, as startNs_ came from
// that.
void Bus::runFor(VirtualClock& clock, uint64_t ns) {
    clock.advanceNs(ns);
    runUntil(clock.nowNs());
}

// The thread may start running during construction, so thread_ must be declared after the members
// that run uses.
BusThread::BusThread(Bus& bus) : bus_(bus), thread_([this] { run(); }) {}

BusThread::~BusThread() { stop(); }

// Can be called again, as joinable is then false. It must not be called from a completion callback
// on this thread, which would join itself.
void BusThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BusThread::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Released during service so that stop can set its flag meanwhile; the loop or the wait's
        // predicate then sees it.
        lock.unlock();
        bus_.service();
        lock.lock();
        wake_.wait_for(lock, std::chrono::nanoseconds(kServiceIntervalNs), [this] { return stop_; });
    }
}

}  // namespace xh::sim
