// Devices, drivers, requests to device stacks. One simulated thread runs at a time (machine.h): no lock here.
#include "xhkernel/io.h"

#include <algorithm>
#include <cstring>

#include "xhkernel/registry.h"
#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

namespace {
// Creates and links device objects, keeps the list of loaded drivers, and sends requests into
// device stacks and waits for their outcome. Devices hang on two chains: NextDevice joins those of
// one driver, while AttachedDevice and AttachedTo join those of one stack. Plug and play and power
// requests go through sendToStack, which finds the top device, builds an IRP and passes it to
// callAndWait. Waiting rests on IoSignalEventCompletion, which sets an event and stops completion,
// so the sender still owns the IRP when it wakes.
NTSTATUS invalidDeviceRequest(DEVICE_OBJECT*, IRP* irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, 0);
    return STATUS_INVALID_DEVICE_REQUEST;
}

// Rounds up to a multiple of 16: 40 becomes 55 and then 48 once the low four bits are cleared,
// while 48 stays 48.
size_t align16(size_t v) { return (v + 15) & ~size_t(15); }
}  // namespace

// --- devices -------------------------------------------------------------------------------

NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING*, ULONG type, ULONG characteristics,
                        bool, DEVICE_OBJECT** device) {
    KernelEntry e;
    auto& ob = Machine::current().objects();
    const size_t head = align16(sizeof(iodetail::DeviceStorage));
    // The extension shares the device's allocation, starting at head, so it lives exactly as long
    // as the device and must not be freed on its own.
    auto* storage = static_cast<iodetail::DeviceStorage*>(ob.create(IoDeviceObjectType, head + extensionSize, nullptr));
    if (!storage) return STATUS_INSUFFICIENT_RESOURCES;
    DEVICE_OBJECT* d = &storage->device;
    d->Type = 3;
    d->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extensionSize);
    d->DriverObject = driver;
    d->DeviceExtension = extensionSize ? reinterpret_cast<char*>(storage) + head : nullptr;
    d->DeviceType = type;
    d->Characteristics = characteristics;
    // A device alone needs one stack location; attaching it above another raises this.
    d->StackSize = 1;
    d->Flags = DO_DEVICE_INITIALIZING;
    storage->powerState = PowerDeviceD0;
    d->NextDevice = driver->DeviceObject;
    driver->DeviceObject = d;
    *device = d;
    return STATUS_SUCCESS;
}

// Takes the device off its driver's list before dropping the reference, because the list runs
// through the device's own NextDevice. The memory stays while someone else still holds a
// reference.
void IoDeleteDevice(DEVICE_OBJECT* device) {
    KernelEntry e;
    DRIVER_OBJECT* drv = device->DriverObject;
    for (DEVICE_OBJECT** p = &drv->DeviceObject; *p; p = &(*p)->NextDevice) {
        if (*p == device) {
            *p = device->NextDevice;
            break;
        }
    }
    if (device->AttachedDevice)
        Machine::current().report(DiagnosticKind::ObjectMisuse, "device deleted while a device is attached above it");
    Machine::current().objects().dereference(device);
}

DEVICE_OBJECT* IoGetAttachedDevice(DEVICE_OBJECT* device) {
    while (device->AttachedDevice) device = device->AttachedDevice;
    return device;
}

// The reference keeps the top device alive while a request is sent to it; the caller must drop it.
DEVICE_OBJECT* IoGetAttachedDeviceReference(DEVICE_OBJECT* device) {
    DEVICE_OBJECT* top = IoGetAttachedDevice(device);
    ObReferenceObject(top);
    return top;
}

// Attaches above the current top of the target's stack, not directly above the target, and returns
// that old top, which is where source must send requests on. Over a top with StackSize 2, source
// gets 3.
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
    KernelEntry e;
    DEVICE_OBJECT* top = IoGetAttachedDevice(target);
    top->AttachedDevice = source;
    source->AttachedTo = top;
    source->StackSize = static_cast<CHAR>(top->StackSize + 1);
    return top;
}

// Takes the lower device, the one the attach returned, and cuts the link in both directions.
// StackSize values are left as they were.
void IoDetachDevice(DEVICE_OBJECT* target) {
    KernelEntry e;
    if (DEVICE_OBJECT* above = target->AttachedDevice) above->AttachedTo = nullptr;
    target->AttachedDevice = nullptr;
}

// --- the manager -----------------------------------------------------------------------------

IoManager::IoManager(Machine& machine) : machine_(machine) {}

NTSTATUS IoManager::loadDriver(const std::u16string& name, DRIVER_INITIALIZE entry, DRIVER_OBJECT** out) {
    KernelEntry e;
    auto* d = new DRIVER_OBJECT{};
    d->DriverExtension = new DRIVER_EXTENSION{d, nullptr};
    const std::u16string full = u"\\Driver\\" + name;
    auto* nameBuf = new char16_t[full.size() + 1];
    std::memcpy(nameBuf, full.c_str(), (full.size() + 1) * 2);
    d->DriverName = UNICODE_STRING{static_cast<USHORT>(full.size() * 2), static_cast<USHORT>(full.size() * 2 + 2),
                                   nameBuf};
    // Filled in before the entry routine runs, so a major function the driver leaves alone still
    // completes its requests.
    for (auto& f : d->MajorFunction) f = invalidDeviceRequest;
    std::u16string reg = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name;
    machine_.registry().createKey(reg);
    UNICODE_STRING regPath{static_cast<USHORT>(reg.size() * 2), static_cast<USHORT>(reg.size() * 2), reg.data()};
    NTSTATUS st = entry ? entry(d, &regPath) : STATUS_SUCCESS;
    if (!NT_SUCCESS(st)) {
        delete[] nameBuf;
        delete d->DriverExtension;
        delete d;
        return st;
    }
    drivers_.push_back(d);
    if (out) *out = d;
    return st;
}

void IoManager::unloadDriver(DRIVER_OBJECT* d) {
    KernelEntry e;
    auto it = std::find(drivers_.begin(), drivers_.end(), d);
    if (it == drivers_.end()) return;
    // Leaves the list before the driver's own unload routine runs; unloadAll also relies on this
    // removal for its loop to end.
    drivers_.erase(it);
    if (d->DriverUnload) d->DriverUnload(d);
    if (d->DeviceObject) machine_.report(DiagnosticKind::ObjectMisuse, "driver unloaded with devices left");
    delete[] d->DriverName.Buffer;
    delete d->DriverExtension;
    delete d;
}

void IoManager::unloadAll() {
    while (!drivers_.empty()) unloadDriver(drivers_.back());
}

// STATUS_MORE_PROCESSING_REQUIRED stops completion here, so the IRP goes back to the waiting
// sender instead of on to finishIrp.
NTSTATUS IoSignalEventCompletion(DEVICE_OBJECT*, IRP*, PVOID event) {
    KeSetEvent(static_cast<KEVENT*>(event), 0, false);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The IRP is the caller's again on return, and the caller must still complete it. The event lives
// on this stack frame, so a pending request has to be waited for before leaving.
bool IoForwardIrpSynchronously(DEVICE_OBJECT* lower, IRP* irp) {
    KernelEntry e;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, IoSignalEventCompletion, &done, true, true, true);
    if (IoCallDriver(lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
    return true;
}

NTSTATUS IoManager::callAndWait(DEVICE_OBJECT* device, IRP* irp) {
    KernelEntry e;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    IoSetCompletionRoutine(irp, IoSignalEventCompletion, &done, true, true, true);
    IoCallDriver(device, irp);
    KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);  // set by the routine either way
    return irp->IoStatus.Status;
}

NTSTATUS IoManager::sendToStack(DEVICE_OBJECT* pdo, UCHAR major, UCHAR minor, const IO_STACK_LOCATION& params) {
    KernelEntry e;
    DEVICE_OBJECT* top = IoGetAttachedDeviceReference(pdo);
    // One location for the sender plus one for each device. With a StackSize of 2 there are 3: the
    // sender takes location 3, the top device 2 and the bottom device 1.
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), false);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The answer the sender sees if no driver in the stack sets a status.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoSetNextIrpStackLocation(irp);  // the sender's own location
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = major;
    s->MinorFunction = minor;
    s->Parameters = params.Parameters;
    NTSTATUS st = callAndWait(top, irp);
    IoFreeIrp(irp);
    ObDereferenceObject(top);
    return st;
}

NTSTATUS IoManager::sendPnp(DEVICE_OBJECT* pdo, UCHAR minor, CM_RESOURCE_LIST* resources) {
    IO_STACK_LOCATION params{};
    if (minor == IRP_MN_START_DEVICE) {
        params.Parameters.StartDevice.AllocatedResources = resources;
        params.Parameters.StartDevice.AllocatedResourcesTranslated = resources;
    }
    return sendToStack(pdo, IRP_MJ_PNP, minor, params);
}

NTSTATUS IoManager::sendPower(DEVICE_OBJECT* pdo, UCHAR minor, POWER_STATE_TYPE type, POWER_STATE state) {
    IO_STACK_LOCATION params{};
    params.Parameters.Power.Type = type;
    params.Parameters.Power.State = state;
    return sendToStack(pdo, IRP_MJ_POWER, minor, params);
}

}  // namespace xh::km
