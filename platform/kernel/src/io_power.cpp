// Power IRPs and device power states. One simulated thread runs at a time (machine.h): states change unlocked.
#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

namespace {
constexpr ULONG kPowerIrpTag = poolTag("PoIr");
}  // namespace

namespace {
// Holds what the callback needs until the IRP completes. PoRequestPowerIrp fills it and
// powerIrpDone frees it.
struct PowerRequest {
    DEVICE_OBJECT* device;
    REQUEST_POWER_COMPLETE complete;
    PVOID context;
    UCHAR minor;
    POWER_STATE state;
    DEVICE_OBJECT* top;
};

// Ends the request. It frees the IRP itself and so returns STATUS_MORE_PROCESSING_REQUIRED, which
// keeps the completion code from touching the IRP again.
NTSTATUS powerIrpDone(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* r = static_cast<PowerRequest*>(context);
    // Runs before anything is freed, because the callback gets a pointer into the IRP; that
    // pointer is dead once it returns.
    if (r->complete) r->complete(r->device, r->minor, r->state, r->context, &irp->IoStatus);
    ObDereferenceObject(r->top);
    ExFreePoolWithTag(r, kPowerIrpTag);
    IoFreeIrp(irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}
}  // namespace

NTSTATUS PoRequestPowerIrp(DEVICE_OBJECT* device, UCHAR minor, POWER_STATE state, REQUEST_POWER_COMPLETE complete,
                           PVOID context, IRP** out) {
    KernelEntry e;
    DEVICE_OBJECT* top = IoGetAttachedDeviceReference(device);
    // One location more than the stack needs: a StackSize of 3 gives 4, the extra one for the
    // requester.
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), false);
    auto* r = static_cast<PowerRequest*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(PowerRequest), kPowerIrpTag));
    // Either allocation may have failed alone, so each is undone separately, and the device
    // reference with them.
    if (!irp || !r) {
        if (irp) IoFreeIrp(irp);
        if (r) ExFreePool(r);
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *r = PowerRequest{device, complete, context, minor, state, top};
    // Stays the result if no driver in the stack sets a status.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    // The first location belongs to the requester: it carries the completion.
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_POWER;
    s->MinorFunction = minor;
    s->Parameters.Power.Type = DevicePowerState;
    s->Parameters.Power.State = state;
    // Asks to be called on success, error and cancellation alike, so the cleanup in powerIrpDone
    // is not skipped.
    IoSetCompletionRoutine(irp, powerIrpDone, r, true, true, true);
    // Stored before the call, since the IRP may complete and be freed inside IoCallDriver.
    if (out) *out = irp;
    IoCallDriver(top, irp);
    return STATUS_PENDING;
}

DEVICE_POWER_STATE IoManager::devicePowerState(DEVICE_OBJECT* device) {
    // The cast relies on DEVICE_OBJECT being the first member of DeviceStorage.
    return static_cast<DEVICE_POWER_STATE>(reinterpret_cast<iodetail::DeviceStorage*>(device)->powerState);
}

POWER_STATE PoSetPowerState(DEVICE_OBJECT* device, POWER_STATE_TYPE type, POWER_STATE state) {
    auto* storage = reinterpret_cast<iodetail::DeviceStorage*>(device);
    POWER_STATE old{};
    // Other types change nothing and get a zeroed state back.
    if (type == DevicePowerState) {
        old.DeviceState = static_cast<DEVICE_POWER_STATE>(storage->powerState);
        storage->powerState = state.DeviceState;
    }
    return old;
}

}  // namespace xh::km
