// File objects. Requests run one simulated thread at a time (machine.h); the open-file records keep their own lock.
#include <cstring>

#include "caller_memory.h"
#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

using iodetail::io;

namespace {
// Opens, controls and closes file objects, and tracks how many are open on each physical device so
// that removal can wait for the last one. createFile sends the create request and records the
// file; closeFile sends the cleanup request and drops the handle's reference; fileClosing, the
// close routine, sends the close request and lowers the count. When a count reaches zero, the
// callback left by whenFilesClosed runs. filesLock_ guards these records and the notice listener,
// and is released before requests are sent or callbacks run.
void destroyFile(void* body) {
    auto* f = static_cast<FILE_OBJECT*>(body);
    delete[] f->FileName.Buffer;
    if (f->RelatedFileObject) ObDereferenceObject(f->RelatedFileObject);
    if (f->DeviceObject) ObDereferenceObject(f->DeviceObject);
}

// Sends a create, cleanup or close request and waits. callAndWait stops completion before
// finishIrp, so systemBuffer stays the caller's and the IRP is freed here.
NTSTATUS sendOnFile(FILE_OBJECT* file, UCHAR major, PVOID systemBuffer, KPROCESSOR_MODE mode, bool caller32) {
    DEVICE_OBJECT* top = file->DeviceObject;
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), false);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    irp->RequestorMode = mode;
    irp->From32BitProcess = caller32;
    irp->AssociatedIrp.SystemBuffer = systemBuffer;
    irp->Tail.Overlay.OriginalFileObject = file;
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = major;
    s->FileObject = file;
    NTSTATUS st = io().callAndWait(top, irp);
    IoFreeIrp(irp);
    return st;
}
}  // namespace

NTSTATUS IoManager::createFile(DEVICE_OBJECT* device, std::u16string_view name, FILE_OBJECT* related, PVOID payload,
                               KPROCESSOR_MODE mode, bool caller32, FILE_OBJECT** out) {
    KernelEntry e;
    DEVICE_OBJECT* pdo = device;
    while (pdo->AttachedTo) pdo = pdo->AttachedTo;
    if (auto* info = static_cast<PhysicalDeviceInfo*>(pdo->BusContext); info && info->removalBegun)
        return STATUS_NO_SUCH_DEVICE;
    auto& ob = machine_.objects();
    auto* f = static_cast<FILE_OBJECT*>(ob.create(IoFileObjectType, sizeof(FILE_OBJECT), destroyFile));
    if (!f) return STATUS_INSUFFICIENT_RESOURCES;
    f->Type = 5;
    f->Size = sizeof(FILE_OBJECT);
    // Held until destroyFile, so later requests on this file go to the device that was on top at
    // open time, even if another is attached above it afterwards.
    f->DeviceObject = IoGetAttachedDeviceReference(device);
    auto* buf = new char16_t[name.size() + 1];
    std::memcpy(buf, name.data(), name.size() * 2);
    buf[name.size()] = 0;
    f->FileName = UNICODE_STRING{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2 + 2), buf};
    if (related) {
        ObReferenceObject(related);
        f->RelatedFileObject = related;
    }
    NTSTATUS st = sendOnFile(f, IRP_MJ_CREATE, payload, mode, caller32);
    if (!NT_SUCCESS(st)) {
        // No close routine is set yet, so a refused create gets no close request; dropping the
        // reference leaves destroyFile to release the name, the related file and the device.
        ob.dereference(f);
        return st;
    }
    {
        std::lock_guard<std::mutex> g(filesLock_);
        files_[f] = FileInfo{pdo, mode, caller32};
        ++openFiles_[pdo];
    }
    // Set only after a successful create and once the record exists, since fileClosing returns
    // early for a file it can't find in files_.
    ob.setCloseRoutine(f, fileClosing);
    *out = f;
    return st;
}

void IoManager::fileClosing(void* body) {
    auto* f = static_cast<FILE_OBJECT*>(body);
    IoManager& self = io();
    FileInfo info{};
    {
        std::lock_guard<std::mutex> g(self.filesLock_);
        auto it = self.files_.find(f);
        if (it == self.files_.end()) return;
        info = it->second;
        // The record goes first, but the device's count falls only after the close request has
        // finished, so the callback can't run while the driver is still handling that close.
        self.files_.erase(it);
    }
    sendOnFile(f, IRP_MJ_CLOSE, nullptr, info.mode, info.caller32);
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> g(self.filesLock_);
        auto n = self.openFiles_.find(info.physicalDevice);
        if (n != self.openFiles_.end() && --n->second == 0) {
            self.openFiles_.erase(n);
            auto w = self.whenClosed_.find(info.physicalDevice);
            if (w != self.whenClosed_.end()) {
                // Moved out under the lock and called after it is released, so the callback may
                // call back into these methods without deadlocking on filesLock_.
                done = std::move(w->second);
                self.whenClosed_.erase(w);
            }
        }
    }
    if (done) done();
}

void IoManager::closeFile(FILE_OBJECT* file, KPROCESSOR_MODE mode, bool caller32) {
    KernelEntry e;
    sendOnFile(file, IRP_MJ_CLEANUP, nullptr, mode, caller32);
    // With a request in flight, the close request therefore waits until that request drops its own
    // reference.
    machine_.objects().dereference(file);  // the handle's reference; requests in flight keep theirs
}

size_t IoManager::openFiles(DEVICE_OBJECT* pdo) const {
    std::lock_guard<std::mutex> g(filesLock_);
    auto it = openFiles_.find(pdo);
    return it == openFiles_.end() ? 0 : it->second;
}

// Runs done at once if no file is open, otherwise when the last one closes. A device has one
// callback slot, so a second call while files are open replaces the first callback.
void IoManager::whenFilesClosed(DEVICE_OBJECT* pdo, std::function<void()> done) {
    {
        std::lock_guard<std::mutex> g(filesLock_);
        // An entry is erased when its count reaches zero, so its presence means at least one open
        // file.
        if (openFiles_.count(pdo)) {
            whenClosed_[pdo] = std::move(done);
            return;
        }
        whenClosed_.erase(pdo);
    }
    if (done) done();
}

void IoManager::setDeviceNoticeListener(DeviceNoticeListener listener) {
    std::lock_guard<std::mutex> g(filesLock_);
    noticeListener_ = std::move(listener);
}

void IoManager::notifyDevice(DEVICE_OBJECT* pdo, DeviceNotice notice) {
    DeviceNoticeListener listener;
    {
        std::lock_guard<std::mutex> g(filesLock_);
        // Copied so that the listener runs without the lock and may itself replace the listener.
        listener = noticeListener_;
    }
    if (listener) listener(pdo, notice);
}

// Sends a control request and waits for it. The event and status block are on this stack frame, so
// the wait can't be cut short while the IRP still points at them. The buffer checks are skipped
// for METHOD_NEITHER, whose raw pointers go to the driver as they are.
NTSTATUS IoManager::deviceControl(FILE_OBJECT* file, ULONG code, const void* input, ULONG inputLength, void* output,
                                  ULONG outputLength, KPROCESSOR_MODE mode, bool caller32, ULONG_PTR* returned) {
    KernelEntry e;
    if (returned) *returned = 0;
    const ULONG method = methodOf(code);
    const bool user = mode == UserMode;
    KEVENT ev;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&ev, NotificationEvent, false);
    DEVICE_OBJECT* top = file->DeviceObject;
    // A user-mode caller's input is copied below under a check, never read here directly.
    const bool copyInput = user && method != METHOD_NEITHER && input && inputLength;
    IRP* irp = IoBuildDeviceIoControlRequest(code, top, copyInput ? nullptr : const_cast<void*>(input), inputLength,
                                             output, outputLength, false, &ev, &iosb);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    if (user && method != METHOD_NEITHER) {
        const bool inputOk =
            !copyInput || detail::copyFromCaller(irp->AssociatedIrp.SystemBuffer, input, inputLength);
        // The driver reads an IN_DIRECT output buffer and writes the others.
        const bool outputOk = !output || (method == METHOD_IN_DIRECT ? detail::callerRangeReadable(output, outputLength)
                                                                     : detail::callerRangeWritable(output, outputLength));
        if (!inputOk || !outputOk) {
            irp->IoStatus.Status = STATUS_ACCESS_VIOLATION;
            irp->Flags &= ~IRP_INPUT_OPERATION;
            if (irp->MdlAddress) irp->MdlAddress->MdlFlags &= static_cast<USHORT>(~MDL_PAGES_LOCKED);
            // The request never reached a driver, so nobody waits for it. Clearing these lets
            // finishIrp release the IRP without writing to the status block or setting the event.
            irp->UserEvent = nullptr;
            irp->UserIosb = nullptr;
            iodetail::finishIrp(irp);  // frees the buffer, the MDL and the IRP
            return STATUS_ACCESS_VIOLATION;
        }
    }
    // Set only after the refusal path above, which needs the kernel-mode route through finishIrp.
    // From here on, a user-mode request has its buffered output copied back with a check.
    irp->RequestorMode = mode;
    irp->From32BitProcess = caller32;
    irp->Tail.Overlay.OriginalFileObject = file;
    IoGetNextIrpStackLocation(irp)->FileObject = file;
    ObReferenceObject(file);  // the request's own; the file is not closed while it is in flight
    // Any other return means the request has already completed and iosb is filled in.
    if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&ev, Executive, KernelMode, false, nullptr);
    ObDereferenceObject(file);
    if (returned) *returned = iosb.Information;
    return iosb.Status;
}

}  // namespace xh::km
