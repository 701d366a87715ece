#include "xhkernel/bridge.h"

#include <algorithm>

#include <xhplat/sync.h>

#include "scheduler.h"

namespace xh::km {

namespace {

// Kernel events standing for user-side events.
struct Links {
    std::mutex m;
    std::unordered_map<const void*, xhplat::Handle> dup;  // kernel event -> duplicate of the user handle
};
Links& links() {
    static Links l;
    return l;
}

xhplat::Handle dupOf(KEVENT* e) {
    std::lock_guard<std::mutex> g(links().m);
    auto it = links().dup.find(e);
    return it == links().dup.end() ? nullptr : it->second;
}

void linkedSet(KEVENT* e) {
    if (xhplat::Handle h = dupOf(e)) xhplat::EventSet(h);
}
void linkedReset(KEVENT* e) {
    if (xhplat::Handle h = dupOf(e)) xhplat::EventReset(h);
}
bool linkedPoll(KEVENT* e) {
    xhplat::Handle h = dupOf(e);
    return h && xhplat::WaitOne(h, 0) == xhplat::kWaitObject0;
}
// A user-side signal reaches a kernel thread already waiting on the linked event. Only events
// with waiters take it; the others see it when their next wait begins.
void wakeLinkedWaiters() {
    static thread_local bool busy = false;  // the set below changes the user side again
    Machine* m = Machine::currentOrNull();
    if (busy || !m) return;
    busy = true;
    Scheduler& s = m->scheduler();
    std::lock_guard<std::mutex> g(links().m);
    for (auto& [body, h] : links().dup) {
        auto* ev = static_cast<KEVENT*>(const_cast<void*>(body));
        if (s.hasWaiters(&ev->Header) && xhplat::WaitOne(h, 0) == xhplat::kWaitObject0) s.setEvent(ev);
    }
    busy = false;
}

// Every user-side set, in either clock mode. In real time nothing else counts the change for
// a wait that polled its linked events just before it (virtual time's host counts them all).
void userEventSet() {
    Machine* m = Machine::currentOrNull();
    if (!m) return;
    if (m->options().clock == ClockMode::RealTime) userObjectsChanged();
    wakeLinkedWaiters();
}

const LinkedEventHooks kHooks{linkedSet, linkedReset, linkedPoll};

void destroyLinked(void* body) {
    xhplat::Handle h = nullptr;
    {
        std::lock_guard<std::mutex> g(links().m);
        auto it = links().dup.find(body);
        if (it != links().dup.end()) {
            h = it->second;
            links().dup.erase(it);
        }
    }
    if (h) xhplat::HandleClose(h);
}

// Each reference makes its own kernel event with its own duplicate of the user handle, as a
// handle value can be closed and then stand for another object. The value comes from a
// request record and may be anything: the user side checks it without touching memory.
void* resolveUserHandle(HANDLE handle, POBJECT_TYPE type) {
    if (type && type != ExEventObjectType) return nullptr;
    if (xhplat::HandleGetKind(handle) != xhplat::HandleKind::Event) return nullptr;
    xhplat::Handle dup = xhplat::HandleDuplicate(handle);
    if (!dup) return nullptr;
    auto* ev = static_cast<KEVENT*>(Machine::current().objects().create(ExEventObjectType, sizeof(KEVENT), destroyLinked));
    if (!ev) {
        xhplat::HandleClose(dup);
        return nullptr;
    }
    KeInitializeEvent(ev, SynchronizationEvent, false);
    ev->Header.Reserved[0] = kLinkedEventFlag;
    std::lock_guard<std::mutex> g(links().m);
    links().dup[ev] = dup;
    return ev;
}

}  // namespace

UserModeBridge::UserModeBridge(Machine& machine) : machine_(machine) {
    setLinkedEventHooks(&kHooks);
    xhplat::SetEventSetListener(userEventSet);
    machine_.objects().setUserHandleResolver(resolveUserHandle);
    machine_.io().setDeviceNoticeListener([this](DEVICE_OBJECT* pdo, IoManager::DeviceNotice n) {
        onDeviceNotice(pdo, n == IoManager::DeviceNotice::QueryRemove ? 1u : 2u);
    });
    noticeThread_ = std::thread([this] { deliverNotices(); });
}

UserModeBridge::~UserModeBridge() {
    machine_.io().setDeviceNoticeListener(nullptr);
    {
        std::lock_guard<std::mutex> g(m_);
        stopNotices_ = true;
    }
    noticeCv_.notify_all();
    if (noticeThread_.joinable()) noticeThread_.join();
    // Closing first cancels what callers blocked in a request wait for; files opened while
    // the provider was leaving are closed after it.
    closeAll();
    uninstallDeviceIoProvider();
    closeAll();
    machine_.objects().setUserHandleResolver(nullptr);
    xhplat::SetEventSetListener(nullptr);
    setLinkedEventHooks(nullptr);
}

void UserModeBridge::closeAll() {
    std::vector<OpenFile*> left;
    {
        std::lock_guard<std::mutex> g(m_);
        left.swap(open_);
    }
    for (OpenFile* f : left) {
        machine_.io().closeFile(f->file, UserMode, f->caller32);
        delete f;
    }
}

std::u16string UserModeBridge::userPath(std::u16string_view link) {
    if (link.substr(0, 4) == u"\\??\\") return u"\\\\?\\" + std::u16string(link.substr(4));
    return std::u16string(link);
}

std::u16string UserModeBridge::kernelLink(std::u16string_view path) {
    if (path.substr(0, 4) == u"\\\\?\\" || path.substr(0, 4) == u"\\\\.\\")
        return u"\\??\\" + std::u16string(path.substr(4));
    return std::u16string(path);
}

std::vector<std::u16string> UserModeBridge::Enumerate(const GUID& cls) {
    KernelEntry e;
    std::vector<std::u16string> out;
    for (auto& i : machine_.io().interfaces())
        if (i.interfaceClass == cls && i.enabled) out.push_back(userPath(i.link));
    return out;
}

std::u16string UserModeBridge::InstanceOf(std::u16string_view path) {
    KernelEntry e;
    const IoManager::Interface* i = machine_.io().findInterface(kernelLink(path));
    return i ? IoManager::instancePath(i->physicalDevice) : std::u16string();
}

std::vector<std::u16string> UserModeBridge::Enumerate(const GUID& cls, std::u16string_view instanceId) {
    KernelEntry e;
    std::vector<std::u16string> out;
    if (instanceId.empty()) return out;
    for (auto& i : machine_.io().interfaces())
        if (i.interfaceClass == cls && i.enabled && equalsNoCase(IoManager::instancePath(i.physicalDevice), instanceId))
            out.push_back(userPath(i.link));
    return out;
}

bool UserModeBridge::PowerState(void* context, DEVICE_POWER_STATE* state) {
    FILE_OBJECT* file = nullptr;
    {
        std::lock_guard<std::mutex> g(m_);
        auto* f = static_cast<OpenFile*>(context);
        if (std::find(open_.begin(), open_.end(), f) == open_.end()) return false;
        file = f->file;
        machine_.objects().reference(file);
    }
    KernelEntry e;
    DEVICE_OBJECT* d = file->DeviceObject;
    while (d->AttachedTo) d = d->AttachedTo;  // the physical device at the bottom of the stack
    *state = IoManager::devicePowerState(d);
    ObDereferenceObject(file);
    return true;
}

bool UserModeBridge::Watch(void* context, NoticeFn fn, void* fnContext) {
    std::lock_guard<std::mutex> g(m_);
    auto* f = static_cast<OpenFile*>(context);
    if (std::find(open_.begin(), open_.end(), f) == open_.end() || stopNotices_) return false;
    f->fn = fn;
    f->fnContext = fnContext;
    // A file opened just before its device's removal began missed the notice: it hears it now.
    DEVICE_OBJECT* d = f->file->DeviceObject;
    while (d->AttachedTo) d = d->AttachedTo;
    if (auto* info = static_cast<PhysicalDeviceInfo*>(d->BusContext); info && info->removalBegun) {
        notices_.emplace_back(f, 1u);
        noticeCv_.notify_all();
    }
    return true;
}

// From the I/O manager, inside a kernel call: queues the notice for every watched file on the
// device and returns.
void UserModeBridge::onDeviceNotice(DEVICE_OBJECT* pdo, uint32_t notice) {
    {
        std::lock_guard<std::mutex> g(m_);
        for (OpenFile* f : open_) {
            if (!f->fn) continue;
            DEVICE_OBJECT* d = f->file->DeviceObject;
            while (d->AttachedTo) d = d->AttachedTo;
            if (d == pdo) notices_.emplace_back(f, notice);
        }
    }
    noticeCv_.notify_all();
}

void UserModeBridge::deliverNotices() {
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
        noticeCv_.wait(g, [&] { return stopNotices_ || !notices_.empty(); });
        if (stopNotices_) return;
        auto [f, notice] = notices_.front();
        notices_.pop_front();
        // A file closed since the notice was queued has left the list (and its notices).
        if (std::find(open_.begin(), open_.end(), f) == open_.end() || !f->fn) continue;
        const NoticeFn fn = f->fn;
        void* fnContext = f->fnContext;
        delivering_ = f;
        g.unlock();
        fn(fnContext, notice);
        g.lock();
        delivering_ = nullptr;
        noticeCv_.notify_all();
    }
}

uint32_t UserModeBridge::Open(std::u16string_view path, void** context) {
    KernelEntry e;
    IoManager& io = machine_.io();
    const IoManager::Interface* i = io.findInterface(kernelLink(path));
    if (!i || !i->enabled) return static_cast<uint32_t>(STATUS_OBJECT_NAME_NOT_FOUND);
    FILE_OBJECT* file = nullptr;
    const bool c32 = caller32_;
    NTSTATUS st = io.createFile(i->physicalDevice, u"\\" + i->reference, nullptr, nullptr, UserMode, c32, &file);
    if (!NT_SUCCESS(st)) return static_cast<uint32_t>(st);
    auto* f = new OpenFile{file, c32};
    std::lock_guard<std::mutex> g(m_);
    open_.push_back(f);
    *context = f;
    return static_cast<uint32_t>(st);
}

UserModeBridge::Completion UserModeBridge::Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize,
                                                 void* out, uint32_t outSize) {
    auto* f = static_cast<OpenFile*>(context);
    FILE_OBJECT* file = nullptr;
    bool caller32 = false;
    {
        // A reference of our own: a Close on another thread may end the record meanwhile.
        std::lock_guard<std::mutex> g(m_);
        if (std::find(open_.begin(), open_.end(), f) == open_.end())
            return {static_cast<uint32_t>(STATUS_INVALID_HANDLE), 0};
        file = f->file;
        caller32 = f->caller32;
        machine_.objects().reference(file);
    }
    KernelEntry e;
    ULONG_PTR info = 0;
    NTSTATUS st = machine_.io().deviceControl(file, code, in, inSize, out, outSize, UserMode, caller32, &info);
    ObDereferenceObject(file);
    return {static_cast<uint32_t>(st), static_cast<uint32_t>(info)};
}

void UserModeBridge::Close(void* context) {
    auto* f = static_cast<OpenFile*>(context);
    {
        std::unique_lock<std::mutex> g(m_);
        auto it = std::find(open_.begin(), open_.end(), f);
        if (it == open_.end()) return;
        open_.erase(it);
        std::erase_if(notices_, [&](const auto& n) { return n.first == f; });
        // The watcher's call in progress ends first, unless this is that call.
        if (std::this_thread::get_id() != noticeThread_.get_id())
            noticeCv_.wait(g, [&] { return delivering_ != f; });
    }
    machine_.io().closeFile(f->file, UserMode, f->caller32);
    delete f;
}

size_t UserModeBridge::openHandles() const {
    std::lock_guard<std::mutex> g(m_);
    return open_.size();
}

}  // namespace xh::km
