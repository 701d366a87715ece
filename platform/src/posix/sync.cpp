// Events, mutexes and timers. Every object's state is guarded by one robust, process-shared
// lock in a shared segment (a file of this user's private folder, mapped), which also holds
// the named objects. Each object has a futex
// word of its own (in the segment for named objects, in the process for the others) that a
// change bumps and wakes: a set wakes only the waiters of that object. A wait on several
// objects waits on all their words at once; a kernel without vector futex waits falls back to
// one word for every change of every object.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "xhplat/errors.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"
#include "xhplat/timehost.h"
#include "handle_table.h"
#include "private_folder.h"
#include "../sync_internal.h"

namespace xhplat {

namespace {

// A waiter on a mutex owned by another thread looks this often whether the owner still lives.
constexpr uint64_t kOwnerCheckMicros = 10000;
constexpr size_t kNamedSlots = 256;
constexpr size_t kNameMax = kMaxObjectName + 1;
constexpr size_t kHolders = 16;
constexpr uint32_t kSegmentMagic = 0x58485333;  // "XHS3": owners and holders known by their start time
constexpr uint32_t kInitialising = 0x58485369;  // "XHSi": one process is setting the segment up

enum class Kind : uint32_t { Free = 0, Event = 1, Mutex = 2, Timer = 3 };

struct State {
    Kind kind;
    uint32_t manualReset;
    uint32_t signalled;
    int32_t ownerPid;
    int32_t ownerTid;
    uint32_t recursion;
    uint32_t timerArmed;
    uint64_t dueMicros;
    uint64_t periodMicros;
    uint64_t ownerStart;  // the owner's process start time (a process id is used again)
};

struct Holder {
    int32_t pid;
    uint32_t count;
    uint64_t start;  // the holder's process start time
};

struct Slot {
    State state;
    char16_t name[kNameMax];
    Holder holders[kHolders];
};

struct Segment {
    uint32_t magic;
    pthread_mutex_t lock;
    std::atomic<uint32_t> generation;           // every change of every object
    std::atomic<uint32_t> slotWord[kNamedSlots];  // every change of that named object
    Slot slots[kNamedSlots];
};

struct LocalObject {
    State state;
    std::atomic<int> refs;
    std::atomic<uint32_t> word{0};
};

struct HandleRec {
    LocalObject* local;  // unnamed object, or
    int slot;            // index of the named object
};

Segment* gSegment = nullptr;

// The segment's file in this user's private folder; empty when there is none to use.
std::string SegmentPath(uint32_t* error) {
    // The layout's number in the name: a process of an earlier build keeps its own segment.
    std::string name = "xhplat-sync3";
    if (const char* ns = std::getenv("XH_SYNC_NAMESPACE"); ns && *ns) {
        name = ns[0] == '/' ? ns + 1 : ns;
        // One plain file name, as the system's shared-memory names are.
        if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
            *error = ERROR_INVALID_PARAMETER;
            return {};
        }
    }
    const std::string folder = posix::PrivateFolderPath(error);
    return folder.empty() ? std::string() : folder + "/" + name;
}

// The segment's path and descriptor while this process uses it. Every process holds a shared
// lock on the descriptor; the last one to leave removes the file, so no segment outlives the
// processes that used it.
char gSegmentPath[4096];
int gSegmentFd = -1;
pid_t gSegmentPid = 0;  // a forked child shares the parent's lock and leaves nothing
uint32_t gSegmentError = ERROR_SUCCESS;

void LeaveSegment() {
    if (gSegmentFd < 0 || ::getpid() != gSegmentPid) return;
    // Exclusive only when no other process holds its shared lock; a process that is opening
    // the segment meanwhile sees the file gone and makes a new one.
    if (::flock(gSegmentFd, LOCK_EX | LOCK_NB) == 0) ::unlink(gSegmentPath);
    ::close(gSegmentFd);
    gSegmentFd = -1;
}

bool Unlinked(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// Sets up the lock of a segment that no process has set up yet (or that an older layout left);
// exactly one process does it while the others wait for the magic.
void Initialise(Segment* seg) {
    std::atomic_ref<uint32_t> magic(seg->magic);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        uint32_t seen = magic.load();
        if (seen == kSegmentMagic) return;
        // One that is setting it up and has not finished within the second has died doing it.
        if (seen == kInitialising && std::chrono::steady_clock::now() < deadline) {
            ::sched_yield();
            continue;
        }
        if (!magic.compare_exchange_strong(seen, kInitialising)) continue;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        if (seen != 0)  // not fresh: clear what an older layout or a dead set-up left
            std::memset(reinterpret_cast<char*>(seg) + sizeof seg->magic, 0, sizeof(Segment) - sizeof seg->magic);
        pthread_mutex_init(&seg->lock, &attr);
        pthread_mutexattr_destroy(&attr);
        magic.store(kSegmentMagic);
        return;
    }
}

// A segment file that fails the owner and mode check is never mapped: whoever made it could
// read and change every object in it.
Segment* Open(const char* path, uint32_t* error) {
    for (;;) {
        const int fd = posix::OpenPrivateFile(path, error);
        if (fd < 0) return nullptr;
        // Waits only while the last process to leave removes the file; then opens the new one.
        ::flock(fd, LOCK_SH);
        if (Unlinked(fd)) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        ::fstat(fd, &st);
        // Growing only: new bytes read as zero, so several processes may do it at once.
        if (st.st_size < static_cast<off_t>(sizeof(Segment)) && ::ftruncate(fd, sizeof(Segment)) != 0) {
            ::close(fd);
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        void* p = ::mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        auto* seg = static_cast<Segment*>(p);
        Initialise(seg);
        gSegmentFd = fd;
        gSegmentPid = ::getpid();
        return seg;
    }
}

Segment* Shared() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = SegmentPath(&gSegmentError);
        if (path.empty()) return;
        if (path.size() >= sizeof gSegmentPath) {
            gSegmentError = ERROR_INVALID_PARAMETER;
            return;
        }
        std::memcpy(gSegmentPath, path.c_str(), path.size() + 1);
        gSegment = Open(gSegmentPath, &gSegmentError);
        if (gSegment) std::atexit(LeaveSegment);
    });
    return gSegment;
}

class SegmentLock {
public:
    explicit SegmentLock(Segment* seg) : seg_(seg) {
        if (pthread_mutex_lock(&seg_->lock) == EOWNERDEAD) pthread_mutex_consistent(&seg_->lock);
    }
    ~SegmentLock() { pthread_mutex_unlock(&seg_->lock); }

private:
    Segment* seg_;
};

// The futex word that a change of one object bumps; a named object's is shared between processes.
struct Word {
    std::atomic<uint32_t>* word;
    bool shared;
};

Word WordOf(Segment* seg, LocalObject* local, int slot) {
    return local ? Word{&local->word, false} : Word{&seg->slotWord[slot], true};
}

uint32_t* Address(std::atomic<uint32_t>* word) { return reinterpret_cast<uint32_t*>(word); }

long FutexWait(Word w, uint32_t seen, const timespec* relative) {
    return ::syscall(SYS_futex, Address(w.word), w.shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, seen, relative,
                     nullptr, 0);
}

void FutexWakeAll(Word w) {
    ::syscall(SYS_futex, Address(w.word), w.shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// Whether the kernel waits on several futex words in one call.
bool VectorWaits() {
#ifdef SYS_futex_waitv
    // An empty list is refused as invalid where the call exists; a missing or filtered call
    // answers otherwise.
    static const bool supported = ::syscall(SYS_futex_waitv, nullptr, 0, 0, nullptr, CLOCK_MONOTONIC) == -1 &&
                                  errno == EINVAL;
    return supported;
#else
    return false;
#endif
}

// Under the segment lock, with the object's state changed: waiters that read the words
// before see them move.
void Bump(Segment* seg, Word w) {
    w.word->fetch_add(1);
    seg->generation.fetch_add(1);
}

// After the lock: wakes the object's waiters (and, without vector waits, every waiter on
// several objects).
void Wake(Segment* seg, Word w) {
    FutexWakeAll(w);
    if (!VectorWaits()) FutexWakeAll(Word{&seg->generation, true});
    if (ITimeHost* host = GetTimeHost()) host->ObjectsChanged();
}

// Serialises closing a handle with a wait taking hold of its object, so that a close on
// another thread never frees what a wait reads.
std::mutex gHoldLock;

int32_t MyPid() { return static_cast<int32_t>(::getpid()); }
int32_t MyTid() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

// When the process started, in clock ticks after the boot; 0 when it cannot be read or the
// file is not of process `pid`. A process id names another process once its own has ended:
// the id and the start time name one process.
uint64_t StartTimeOf(const char* statPath, int32_t pid) {
    const int fd = ::open(statPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    if (std::strtol(text, nullptr, 10) != pid) return 0;
    // The name in parentheses may hold anything; the fields after the last ')' start at the
    // third, the state, and the start time is the 22nd.
    const char* p = std::strrchr(text, ')');
    if (!p) return 0;
    for (int field = 2; field < 22 && *p; ++p)
        if (*p == ' ') ++field;
    return std::strtoull(p, nullptr, 10);
}

// Whether this process's clocks since the boot are set apart from others' (a time namespace
// of its own): the start times it reads are then shifted by as much, and match no one else's.
// Unknown counts as shifted.
bool BootClockShifted() {
    const int fd = ::open("/proc/self/timens_offsets", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;  // none on a kernel without time namespaces
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return true;
    text[n] = '\0';
    // Lines of a clock's name, its seconds and nanoseconds ahead.
    const char* line = std::strstr(text, "boottime");
    if (!line) return true;
    char* end = nullptr;
    const long long seconds = std::strtoll(line + std::strlen("boottime"), &end, 10);
    const long long nanos = std::strtoll(end, &end, 10);
    return seconds != 0 || nanos != 0;
}

uint64_t MyStart() {
    // Read once per process (a forked child finds its own id and reads again). 0 also when
    // /proc is another pid namespace's, whose files would name other processes, and when
    // this process reads start times on a boot clock of its own.
    thread_local int32_t knownPid = 0;
    thread_local uint64_t known = 0;
    if (knownPid != MyPid()) {
        known = BootClockShifted() ? 0 : StartTimeOf("/proc/self/stat", MyPid());
        knownPid = MyPid();
    }
    return known;
}

uint64_t StartTimeOf(int32_t pid) {
    if (!MyStart()) return 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    return StartTimeOf(path.c_str(), pid);
}

// A start time that cannot be read (either side) does not tell processes apart.
bool SameStart(uint64_t a, uint64_t b) { return a == 0 || b == 0 || a == b; }

bool ProcessAlive(int32_t pid, uint64_t start) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    return SameStart(start, StartTimeOf(pid));
}

bool ThreadAlive(int32_t pid, int32_t tid, uint64_t start) {
    if (::syscall(SYS_tgkill, pid, tid, 0) != 0 && errno == ESRCH) return false;
    return SameStart(start, StartTimeOf(pid));
}

bool IsMe(int32_t pid, uint64_t start) { return pid == MyPid() && SameStart(start, MyStart()); }

HandleRec* Rec(Handle h) { return static_cast<HandleRec*>(handles::Find(h, handles::Type::Sync)); }

State* StateOf(Segment* seg, HandleRec* rec) {
    return rec->local ? &rec->local->state : &seg->slots[rec->slot].state;
}

void Release(Segment* seg, HandleRec* rec);

// A handle for the record; when the table is full the record's hold is given back.
Handle NewHandle(HandleRec* rec) {
    if (Handle h = handles::Insert(handles::Type::Sync, rec)) return h;
    Release(Shared(), rec);
    return nullptr;
}

Handle NewLocal(const State& state) {
    auto* obj = new LocalObject{state, {1}};
    return NewHandle(new HandleRec{obj, -1});
}

bool SameName(const Slot& slot, std::u16string_view name) {
    return name.size() < kNameMax && slot.name[name.size()] == u'\0' &&
           std::equal(name.begin(), name.end(), slot.name);
}

// Drops holders whose process has died; frees the slot when none is left.
void Prune(Slot& slot) {
    bool any = false;
    for (auto& h : slot.holders) {
        if (h.count && !ProcessAlive(h.pid, h.start)) h = Holder{};
        any = any || h.count;
    }
    if (!any) slot.state.kind = Kind::Free;
}

bool AddHolder(Slot& slot) {
    for (auto& h : slot.holders)
        if (h.count && IsMe(h.pid, h.start)) return ++h.count, true;
    for (auto& h : slot.holders)
        if (!h.count) return h = Holder{MyPid(), 1, MyStart()}, true;
    return false;
}

// The slot of the named object, after taking a hold on it for this process; -1 when it is
// missing (and not to be created), of another kind, or when no slot or hold is free.
int HoldNamed(Segment* seg, std::u16string_view name, const State& initial, bool create, bool* existed) {
    SegmentLock lock(seg);
    int freeSlot = -1;
    for (size_t i = 0; i < kNamedSlots; ++i) {
        Slot& slot = seg->slots[i];
        if (slot.state.kind != Kind::Free && SameName(slot, name)) Prune(slot);
        if (slot.state.kind == Kind::Free) {
            if (freeSlot < 0) freeSlot = static_cast<int>(i);
            continue;
        }
        if (!SameName(slot, name)) continue;
        if (slot.state.kind != initial.kind || !AddHolder(slot)) return -1;
        if (existed) *existed = true;
        return static_cast<int>(i);
    }
    if (create && freeSlot < 0) {
        // The table is full: reclaim the slots that only dead processes held.
        for (size_t i = 0; i < kNamedSlots && freeSlot < 0; ++i) {
            if (seg->slots[i].state.kind != Kind::Free) Prune(seg->slots[i]);
            if (seg->slots[i].state.kind == Kind::Free) freeSlot = static_cast<int>(i);
        }
    }
    if (!create || freeSlot < 0) return -1;
    Slot& slot = seg->slots[freeSlot];
    slot = Slot{};
    slot.state = initial;
    std::copy(name.begin(), name.end(), slot.name);
    AddHolder(slot);
    return freeSlot;
}

// Opens (create=false) or opens-or-creates a named object of `kind`.
Handle OpenNamed(std::u16string_view name, const State& initial, bool create, bool* existed) {
    if (existed) *existed = false;
    Segment* seg = Shared();
    if (!seg || name.size() >= kNameMax) return nullptr;
    const int slot = HoldNamed(seg, name, initial, create, existed);
    return slot < 0 ? nullptr : NewHandle(new HandleRec{nullptr, slot});
}

void FireTimer(State& s, uint64_t now) {
    if (s.kind != Kind::Timer || !s.timerArmed || now < s.dueMicros) return;
    s.signalled = 1;
    if (s.periodMicros) {
        while (s.dueMicros <= now) s.dueMicros += s.periodMicros;
    } else {
        s.timerArmed = 0;
    }
}

// 0: not acquired, 1: acquired, 2: acquired an abandoned mutex.
int TryAcquire(State& s, uint64_t now) {
    switch (s.kind) {
        case Kind::Timer:
            FireTimer(s, now);
            [[fallthrough]];
        case Kind::Event:
            if (!s.signalled) return 0;
            if (!s.manualReset) s.signalled = 0;
            return 1;
        case Kind::Mutex: {
            const int32_t pid = MyPid(), tid = MyTid();
            const State owned{Kind::Mutex, 0, 0, pid, tid, 1, 0, 0, 0, MyStart()};
            if (s.ownerTid == 0) {
                s = owned;
                return 1;
            }
            if (s.ownerTid == tid && IsMe(s.ownerPid, s.ownerStart)) {
                ++s.recursion;
                return 1;
            }
            if (!ThreadAlive(s.ownerPid, s.ownerTid, s.ownerStart)) {
                s = owned;
                return 2;
            }
            return 0;
        }
        case Kind::Free: break;
    }
    return 0;
}

void ReleaseObject(Segment* seg, LocalObject* local, int slotIndex) {
    if (local) {
        if (--local->refs == 0) delete local;
        return;
    }
    SegmentLock lock(seg);
    Slot& slot = seg->slots[slotIndex];
    bool any = false;
    for (auto& h : slot.holders) {
        if (h.count && IsMe(h.pid, h.start)) --h.count;
        any = any || h.count;
    }
    if (!any) slot.state.kind = Kind::Free;
}

void Release(Segment* seg, HandleRec* rec) {
    ReleaseObject(seg, rec->local, rec->slot);
    delete rec;
}

// What a wait holds of each object: a reference of its own, given back when it ends.
struct Held {
    LocalObject* local;
    int slot;
};

bool HoldAll(Segment* seg, const Handle* handles, size_t count, Held* out) {
    std::lock_guard<std::mutex> g(gHoldLock);
    for (size_t i = 0; i < count; ++i) {
        HandleRec* rec = Rec(handles[i]);
        bool ok = rec != nullptr;
        if (ok && rec->local) {
            ++rec->local->refs;
        } else if (ok) {
            SegmentLock lock(seg);
            ok = AddHolder(seg->slots[rec->slot]);
        }
        if (!ok) {
            while (i-- > 0) ReleaseObject(seg, out[i].local, out[i].slot);
            return false;
        }
        out[i] = Held{rec->local, rec->local ? -1 : rec->slot};
    }
    return true;
}

}  // namespace

Handle EventCreate(bool manualReset, bool initialState, std::u16string_view name, bool* existed) {
    const State s{Kind::Event, manualReset ? 1u : 0u, initialState ? 1u : 0u, 0, 0, 0, 0, 0, 0, 0};
    if (name.empty()) {
        if (existed) *existed = false;
        return Shared() ? NewLocal(s) : nullptr;
    }
    return OpenNamed(name, s, true, existed);
}

Handle EventOpen(std::u16string_view name) {
    return OpenNamed(name, State{Kind::Event, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, nullptr);
}

namespace {

// What a change of an object's state did: whether it was made, and whether waiters must
// look again.
struct Change {
    bool made;
    bool wake;
};

// Runs change(state) under the segment lock on the object of `kind` behind `h`, then wakes
// the waiters when it asks to; false for a bad handle or an object of another kind.
template <typename F>
bool ChangeState(Handle h, Kind kind, F change) {
    HandleRec* rec = Rec(h);
    Segment* seg = Shared();
    if (!rec || !seg) return false;
    Change c;
    const Word w = WordOf(seg, rec->local, rec->slot);
    {
        SegmentLock lock(seg);
        State* s = StateOf(seg, rec);
        if (s->kind != kind) return false;
        c = change(*s);
        if (c.wake) Bump(seg, w);
    }
    if (c.wake) Wake(seg, w);
    return c.made;
}

bool ChangeEvent(Handle h, uint32_t signalled) {
    return ChangeState(h, Kind::Event, [&](State& s) {
        s.signalled = signalled;
        return Change{true, signalled != 0};
    });
}

}  // namespace

bool EventSet(Handle event) { return EventWasSet(ChangeEvent(event, 1)); }
bool EventReset(Handle event) { return ChangeEvent(event, 0); }

Handle MutexCreate(bool initialOwner, std::u16string_view name, bool* existed) {
    State s{Kind::Mutex, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool opened = false;
    Handle h = name.empty() ? (Shared() ? NewLocal(s) : nullptr) : OpenNamed(name, s, true, &opened);
    if (existed) *existed = opened;
    if (h && initialOwner && !opened) WaitOne(h, 0);  // only the creator takes it
    return h;
}

Handle MutexOpen(std::u16string_view name) {
    return OpenNamed(name, State{Kind::Mutex, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, nullptr);
}

bool MutexRelease(Handle mutex) {
    return ChangeState(mutex, Kind::Mutex, [](State& s) {
        if (s.ownerTid != MyTid() || !IsMe(s.ownerPid, s.ownerStart)) return Change{false, false};
        if (--s.recursion > 0) return Change{true, false};
        s.ownerPid = s.ownerTid = 0;
        s.ownerStart = 0;
        return Change{true, true};
    });
}

Handle TimerCreate(bool manualReset) {
    if (!Shared()) return nullptr;
    return NewLocal(State{Kind::Timer, manualReset ? 1u : 0u, 0, 0, 0, 0, 0, 0, 0, 0});
}

bool TimerSet(Handle timer, uint32_t dueMs, uint32_t periodMs) {
    return ChangeState(timer, Kind::Timer, [&](State& s) {
        s.signalled = 0;
        s.timerArmed = 1;
        s.dueMicros = MonotonicMicros() + uint64_t(dueMs) * 1000;
        s.periodMicros = uint64_t(periodMs) * 1000;
        return Change{true, true};  // waiters recompute their wake-up time
    });
}

bool TimerCancel(Handle timer) {
    return ChangeState(timer, Kind::Timer, [](State& s) {
        s.timerArmed = 0;
        return Change{true, false};
    });
}

namespace {

timespec SpanOf(uint64_t micros) {
    return timespec{static_cast<time_t>(micros / 1000000), static_cast<long>((micros % 1000000) * 1000)};
}

// Sleeps until one of the words moves from what was seen, or for `micros` at most.
void WaitForChange(Segment* seg, const Word* words, const uint32_t* seen, size_t count, uint32_t generation,
                   uint64_t micros) {
    if (count == 1) {
        const timespec span = SpanOf(micros);
        FutexWait(words[0], seen[0], &span);
        return;
    }
#ifdef SYS_futex_waitv
    if (VectorWaits()) {
        futex_waitv waiters[kMaxWaitObjects]{};
        for (size_t i = 0; i < count; ++i) {
            waiters[i].val = seen[i];
            waiters[i].uaddr = reinterpret_cast<uintptr_t>(Address(words[i].word));
            waiters[i].flags = FUTEX_32 | (words[i].shared ? 0 : FUTEX_PRIVATE_FLAG);
        }
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const timespec span = SpanOf(micros);
        until.tv_sec += span.tv_sec;
        until.tv_nsec += span.tv_nsec;
        if (until.tv_nsec >= 1000000000) {
            until.tv_nsec -= 1000000000;
            ++until.tv_sec;
        }
        ::syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(count), 0, &until, CLOCK_MONOTONIC);
        return;
    }
#endif
    const timespec span = SpanOf(micros);
    FutexWait(Word{&seg->generation, true}, generation, &span);
}

}  // namespace

uint32_t WaitOne(Handle handle, uint32_t timeoutMs) { return WaitAny(&handle, 1, timeoutMs); }

uint32_t WaitAny(const Handle* handles, size_t count, uint32_t timeoutMs) {
    Segment* seg = Shared();
    if (!seg || !handles || count == 0 || count > kMaxWaitObjects) return kWaitFailed;
    Held held[kMaxWaitObjects];
    if (!HoldAll(seg, handles, count, held)) return kWaitFailed;
    struct Drop {
        Segment* seg;
        Held* held;
        size_t count;
        ~Drop() {
            for (size_t i = 0; i < count; ++i) ReleaseObject(seg, held[i].local, held[i].slot);
        }
    } drop{seg, held, count};
    auto stateOf = [&](size_t i) { return held[i].local ? &held[i].local->state : &seg->slots[held[i].slot].state; };

    // A thread of a time host waits in its time: woken by every change of an object.
    ITimeHost* host = GetTimeHost();
    if (host && !host->IsScheduled()) host = nullptr;
    const uint64_t start = MonotonicMicros();
    const uint64_t deadline = timeoutMs == kInfinite ? UINT64_MAX : start + uint64_t(timeoutMs) * 1000;
    Word words[kMaxWaitObjects];
    for (size_t i = 0; i < count; ++i) words[i] = WordOf(seg, held[i].local, held[i].slot);
    uint32_t seen[kMaxWaitObjects];
    for (;;) {
        const uint64_t changes = host && timeoutMs != 0 ? host->Changes() : 0;
        uint32_t generation = 0;
        uint64_t wakeAt = deadline;
        const uint64_t now = MonotonicMicros();
        {
            SegmentLock lock(seg);
            for (size_t i = 0; i < count; ++i) {
                State* s = stateOf(i);
                if (s->kind == Kind::Free) return kWaitFailed;
                seen[i] = words[i].word->load();
                const int got = TryAcquire(*s, now);
                if (got) return (got == 2 ? kWaitAbandoned0 : kWaitObject0) + static_cast<uint32_t>(i);
                if (s->kind == Kind::Timer && s->timerArmed) wakeAt = std::min(wakeAt, s->dueMicros);
                if (s->kind == Kind::Mutex && !host) wakeAt = std::min(wakeAt, now + kOwnerCheckMicros);
            }
            if (now >= deadline) return kWaitTimeout;
            generation = seg->generation.load();
        }
        if (host) {
            host->WaitForChange(changes, wakeAt);
            continue;
        }
        const uint64_t waitMicros = wakeAt > now ? wakeAt - now : 0;
        if (waitMicros == 0) continue;
        WaitForChange(seg, words, seen, count, generation, std::min<uint64_t>(waitMicros, 3600ull * 1000000));
    }
}

Handle HandleDuplicate(Handle handle) {
    HandleRec* rec = Rec(handle);
    Segment* seg = Shared();
    if (!rec || !seg) return nullptr;
    if (rec->local) {
        ++rec->local->refs;
        return NewHandle(new HandleRec{rec->local, -1});
    }
    {
        SegmentLock lock(seg);
        if (!AddHolder(seg->slots[rec->slot])) return nullptr;
    }
    return NewHandle(new HandleRec{nullptr, rec->slot});
}

bool HandleClose(Handle handle) {
    Segment* seg = Shared();
    if (!seg) return false;
    std::lock_guard<std::mutex> g(gHoldLock);
    auto* rec = static_cast<HandleRec*>(handles::Remove(handle, handles::Type::Sync));
    if (!rec) return false;
    Release(seg, rec);
    return true;
}

uint32_t SyncSegmentError() {
    Shared();
    return gSegmentError;
}

HandleKind HandleGetKind(Handle handle) {
    HandleRec* rec = Rec(handle);
    Segment* seg = Shared();
    if (!rec || !seg) return HandleKind::Invalid;
    SegmentLock lock(seg);
    switch (StateOf(seg, rec)->kind) {
        case Kind::Event: return HandleKind::Event;
        case Kind::Mutex: return HandleKind::Mutex;
        case Kind::Timer: return HandleKind::Timer;
        case Kind::Free: break;
    }
    return HandleKind::Invalid;
}

}  // namespace xhplat
