/*
 * Shares one module-wide library object that tracks USB bulk devices and sends SysEx messages to
 * them. acquireDeviceLib creates or refreshes it and counts shares; the last releaseDeviceLib
 * closes the ports and deletes it. Each entry holds a device, its port and a queue of message
 * copies, and has at most one asynchronous send outstanding. The port observer frees a finished
 * copy and clears the busy flag but starts nothing, so waiting copies move on only through
 * sendSysex or sendNextQueued.
 */
#include "devicelib.h"

#include <cstring>
#include <new>

namespace Kestrafin::Qewt {

using namespace xh::client;

namespace {

constexpr uint32_t kPortIndex = 0;
constexpr uint32_t kPortEventsAll = 7;
constexpr uint32_t kObserverRegister = 1;

ZUsbPlyxDeviceLib* gLibrary = nullptr;
uint64_t gLibraryNumber = 0;  // numbers every library made; 0 is none
// Shares of the library numbered gLibraryNumber; changed under libraryLock.
int32 gShares = 0;

// Length of the message up to and including its first 0xF7 within `size` and the send
// limit; 0 when there is none.
uint32_t messageLength(const uint8_t* message, uint32_t size) {
    if (!message) return 0;
    const uint32_t limit = size < kMaxMessage ? size : kMaxMessage;
    const void* end = std::memchr(message, kSysexEnd, limit);
    // For F0 01 F7 00 the end byte is at offset 2, so the length is 3 and the trailing 00 is
    // dropped.
    return end ? uint32_t(static_cast<const uint8_t*>(end) - message) + 1 : 0;
}

}  // namespace

// --- port observer ---------------------------------------------------------------------------

HRESULT XH_COMCALL IMyQewtUsbBulkPortObserver::Notify(IUsbBulkPort*, uint32_t code, void*, void* context) {
    // The context is the copy itself, which sendCopy passes as both data and context, so this is
    // where a sent message is freed.
    if (code == kPortEventSendDone && context) {
        busy = 0;
        delete[] static_cast<uint8_t*>(context);
    }
    return 0;
}

// --- entry -----------------------------------------------------------------------------------

ZUsbDevInfo::ZUsbDevInfo() : deviceObserver(new (std::nothrow) IMyQewtUsbBulkDevObserver) {}

ZUsbDevInfo::~ZUsbDevInfo() {
    // Deleted without closePorts (terminate): the port and its observer go too, so neither
    // the port's threads nor a queued copy outlive the entry.
    closePort();
    while (!queue.isEmpty()) {
        delete[] queue.at(0);
        queue.removeAt(0);
    }
    if (deviceObserver) deviceObserver->Release();
    if (device) device->Release();
}

bool ZUsbDevInfo::openPort() {
    FGuard guard(lock);
    // An open port counts as success; without a device there is no port, and the result is false.
    if (!device || port) return port != nullptr;
    IUsbBulkPort* opened = nullptr;
    if (device->OpenPort(kPortIndex, &opened) != S_OK || !opened) return false;
    auto* observer = new (std::nothrow) IMyQewtUsbBulkPortObserver;
    if (!observer) {
        opened->Release();
        return false;
    }
    port = opened;
    portObserver = observer;
    port->SetObserver(kPortEventsAll, portObserver);
    return true;
}

void ZUsbDevInfo::closePort() {
    // Queued copies are left alone: they wait for a later openPort or are freed by the destructor.
    // Both pointers end up null, so the destructor can call this again after closePorts.
    FGuard guard(lock);
    if (portObserver) {
        if (port) port->Reserved(0);
        portObserver->Release();
        portObserver = nullptr;
    }
    if (port) {
        port->Release();
        port = nullptr;
    }
}

// Call with lock held and a port open. Takes over the copy in either case: the completion frees it
// after an accepted send, and this method frees it after a refused one.
bool ZUsbDevInfo::sendCopy(uint8_t* copy, uint32_t length) {
    // Busy before the send: a completion may arrive on the library's thread before Send
    // returns, and must find the flag already set so that it can clear it.
    if (portObserver) portObserver->busy = 1;
    const HRESULT hr = port->Send(kUsbBulkSendAsynchronous, length, copy, copy);
    if (hr == E_PENDING || hr == S_OK) return true;  // S_OK: the completion freed the copy
    if (portObserver) portObserver->busy = 0;
    delete[] copy;
    return false;
}

bool ZUsbDevInfo::sendSysex(const uint8_t* message, uint32_t size) {
    FGuard guard(lock);
    if (!port) return false;
    const uint32_t length = messageLength(message, size);
    if (length == 0) return false;
    auto* copy = new (std::nothrow) uint8_t[length];
    if (!copy) return false;
    std::memcpy(copy, message, length);
    // Sending directly is allowed only when nothing waits, which keeps the order. If A has
    // completed, B is queued and C arrives, C goes behind B and the call below sends B.
    if (queue.isEmpty() && !portBusy()) return sendCopy(copy, length);
    // The port has an asynchronous send outstanding, or older messages wait: behind them.
    if (!queue.add(copy)) {
        delete[] copy;
        return false;
    }
    sendNextQueuedHeld();
    // True means sent or accepted into the queue, not delivered.
    return true;
}

void ZUsbDevInfo::sendNextQueued() {
    FGuard guard(lock);
    sendNextQueuedHeld();
}

void ZUsbDevInfo::sendNextQueuedHeld() {
    if (!port || queue.isEmpty() || portBusy()) return;
    uint8_t* next = queue.at(0);
    if (!next) return;
    // Taken out before the send because sendCopy owns the copy from then on; a refused message is
    // not queued again.
    queue.removeAt(0);
    // The queue stores no lengths. A copy ends with its first 0xF7, so the search stops inside the
    // allocation although the size given is the maximum.
    const uint32_t length = messageLength(next, kMaxMessage);
    if (length == 0) {
        delete[] next;
        return;
    }
    sendCopy(next, length);
}

// --- library ---------------------------------------------------------------------------------

ZUsbPlyxDeviceLib::ZUsbPlyxDeviceLib() {
    // The result is kept so that the destructor undoes only a successful initialization.
    comInitialized = SUCCEEDED(xhplat::ComInitialize());
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidUsbBulk), nullptr, kIID_IUsbBulk,
                               reinterpret_cast<void**>(&bulk)) != S_OK)
        bulk = nullptr;
    observer = new (std::nothrow) IMyQewtUsbBulkObserver;
    if (bulk && observer) bulk->SetObserver(kObserverRegister, observer);
    refresh();
}

ZUsbPlyxDeviceLib::~ZUsbPlyxDeviceLib() {
    if (observer) observer->Release();
    if (bulk) bulk->Release();
    while (!entries.isEmpty()) {
        delete entries.at(0);
        entries.removeAt(0);
    }
    // Last, after the bulk interface and the entries' devices and ports have been released.
    if (comInitialized) xhplat::ComUninitialize();
}

void ZUsbPlyxDeviceLib::refresh() {
    if (!bulk) return;
    UsbBulkDeviceList list{};
    // A failed call is treated as an empty list, so the existing entries stay as they are.
    if (bulk->GetDeviceList(&list) != S_OK || !list.Records) list.Count = 0;

    for (int32 e = 0; e < entries.total(); ++e) {
        ZUsbDevInfo* info = entries.at(e);
        if (!info) continue;
        for (uint32_t i = 0; i < list.Count; ++i) {
            // The product id is what ties a record to an entry. With an entry for 5 and a list of
            // 5 and 7, this pass updates 5 and the next one adds 7. Entries missing from the list
            // are kept.
            if (list.Records[i].ProductId == info->productId()) {
                FGuard guard(info->lock);
                info->record = list.Records[i];
                break;
            }
        }
    }

    for (uint32_t i = 0; i < list.Count; ++i) {
        const UsbBulkDeviceRecord& record = list.Records[i];
        bool known = false;
        for (int32 e = 0; e < entries.total() && !known; ++e)
            known = entries.at(e) && entries.at(e)->productId() == record.ProductId;
        if (known) continue;
        auto* info = new (std::nothrow) ZUsbDevInfo;
        if (!info) continue;
        if (!entries.add(info)) {
            delete info;
            continue;
        }
        IUsbBulkDev* device = nullptr;
        // Devices are opened by their position in this list, so i must index the same list the
        // record came from.
        if (bulk->OpenDevice(i, &device) != S_OK || !device) continue;
        info->record = record;
        info->device = device;
        if (info->deviceObserver) device->SetObserver(kObserverRegister, info->deviceObserver);
    }

    // Freed only now, because both passes read the records in place.
    if (list.Records) xhplat::TaskMemFree(list.Records);
}

// The first match in the order of adding; the library keeps ownership of the entry.
ZUsbDevInfo* ZUsbPlyxDeviceLib::findDevice() {
    for (int32 e = 0; e < entries.total(); ++e)
        if (ZUsbDevInfo* info = entries.at(e); info && info->isPlyxDevice()) return info;
    return nullptr;
}

void ZUsbPlyxDeviceLib::closePorts() {
    for (int32 e = 0; e < entries.total(); ++e)
        if (ZUsbDevInfo* info = entries.at(e)) info->closePort();
}

// --- module-wide -----------------------------------------------------------------------------

FLock& libraryLock() {
    static FLock lock("ZUsbPlyx-Library-Lock");
    return lock;
}

// Takes no lock and adds no share, so the pointer is good only while the library is kept alive by
// other means.
ZUsbPlyxDeviceLib* deviceLib() { return gLibrary; }

ZUsbPlyxDeviceLib* acquireDeviceLib(DeviceLibShare& share) {
    FGuard guard(libraryLock());
    if (gLibrary) {
        gLibrary->refresh();
    } else if ((gLibrary = new (std::nothrow) ZUsbPlyxDeviceLib)) {
        ++gLibraryNumber;
        gShares = 0;
    }
    // A share counts once per library: acquiring twice with the same share leaves gShares at 1,
    // and a second share makes it 2.
    if (gLibrary && share.library != gLibraryNumber) {
        share.library = gLibraryNumber;
        ++gShares;
    }
    return gLibrary;
}

void releaseDeviceLib(DeviceLibShare& share) {
    FGuard guard(libraryLock());
    // The number tells a leftover share from a current one. If library 1 was destroyed and library
    // 2 made, a share still holding 1 must not lower the count of 2.
    const bool current = gLibrary && share.library == gLibraryNumber;
    share.library = 0;
    if (!current || --gShares > 0) return;
    gLibrary->closePorts();
    // Takes libraryLock again on the same thread, so the lock has to be re-entrant.
    destroyDeviceLib();
}

void destroyDeviceLib() {
    FGuard guard(libraryLock());
    // Deletes whatever the share count is; shares still out become stale, and releasing them later
    // changes nothing.
    delete gLibrary;
    gLibrary = nullptr;
    gShares = 0;
}

int32 deviceLibShares() {
    FGuard guard(libraryLock());
    return gLibrary ? gShares : 0;
}

}  // namespace Kestrafin::Qewt
