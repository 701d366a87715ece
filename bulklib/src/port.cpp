// Ports: opening with the driver, the receive thread, Send with its queue and the send
// thread's drain.
#include "port.h"

#include <algorithm>
#include <cstring>

namespace xh::bulk {

namespace {

template <class Observer>
void releaseAll(CCriticalSection& lock, ObserverMap<Observer>& map) {
    ObserverMap<Observer> gone;
    {
        Guard g(lock);
        gone.swap(map);
    }
    for (auto& [o, mask] : gone) o->Release();
}

}  // namespace

// --- opening ---------------------------------------------------------------------------------

HRESULT CUsbBulkDev::OpenPort(uint32_t index, IUsbBulkPort** port) {
    if (!valid_ || !device_->Present()) return E_FAIL;
    if (index >= portCount_ || !port) return E_INVALIDARG;
    auto* p = new (std::nothrow) CUsbBulkPort(device_, index);
    if (!p) return E_OUTOFMEMORY;
    const HRESULT hr = p->Open();
    if (hr != S_OK) {
        p->Release();
        return hr;
    }
    *port = p;
    return S_OK;
}

CUsbBulkPort::CUsbBulkPort(DeviceInfoRef device, uint32_t index) : device_(std::move(device)), index_(index) {}

xhplat::IoResult CUsbBulkPort::Request(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    return device_->Request(generation_, code, in, inSize, out, outSize);
}

HRESULT CUsbBulkPort::Open() {
    const zkusb::ZKUSB_DEVICE_INFO info = device_->Info();
    hasInput_ = index_ < info.BulkInPorts;
    hasOutput_ = index_ < info.BulkOutPorts;
    readBuffer_.assign(kReadBufferBytes, 0);
    clientBuffer_ = static_cast<uint8_t*>(xhplat::IoBufferAllocate(kClientBufferBytes));
    if (!clientBuffer_ || !completion_.Create(false, false) || !idle_.Create(true, false)) return E_FAIL;
    if (hasInput_) {
        if (!receiveEvent_.Create(false, false) || reader_.Start() != S_OK) return E_FAIL;
    }
    if (hasOutput_) {
        if (!sendEvent_.Create(false, false) || sender_.Start() != S_OK) return E_FAIL;
    }
    zkusb::ZKUSB_PORT_OPEN in{};
    in.Size = sizeof in;
    in.PortIndex = index_;
    in.ClientBufferSize = kClientBufferBytes;
    in.ClientBuffer = reinterpret_cast<uintptr_t>(clientBuffer_);
    in.ReceiveEvent = reinterpret_cast<uintptr_t>(receiveEvent_.Get());
    in.SendEvent = reinterpret_cast<uintptr_t>(sendEvent_.Get());
    uint32_t id = 0;
    generation_ = device_->Generation();
    const xhplat::IoResult r = Request(zkusb::IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, sizeof id);
    if (!r.ok || r.bytesReturned < 4) return E_FAIL;
    clientId_ = id;
    opened_ = true;
    return S_OK;
}

CUsbBulkPort::~CUsbBulkPort() {
    closing_ = true;
    sender_.Stop();
    reader_.Stop();
    FailQueued();  // what the send thread left, when the port goes on that thread
    LeaveSender();
    if (senders_.load() > 0) idle_.Wait(xhplat::kInfinite);
    releaseAll(observerLock_, observers_);
    if (opened_) {
        const uint32_t id = clientId_;
        Request(zkusb::IOCTL_ZKUSB_CLOSE_PORT, &id, sizeof id, nullptr, 0);  // nothing once the device went
    }
    receiveEvent_.Close();
    sendEvent_.Close();
    completion_.Close();
    idle_.Close();
    if (clientBuffer_) xhplat::IoBufferFree(clientBuffer_, kClientBufferBytes);
}

HRESULT CUsbBulkPort::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIID_IUsbBulkPort) {
        *object = static_cast<IUsbBulkPort*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUsbBulkPort::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        // From an observer's call on the port's own thread, which cannot wait for itself: the
        // step ends first, then that thread destroys the port.
        if (reader_.IsCurrent() || sender_.IsCurrent())
            released_ = true;
        else
            delete this;
    }
    return left;
}

bool CUsbBulkPort::EndAfterStep() {
    if (!released_) return false;
    delete this;
    return true;
}

HRESULT CUsbBulkPort::SetObserver(uint32_t mask, IUsbBulkPortObserver* observer) {
    if (!opened_) return E_FAIL;
    if (!observer || mask > 7) return E_INVALIDARG;
    Guard g(observerLock_);
    auto it = observers_.find(observer);
    if (mask == 0) {
        if (it != observers_.end()) {
            observers_.erase(it);
            observer->Release();
        }
    } else if (it != observers_.end()) {
        it->second = mask;
    } else {
        observer->AddRef();
        observers_.emplace(observer, mask);
    }
    return S_OK;
}

HRESULT CUsbBulkPort::Reserved(uint32_t) { return S_OK; }

// --- receiving -------------------------------------------------------------------------------

void CReadDataThread::Run() {
    Started();
    while (!IsStopping()) {
        if (owner_.receiveEvent_.Wait(Interval(kPortWaitMs)) != xhplat::kWaitObject0) continue;
        if (IsStopping()) break;
        owner_.ReceiveAll();
        if (owner_.EndAfterStep()) return;  // this thread object went with it
    }
}

HRESULT CReadDataThread::Stop() {
    // The wait ends at once.
    RequestStop();
    owner_.receiveEvent_.Set();
    return CThread::Stop();
}

void CUsbBulkPort::ReceiveAll() {
    if (!opened_) return;  // signalled while the open was still under way
    // The driver's ring holds far less than a dump, so it is read as soon as the driver
    // signals, everything that waits in one request. A request that did not fill the buffer
    // emptied the ring: packets after it signal again, so no second request goes to look.
    for (;;) {
        const zkusb::ZKUSB_PORT_READ in{kReadBufferBytes, clientId_};
        const xhplat::IoResult r =
            Request(zkusb::IOCTL_ZKUSB_READ_PORT, &in, sizeof in, readBuffer_.data(), kReadBufferBytes);
        if (!r.ok || r.bytesReturned < kReadHeaderBytes) return;
        zkusb::ZKUSB_PORT_READ_HEADER header;
        std::memcpy(&header, readBuffer_.data(), sizeof header);
        // Never past what the driver wrote.
        const uint32_t count =
            std::min<uint32_t>({header.ByteCount, kClientBufferBytes, r.bytesReturned - kReadHeaderBytes});
        if (count == 0) return;
        UsbBulkPortData data{count, readBuffer_.data() + kReadHeaderBytes};
        NotifyObservers(observerLock_, observers_, kPortEventReceived,
                        [&](IUsbBulkPortObserver* o) { o->Notify(this, 1, &data, nullptr); });
        if (count < kClientBufferBytes) return;
    }
}

// --- sending ---------------------------------------------------------------------------------

CUsbBulkPort::Write CUsbBulkPort::WriteBlock(const void* data, uint32_t length) {
    std::memcpy(clientBuffer_, data, length);
    const zkusb::ZKUSB_PORT_WRITE in{clientId_, 0, length};
    uint32_t taken = 0;
    const xhplat::IoResult r = Request(zkusb::IOCTL_ZKUSB_WRITE_PORT, &in, sizeof in, &taken, sizeof taken);
    return {r.ok && r.bytesReturned >= 4, taken != 0};
}

void CUsbBulkPort::NotifySendDone(uint32_t success, void* context) {
    void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(success));
    NotifyObservers(observerLock_, observers_, kPortEventSendDone,
                    [&](IUsbBulkPortObserver* o) { o->Notify(this, 4, data, context); });
}

HRESULT CUsbBulkPort::Send(uint32_t mode, uint32_t length, const void* data, void* context) {
    if (!opened_ || length > kUsbBulkMaxSend) return E_FAIL;
    if (!hasOutput_) return E_NOTIMPL;
    if (length == 0 || !data || mode < kUsbBulkSendSynchronous || mode > kUsbBulkSendAsynchronous)
        return E_INVALIDARG;
    // Held for the call: an observer of a direct completion may drop the caller's last reference.
    AddRef();
    struct Hold {
        CUsbBulkPort* port;
        ~Hold() { port->Release(); }
    } hold{this};
    auto entry = std::make_shared<Entry>(Entry{mode, length, data, context, E_PENDING});
    if (mode == kUsbBulkSendSynchronous) {
        ++senders_;
        {
            Guard g(stagingLock_);
            queue_.push_back(entry);
        }
        sendEvent_.Set();
        const HRESULT hr = WaitSynchronous(entry);
        LeaveSender();
        return hr;
    }
    {
        Guard g(stagingLock_);
        if (mode == kUsbBulkSendDirect || queue_.empty()) {
            const Write w = WriteBlock(data, length);
            if (mode == kUsbBulkSendDirect) return !w.ok ? E_FAIL : w.taken ? S_OK : E_OUTOFMEMORY;
            if (!w.ok) return E_FAIL;
            if (w.taken) {
                NotifySendDone(1, context);
                return S_OK;
            }
        }
        // Queued under the same lock, so no later block can slip in ahead of it. The library
        // keeps the caller's pointer until the completion is reported.
        queue_.push_back(entry);
    }
    sendEvent_.Set();
    return E_PENDING;
}

HRESULT CUsbBulkPort::WaitSynchronous(const std::shared_ptr<Entry>& entry) {
    for (;;) {
        completion_.Wait(Interval(kSyncSendWaitMs));
        Guard g(stagingLock_);
        const auto it = std::find(queue_.begin(), queue_.end(), entry);
        if (it == queue_.end()) return E_FAIL;  // discarded with the port
        if (it == queue_.begin() && entry->status != E_PENDING) {
            queue_.pop_front();
            sendEvent_.Set();  // the drain may go on behind it
            return entry->status;
        }
        // The device went away: a block that never reached the driver failed, and its entry
        // goes now rather than waiting for the send thread.
        if (!device_->Present() || closing_) {
            queue_.erase(it);
            return entry->status == E_PENDING ? E_FAIL : entry->status;
        }
    }
}

void CUsbBulkPort::LeaveSender() {
    if (--senders_ == 0) idle_.Set();
}

void CUsbBulkPort::Drain() {
    Guard g(stagingLock_);
    while (!queue_.empty() && queue_.front()->status == E_PENDING) {
        const std::shared_ptr<Entry> e = queue_.front();
        const Write w = WriteBlock(e->data, e->length);
        if (w.ok && !w.taken) return;  // the driver signals when room frees up
        e->status = w.ok ? S_OK : E_FAIL;
        if (e->mode == kUsbBulkSendSynchronous) {
            completion_.Set();
            return;  // its sender takes it off the queue
        }
        NotifySendDone(w.ok ? 1 : 0, e->context);
        queue_.pop_front();
    }
}

void CUsbBulkPort::FailQueued() {
    Guard g(stagingLock_);
    while (!queue_.empty()) {
        const std::shared_ptr<Entry> e = queue_.front();
        queue_.pop_front();
        if (e->mode == kUsbBulkSendAsynchronous) NotifySendDone(0, e->context);
    }
    completion_.Set();
}

void CSendDataThread::Run() {
    Started();
    while (!IsStopping()) {
        if (owner_.sendEvent_.Wait(Interval(kPortWaitMs)) != xhplat::kWaitObject0) continue;
        if (IsStopping()) break;
        owner_.Drain();
        if (owner_.EndAfterStep()) return;
    }
    owner_.FailQueued();
}

HRESULT CSendDataThread::Stop() {
    RequestStop();
    owner_.sendEvent_.Set();
    return CThread::Stop();
}

}  // namespace xh::bulk
