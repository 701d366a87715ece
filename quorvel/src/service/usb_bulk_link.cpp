/*
 * Finds a supported USB bulk device through a COM library, opens a port on it and connects three
 * sinks. The port sink passes received bytes to the receive thread it owns; the device and list
 * sinks report the sample rate and the presence of a device as status. Open starts with Close, so
 * at most one device is held, and port_ and device_ are set and cleared together. The sinks are
 * reference counted and may outlive the link, so they are detached before anything is closed.
 */
#include "quorvel/service/usb_bulk_link.h"

#include <new>

#include "xh/device_table.h"

namespace xh::quorvel {

using namespace client;

namespace {

bool Supported(const UsbBulkDeviceRecord& r) {
    return devices::IsLinkSupported(r.VendorId, r.ProductId);
}

}  // namespace

// --- sinks ------------------------------------------------------------------------------------

UsbBulkPortObserver::UsbBulkPortObserver(DeviceMemorySink* memory, MeterSink* meters,
                                         StatusSink* status, const ServiceTiming& timing)
    : receiver_(new (std::nothrow) MidiReceiveThread(memory, meters, status, timing)) {
    if (receiver_) receiver_->Start();
}

UsbBulkPortObserver::~UsbBulkPortObserver() { delete receiver_; }

void UsbBulkPortObserver::Detach() {
    // Stops the receive thread but keeps the object, since a late Notify may still use it; OnBytes
    // ignores bytes once stopping.
    if (receiver_) receiver_->Stop();
}

HRESULT UsbBulkPortObserver::QueryInterface(REFIID iid, void** object) {
    return detail::SinkQuery(this, iid, kIID_IUsbBulkPortObserver, object);
}
ULONG UsbBulkPortObserver::AddRef() { return ++refs_; }
ULONG UsbBulkPortObserver::Release() { return detail::SinkRelease(this, refs_); }

HRESULT UsbBulkPortObserver::Notify(IUsbBulkPort*, uint32_t code, void* data, void*) {
    if (code == kPortEventSendDone) return S_OK;
    if (code != kPortEventReceived || !data) return E_FAIL;
    const auto* received = static_cast<const UsbBulkPortData*>(data);
    // Without a receiver, for instance after a failed allocation, received data is refused with
    // E_FAIL.
    if (!received->Bytes || !receiver_) return E_FAIL;
    receiver_->OnBytes(received->Bytes, received->Length);
    return S_OK;
}

HRESULT UsbBulkDevObserver::Notify(uint32_t code) {
    return ReportChange(code, [this] {
        uint32_t rate = 0;
        // Nothing is reported while no device is open or its record cannot be read.
        if (link_->GetSampleRate(&rate)) status_->OnStatus(kStatusSampleRate, nullptr, rate);
    });
}

HRESULT UsbBulkObserver::Notify(uint32_t code) {
    return ReportChange(code, [this] {
        status_->OnStatus(kStatusPresence, nullptr, link_->IsDevicePresent() ? 1 : 0);
    });
}

// --- link -------------------------------------------------------------------------------------

UsbBulkLink::UsbBulkLink(StatusSink* status, DeviceMemorySink* memory, MeterSink* meters,
                         const ServiceTiming& timing)
    : portSink_(new UsbBulkPortObserver(memory, meters, status, timing)),
      devSink_(new UsbBulkDevObserver(status, this)),
      listSink_(new UsbBulkObserver(status, this)) {
    // Uninitialised later only when this succeeded, and only on this thread.
    comInitialized_ = xhplat::ComInitialize(false) >= 0;
    comThread_ = std::this_thread::get_id();
    void* first = nullptr;
    const CLSID clsid = xhplat::ToGuid(ids::kClsidUsbBulk);
    if (xhplat::CreateInstance(clsid, nullptr, kIID_IUsbBulk, &first) >= 0 && first) {
        // The first pointer serves just to ask for the wanted interface; bulk_ keeps its own
        // reference, so the first is released either way.
        auto* unknown = static_cast<IUnknown*>(first);
        void* bulk = nullptr;
        if (unknown->QueryInterface(kIID_IUsbBulk, &bulk) >= 0) bulk_ = static_cast<IUsbBulk*>(bulk);
        unknown->Release();
    }
    if (bulk_) bulk_->SetObserver(1, listSink_);
}

UsbBulkLink::~UsbBulkLink() {
    // The library may be inside a sink's call on its own thread and keep the sink alive past
    // this point; nothing may reach the service's relays or this link afterwards.
    listSink_->Detach();
    devSink_->Detach();
    portSink_->Detach();
    Close();
    if (bulk_) {
        bulk_->SetObserver(0, listSink_);
        bulk_->Release();
        bulk_ = nullptr;
    }
    // By now the port, the device and the library object are released; COM must not be shut down
    // on this thread before that.
    if (comInitialized_ && comThread_ == std::this_thread::get_id()) xhplat::ComUninitialize();
    listSink_->Release();
    devSink_->Release();
    portSink_->Release();
}

void UsbBulkLink::Close() {
    // The sink comes off first, then the reference goes; the port is released before the device
    // that opened it.
    if (port_) {
        port_->SetObserver(0, portSink_);
        port_->Release();
        port_ = nullptr;
    }
    if (device_) {
        device_->SetObserver(0, devSink_);
        device_->Release();
        device_ = nullptr;
    }
}

bool UsbBulkLink::Open() {
    Close();
    if (!bulk_) return false;
    UsbBulkDeviceList list{};
    if (bulk_->GetDeviceList(&list) < 0) return false;
    for (uint32_t i = 0; i < list.Count && !port_; ++i) {
        if (!list.Records || !Supported(list.Records[i])) continue;
        IUsbBulkDev* device = nullptr;
        // A device that cannot be opened ends the search; one without a usable port is skipped
        // further down.
        if (bulk_->OpenDevice(i, &device) < 0 || !device) break;
        uint32_t ports = 0;
        if (device->GetPortCount(&ports) >= 0) {
            for (uint32_t p = 0; p < ports && !port_; ++p) {
                IUsbBulkPort* port = nullptr;
                if (device->OpenPort(p, &port) >= 0 && port) port_ = port;
            }
        }
        if (!port_) {
            device->Release();
            continue;
        }
        // Reached only with an open port, so device_ is set exactly when port_ is.
        port_->SetObserver(kPortEventReceived | 2, portSink_);
        device_ = device;
        device_->SetObserver(1, devSink_);
    }
    // The list's records are for the caller to free; the break above ends up here too.
    xhplat::TaskMemFree(list.Records);
    return port_ != nullptr;
}

bool UsbBulkLink::IsDevicePresent() {
    // Asks for a fresh list, so the answer does not depend on an open device.
    if (!bulk_) return false;
    UsbBulkDeviceList list{};
    if (bulk_->GetDeviceList(&list) < 0) return false;
    bool found = false;
    for (uint32_t i = 0; i < list.Count && list.Records && !found; ++i) found = Supported(list.Records[i]);
    xhplat::TaskMemFree(list.Records);
    return found;
}

bool UsbBulkLink::GetSampleRate(uint32_t* rate) {
    if (!device_ || !rate) return false;
    UsbBulkDeviceRecord record{};
    if (device_->GetDeviceInfo(&record) < 0) return false;
    *rate = record.SampleRate;
    return true;
}

UsbBulkLink* CreateUsbBulkLink(StatusSink* status, DeviceMemorySink* memory, MeterSink* meters,
                               const ServiceTiming& timing) {
    return new (std::nothrow) UsbBulkLink(status, memory, meters, timing);
}

void DestroyUsbBulkLink(UsbBulkLink* link) { delete link; }

}  // namespace xh::quorvel
