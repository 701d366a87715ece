#include "xhkernel/io.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "xhkernel/registry.h"
#include "caller_memory.h"
#include "scheduler.h"

namespace xh::km {

namespace {
constexpr ULONG kIrpTag = poolTag("Irp ");
constexpr ULONG kBufferTag = poolTag("IoBf");
constexpr ULONG kMdlTag = poolTag("Mdl ");
constexpr ULONG kWorkItemTag = poolTag("IoWk");
constexpr ULONG kPowerIrpTag = poolTag("PoIr");

IoManager& io() { return Machine::current().io(); }

NTSTATUS invalidDeviceRequest(DEVICE_OBJECT*, IRP* irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, 0);
    return STATUS_INVALID_DEVICE_REQUEST;
}

struct DeviceStorage {
    DEVICE_OBJECT device;
    ULONG powerState;
};

size_t align16(size_t v) { return (v + 15) & ~size_t(15); }
}  // namespace

// --- devices -------------------------------------------------------------------------------

NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING*, ULONG type, ULONG characteristics,
                        bool, DEVICE_OBJECT** device) {
    KernelEntry e;
    auto& ob = Machine::current().objects();
    const size_t head = align16(sizeof(DeviceStorage));
    auto* storage = static_cast<DeviceStorage*>(ob.create(IoDeviceObjectType, head + extensionSize, nullptr));
    if (!storage) return STATUS_INSUFFICIENT_RESOURCES;
    DEVICE_OBJECT* d = &storage->device;
    d->Type = 3;
    d->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extensionSize);
    d->DriverObject = driver;
    d->DeviceExtension = extensionSize ? reinterpret_cast<char*>(storage) + head : nullptr;
    d->DeviceType = type;
    d->Characteristics = characteristics;
    d->StackSize = 1;
    d->Flags = DO_DEVICE_INITIALIZING;
    storage->powerState = PowerDeviceD0;
    d->NextDevice = driver->DeviceObject;
    driver->DeviceObject = d;
    *device = d;
    return STATUS_SUCCESS;
}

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

DEVICE_OBJECT* IoGetAttachedDeviceReference(DEVICE_OBJECT* device) {
    DEVICE_OBJECT* top = IoGetAttachedDevice(device);
    ObReferenceObject(top);
    return top;
}

DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
    KernelEntry e;
    DEVICE_OBJECT* top = IoGetAttachedDevice(target);
    top->AttachedDevice = source;
    source->AttachedTo = top;
    source->StackSize = static_cast<CHAR>(top->StackSize + 1);
    return top;
}

void IoDetachDevice(DEVICE_OBJECT* target) {
    KernelEntry e;
    if (DEVICE_OBJECT* above = target->AttachedDevice) above->AttachedTo = nullptr;
    target->AttachedDevice = nullptr;
}

// --- IRPs ----------------------------------------------------------------------------------

USHORT IoSizeOfIrp(CHAR stackSize) {
    return static_cast<USHORT>(sizeof(IRP) + static_cast<size_t>(stackSize) * sizeof(IO_STACK_LOCATION));
}

void IoInitializeIrp(IRP* irp, USHORT packetSize, CHAR stackSize) {
    std::memset(irp, 0, packetSize);
    irp->Type = 6;
    irp->Size = packetSize;
    irp->StackCount = stackSize;
    irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<IO_STACK_LOCATION*>(reinterpret_cast<char*>(irp) + sizeof(IRP)) + stackSize;
    irp->PriorityHint = IoPriorityNormal;
}

IRP* IoAllocateIrp(CHAR stackSize, bool) {
    if (stackSize < 1) stackSize = 1;
    const USHORT size = IoSizeOfIrp(stackSize);
    auto* irp = static_cast<IRP*>(ExAllocatePoolWithTag(NonPagedPoolNx, size, kIrpTag));
    if (!irp) return nullptr;
    IoInitializeIrp(irp, size, stackSize);
    return irp;
}

void IoFreeIrp(IRP* irp) { ExFreePoolWithTag(irp, kIrpTag); }

NTSTATUS IoSetIoPriorityHint(IRP* irp, IO_PRIORITY_HINT hint) {
    if (!irp || hint < IoPriorityVeryLow || hint >= MaxIoPriorityTypes) return STATUS_INVALID_PARAMETER;
    irp->PriorityHint = static_cast<UCHAR>(hint);
    return STATUS_SUCCESS;
}

IO_PRIORITY_HINT IoGetIoPriorityHint(IRP* irp) { return static_cast<IO_PRIORITY_HINT>(irp->PriorityHint); }

void IoReuseIrp(IRP* irp, NTSTATUS status) {
    const CHAR stack = irp->StackCount;
    const USHORT size = irp->Size;
    IoInitializeIrp(irp, size, stack);
    irp->IoStatus.Status = status;
}

void IoSkipCurrentIrpStackLocation(IRP* irp) {
    ++irp->CurrentLocation;
    ++irp->Tail.Overlay.CurrentStackLocation;
}

void IoSetNextIrpStackLocation(IRP* irp) {
    --irp->CurrentLocation;
    --irp->Tail.Overlay.CurrentStackLocation;
}

void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
    IO_STACK_LOCATION* cur = IoGetCurrentIrpStackLocation(irp);
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    std::memcpy(next, cur, offsetof(IO_STACK_LOCATION, CompletionRoutine));
    next->Control = 0;
}

void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE routine, PVOID context, bool onSuccess, bool onError,
                            bool onCancel) {
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = 0;
    if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
    if (onError) next->Control |= SL_INVOKE_ON_ERROR;
    if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

IRP* IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT* device, PVOID input, ULONG inputLength, PVOID output,
                                   ULONG outputLength, bool internal, KEVENT* event, IO_STATUS_BLOCK* iosb) {
    KernelEntry e;
    IRP* irp = IoAllocateIrp(device->StackSize, false);
    if (!irp) return nullptr;
    irp->Threaded = 1;
    irp->UserEvent = event;
    irp->UserIosb = iosb;
    irp->RequestorMode = KernelMode;
    irp->OriginalOutputLength = outputLength;
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = code;
    s->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    s->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    switch (methodOf(code)) {
    case METHOD_BUFFERED: {
        const ULONG len = std::max(inputLength, outputLength);
        if (len) {
            void* buf = ExAllocatePoolZero(NonPagedPoolNx, len, kBufferTag);
            if (!buf) {
                IoFreeIrp(irp);
                return nullptr;
            }
            if (input && inputLength) std::memcpy(buf, input, inputLength);
            irp->AssociatedIrp.SystemBuffer = buf;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
            if (output && outputLength) irp->Flags |= IRP_INPUT_OPERATION;
        }
        irp->UserBuffer = output;
        break;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
        if (input && inputLength) {
            void* buf = ExAllocatePoolWithTag(NonPagedPoolNx, inputLength, kBufferTag);
            if (!buf) {
                IoFreeIrp(irp);
                return nullptr;
            }
            std::memcpy(buf, input, inputLength);
            irp->AssociatedIrp.SystemBuffer = buf;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
        }
        if (output && outputLength) {
            MDL* mdl = IoAllocateMdl(output, outputLength, false, false, irp);
            if (!mdl) {
                if (irp->AssociatedIrp.SystemBuffer) ExFreePool(irp->AssociatedIrp.SystemBuffer);
                IoFreeIrp(irp);
                return nullptr;
            }
            MmBuildMdlForNonPagedPool(mdl);
            mdl->MdlFlags |= MDL_PAGES_LOCKED;
        }
        break;
    default:
        s->Parameters.DeviceIoControl.Type3InputBuffer = input;
        irp->UserBuffer = output;
        break;
    }
    return irp;
}

namespace {
void finishIrp(IRP* irp);
// Completion for a user-mode requestor: the buffered output goes back through a checked copy.
void finishUserIrp(IRP* irp) {
    const NTSTATUS st = irp->IoStatus.Status;
    if (!NT_ERROR(st) && (irp->Flags & IRP_INPUT_OPERATION) && irp->UserBuffer && irp->AssociatedIrp.SystemBuffer) {
        const size_t n = std::min<size_t>(irp->IoStatus.Information, irp->OriginalOutputLength);
        if (!detail::copyToCaller(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n)) {
            irp->IoStatus.Status = STATUS_ACCESS_VIOLATION;
            irp->IoStatus.Information = 0;
        }
    }
    irp->Flags &= ~IRP_INPUT_OPERATION;
    irp->RequestorMode = KernelMode;
    finishIrp(irp);
}
}  // namespace

NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) {
    KernelEntry e;
    if (irp->CurrentLocation <= 1) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP sent down with no stack location left");
        return STATUS_INVALID_PARAMETER;
    }
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    s->DeviceObject = device;
    return device->DriverObject->MajorFunction[s->MajorFunction](device, irp);
}

namespace {
// The originator's part of completion.
void finishIrp(IRP* irp) {
    if (irp->RequestorMode == UserMode) return finishUserIrp(irp);
    irp->Completed = 1;
    if (!irp->Threaded) {
        Machine::current().report(DiagnosticKind::IrpMisuse,
                                  "allocated IRP completed past its originator (no completion routine stopped it)");
        return;
    }
    const NTSTATUS st = irp->IoStatus.Status;
    if (!NT_ERROR(st) && (irp->Flags & IRP_INPUT_OPERATION) && irp->UserBuffer && irp->AssociatedIrp.SystemBuffer) {
        const size_t n = std::min<size_t>(irp->IoStatus.Information, irp->OriginalOutputLength);
        std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n);
    }
    if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
    if ((irp->Flags & IRP_DEALLOCATE_BUFFER) && irp->AssociatedIrp.SystemBuffer)
        ExFreePool(irp->AssociatedIrp.SystemBuffer);
    if (irp->MdlAddress) IoFreeMdl(irp->MdlAddress);
    KEVENT* ev = irp->UserEvent;
    IoFreeIrp(irp);
    if (ev) KeSetEvent(ev, 0, false);
}
}  // namespace

void IoCompleteRequest(IRP* irp, KPRIORITY) {
    KernelEntry e;
    if (irp->Completed) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP completed twice");
        return;
    }
    if (irp->IoStatus.Status == STATUS_PENDING) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP completed with STATUS_PENDING");
    }
    if (irp->CancelRoutine) irp->CancelRoutine = nullptr;
    while (irp->CurrentLocation <= irp->StackCount) {
        IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
        irp->PendingReturned = (s->Control & SL_PENDING_RETURNED) != 0;
        IO_COMPLETION_ROUTINE routine = s->CompletionRoutine;
        PVOID context = s->Context;
        const UCHAR control = s->Control;
        s->CompletionRoutine = nullptr;
        s->Control = 0;
        IoSkipCurrentIrpStackLocation(irp);
        const NTSTATUS st = irp->IoStatus.Status;
        const bool invoke = routine && ((NT_SUCCESS(st) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                        (!NT_SUCCESS(st) && (control & SL_INVOKE_ON_ERROR)) ||
                                        (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
        const bool atOriginator = irp->CurrentLocation > irp->StackCount;
        if (invoke) {
            DEVICE_OBJECT* dev = atOriginator ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
            if (routine(dev, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
        } else if (irp->PendingReturned && !atOriginator) {
            IoMarkIrpPending(irp);
        }
    }
    finishIrp(irp);
}

void IoAcquireCancelSpinLock(KIRQL* irql) { KeAcquireSpinLock(&io().cancelLock(), irql); }
void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&io().cancelLock(), irql); }

DRIVER_CANCEL IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL routine) {
    return reinterpret_cast<DRIVER_CANCEL>(InterlockedExchangePointer(
        reinterpret_cast<PVOID volatile*>(&irp->CancelRoutine), reinterpret_cast<PVOID>(routine)));
}

bool IoCancelIrp(IRP* irp) {
    KernelEntry e;
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    irp->Cancel = 1;
    DRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    if (routine) {
        irp->CancelIrql = irql;
        DEVICE_OBJECT* dev =
            irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
        routine(dev, irp);  // releases the cancel spin lock
        return true;
    }
    IoReleaseCancelSpinLock(irql);
    return false;
}

// --- power -----------------------------------------------------------------------------------

namespace {
struct PowerRequest {
    DEVICE_OBJECT* device;
    REQUEST_POWER_COMPLETE complete;
    PVOID context;
    UCHAR minor;
    POWER_STATE state;
    DEVICE_OBJECT* top;
};

NTSTATUS powerIrpDone(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* r = static_cast<PowerRequest*>(context);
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
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), false);
    auto* r = static_cast<PowerRequest*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(PowerRequest), kPowerIrpTag));
    if (!irp || !r) {
        if (irp) IoFreeIrp(irp);
        if (r) ExFreePool(r);
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *r = PowerRequest{device, complete, context, minor, state, top};
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    // The first location belongs to the requester: it carries the completion.
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_POWER;
    s->MinorFunction = minor;
    s->Parameters.Power.Type = DevicePowerState;
    s->Parameters.Power.State = state;
    IoSetCompletionRoutine(irp, powerIrpDone, r, true, true, true);
    if (out) *out = irp;
    IoCallDriver(top, irp);
    return STATUS_PENDING;
}

DEVICE_POWER_STATE IoManager::devicePowerState(DEVICE_OBJECT* device) {
    return static_cast<DEVICE_POWER_STATE>(reinterpret_cast<DeviceStorage*>(device)->powerState);
}

POWER_STATE PoSetPowerState(DEVICE_OBJECT* device, POWER_STATE_TYPE type, POWER_STATE state) {
    auto* storage = reinterpret_cast<DeviceStorage*>(device);
    POWER_STATE old{};
    if (type == DevicePowerState) {
        old.DeviceState = static_cast<DEVICE_POWER_STATE>(storage->powerState);
        storage->powerState = state.DeviceState;
    }
    return old;
}

// --- MDLs and caller memory ------------------------------------------------------------------

MDL* IoAllocateMdl(PVOID va, ULONG length, bool secondary, bool, IRP* irp) {
    auto* mdl = static_cast<MDL*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(MDL), kMdlTag));
    if (!mdl) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(va);
    mdl->StartVa = reinterpret_cast<PVOID>(addr & ~uintptr_t(0xFFF));
    mdl->ByteOffset = static_cast<ULONG>(addr & 0xFFF);
    mdl->ByteCount = length;
    mdl->Size = sizeof(MDL);
    if (irp) {
        if (!secondary) {
            irp->MdlAddress = mdl;
        } else {
            MDL* m = irp->MdlAddress;
            while (m && m->Next) m = m->Next;
            if (m) m->Next = mdl; else irp->MdlAddress = mdl;
        }
    }
    return mdl;
}

void IoFreeMdl(MDL* mdl) {
    if (mdl->MdlFlags & MDL_PAGES_LOCKED && !(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL))
        Machine::current().report(DiagnosticKind::IrpMisuse, "MDL freed with its pages still locked");
    ExFreePoolWithTag(mdl, kMdlTag);
}

void MmBuildMdlForNonPagedPool(MDL* mdl) {
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA;
}

void MmProbeAndLockPages(MDL* mdl, KPROCESSOR_MODE, LOCK_OPERATION operation) {
    void* va = MmGetMdlVirtualAddress(mdl);
    const bool usable = operation == IoReadAccess ? detail::callerRangeReadable(va, mdl->ByteCount)
                                                  : detail::callerRangeWritable(va, mdl->ByteCount);
    if ((mdl->ByteCount && !va) || io().isBadRange(va, mdl->ByteCount) || !usable)
        throw KernelException{STATUS_ACCESS_VIOLATION};
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
}

void MmUnlockPages(MDL* mdl) {
    if (!(mdl->MdlFlags & MDL_PAGES_LOCKED))
        Machine::current().report(DiagnosticKind::IrpMisuse, "MmUnlockPages on an MDL that is not locked");
    mdl->MdlFlags &= static_cast<USHORT>(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA));
}

PVOID MmMapLockedPagesSpecifyCache(MDL* mdl, KPROCESSOR_MODE, MEMORY_CACHING_TYPE, PVOID, ULONG, ULONG) {
    if (!(mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL))) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "mapping an MDL whose pages are not locked");
        return nullptr;
    }
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return mdl->MappedSystemVa;
}

void MmUnmapLockedPages(PVOID, MDL* mdl) { mdl->MdlFlags &= static_cast<USHORT>(~MDL_MAPPED_TO_SYSTEM_VA); }

PVOID MmGetSystemAddressForMdlSafe(MDL* mdl, ULONG priority) {
    if (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) return mdl->MappedSystemVa;
    return MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, 0, priority);
}

namespace {
void probe(const void* address, SIZE_T length, ULONG alignment, bool usable) {
    if (!address || io().isBadRange(address, length) || !usable) throw KernelException{STATUS_ACCESS_VIOLATION};
    if (alignment > 1 && reinterpret_cast<uintptr_t>(address) % alignment)
        throw KernelException{STATUS_ACCESS_VIOLATION};
}
}  // namespace

void ProbeForRead(const void* address, SIZE_T length, ULONG alignment) {
    if (length) probe(address, length, alignment, detail::callerRangeReadable(address, length));
}

void ProbeForWrite(void* address, SIZE_T length, ULONG alignment) {
    if (length) probe(address, length, alignment, detail::callerRangeWritable(address, length));
}

// --- device interfaces ---------------------------------------------------------------------

namespace {
std::u16string linkFor(DEVICE_OBJECT* pdo, const GUID& cls, std::u16string_view ref) {
    std::u16string inst = IoManager::instancePath(pdo);
    std::replace(inst.begin(), inst.end(), u'\\', u'#');
    std::u16string link = u"\\??\\" + inst + u"#" + guidToText(cls);
    if (!ref.empty()) link += u"\\" + std::u16string(ref);
    return link;
}

std::u16string interfaceKeyPath(const IoManager::Interface& i) {
    std::u16string name = i.link.substr(4);  // after "\??\"
    size_t slash = name.find(u'\\');
    std::u16string base = slash == std::u16string::npos ? name : name.substr(0, slash);
    std::u16string ref = slash == std::u16string::npos ? u"" : name.substr(slash + 1);
    return u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + guidToText(i.interfaceClass) +
           u"\\##?#" + base + u"\\#" + ref + u"\\Device Parameters";
}

NTSTATUS openPath(const std::u16string& path, ACCESS_MASK access, HANDLE* key, bool create) {
    UNICODE_STRING name{static_cast<USHORT>(path.size() * 2), static_cast<USHORT>(path.size() * 2),
                        const_cast<WCHAR*>(path.data())};
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    if (create) Machine::current().registry().createKey(path);
    return ZwOpenKey(key, access, &oa);
}
}  // namespace

std::u16string IoManager::instancePath(DEVICE_OBJECT* pdo) {
    auto* info = pdo ? static_cast<PhysicalDeviceInfo*>(pdo->BusContext) : nullptr;
    return info ? info->instancePath : std::u16string();
}

NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* pdo, const GUID* cls, UNICODE_STRING* ref, UNICODE_STRING* link) {
    KernelEntry e;
    if (!pdo || !pdo->BusContext) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string refText(ref ? view(*ref) : std::u16string_view());
    std::u16string l = linkFor(pdo, *cls, refText);
    auto& list = io().interfaces();
    auto it = std::find_if(list.begin(), list.end(), [&](auto& i) { return equalsNoCase(i.link, l); });
    if (it == list.end()) {
        list.push_back(IoManager::Interface{*cls, pdo, refText, l, false});
        Machine::current().registry().createKey(interfaceKeyPath(list.back()));
    }
    return RtlCreateUnicodeString(link, l);
}

NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* link, bool enable) {
    KernelEntry e;
    for (auto& i : io().interfaces()) {
        if (equalsNoCase(i.link, view(*link))) {
            i.enabled = enable;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS IoGetDeviceInterfaces(const GUID* cls, DEVICE_OBJECT* pdo, ULONG flags, WCHAR** list) {
    KernelEntry e;
    std::u16string all;
    for (auto& i : io().interfaces()) {
        if (!(i.interfaceClass == *cls)) continue;
        if (pdo && i.physicalDevice != pdo) continue;
        if (!i.enabled && !(flags & DEVICE_INTERFACE_INCLUDE_NONACTIVE)) continue;
        all += i.link;
        all.push_back(0);
    }
    all.push_back(0);
    auto* out = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, all.size() * 2, poolTag("IoIf")));
    if (!out) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(out, all.data(), all.size() * 2);
    *list = out;
    return STATUS_SUCCESS;
}

NTSTATUS IoOpenDeviceInterfaceRegistryKey(UNICODE_STRING* link, ACCESS_MASK access, HANDLE* key) {
    KernelEntry e;
    const IoManager::Interface* i = io().findInterface(view(*link));
    if (!i) return STATUS_OBJECT_NAME_NOT_FOUND;
    return openPath(interfaceKeyPath(*i), access, key, true);
}

NTSTATUS IoOpenDeviceRegistryKey(DEVICE_OBJECT* device, ULONG keyType, ACCESS_MASK access, HANDLE* key) {
    KernelEntry e;
    // The key belongs to the physical device at the bottom of the stack.
    DEVICE_OBJECT* pdo = device;
    while (pdo->AttachedTo) pdo = pdo->AttachedTo;
    auto* info = static_cast<PhysicalDeviceInfo*>(pdo->BusContext);
    if (!info) return STATUS_INVALID_DEVICE_REQUEST;
    if (keyType == PLUGPLAY_REGKEY_DEVICE)
        return openPath(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + info->instancePath +
                            u"\\Device Parameters",
                        access, key, true);
    if (keyType == PLUGPLAY_REGKEY_DRIVER)
        return openPath(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\" + info->driverKeyName,
                        access, key, true);
    return STATUS_INVALID_PARAMETER;
}

// --- work items ----------------------------------------------------------------------------

struct IO_WORKITEM {
    DEVICE_OBJECT* device;
    IO_WORKITEM_ROUTINE routine;
    PVOID context;
    IO_WORKITEM* next;
};

struct IoManager::Worker {
    KEVENT wake;
    std::deque<IO_WORKITEM*> queue;
};

IO_WORKITEM* IoAllocateWorkItem(DEVICE_OBJECT* device) {
    auto* w = static_cast<IO_WORKITEM*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(IO_WORKITEM), kWorkItemTag));
    if (w) w->device = device;
    return w;
}

void IoFreeWorkItem(IO_WORKITEM* item) { ExFreePoolWithTag(item, kWorkItemTag); }

void IoQueueWorkItem(IO_WORKITEM* item, IO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queue, PVOID context) {
    KernelEntry e;
    item->routine = routine;
    item->context = context;
    ObReferenceObject(item->device);  // the device stays while the item is queued
    io().runWorkItem(queue, item);
}

void IoManager::runWorkItem(WORK_QUEUE_TYPE queue, IO_WORKITEM* item) {
    const int q = queue == DelayedWorkQueue ? 1 : 0;
    if (!workers_[q]) {
        auto* w = new Worker();
        KeInitializeEvent(&w->wake, SynchronizationEvent, false);
        workers_[q] = w;
        machine_.scheduler().createThread(
            [](PVOID c) {
                auto* w = static_cast<Worker*>(c);
                for (;;) {
                    KeWaitForSingleObject(&w->wake, Executive, KernelMode, false, nullptr);
                    while (!w->queue.empty()) {
                        IO_WORKITEM* it = w->queue.front();
                        w->queue.pop_front();
                        DEVICE_OBJECT* dev = it->device;
                        it->routine(dev, it->context);  // may free the item
                        ObDereferenceObject(dev);
                    }
                }
            },
            w, nullptr, true);
    }
    workers_[q]->queue.push_back(item);
    KeSetEvent(&workers_[q]->wake, 0, false);
}

// --- the manager -----------------------------------------------------------------------------

IoManager::IoManager(Machine& machine) : machine_(machine) {}

IoManager::~IoManager() {
    for (Worker* w : workers_) delete w;
}

NTSTATUS IoManager::loadDriver(const std::u16string& name, DRIVER_INITIALIZE entry, DRIVER_OBJECT** out) {
    KernelEntry e;
    auto* d = new DRIVER_OBJECT{};
    d->DriverExtension = new DRIVER_EXTENSION{d, nullptr};
    const std::u16string full = u"\\Driver\\" + name;
    auto* nameBuf = new char16_t[full.size() + 1];
    std::memcpy(nameBuf, full.c_str(), (full.size() + 1) * 2);
    d->DriverName = UNICODE_STRING{static_cast<USHORT>(full.size() * 2), static_cast<USHORT>(full.size() * 2 + 2),
                                   nameBuf};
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

NTSTATUS IoSignalEventCompletion(DEVICE_OBJECT*, IRP*, PVOID event) {
    KeSetEvent(static_cast<KEVENT*>(event), 0, false);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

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
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), false);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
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

void IoManager::markBadRange(const void* begin, size_t size) {
    auto b = reinterpret_cast<uintptr_t>(begin);
    badRanges_.emplace_back(b, b + size);
}

void IoManager::clearBadRanges() { badRanges_.clear(); }

bool IoManager::isBadRange(const void* begin, size_t size) const {
    auto b = reinterpret_cast<uintptr_t>(begin), e = b + size;
    for (auto& [rb, re] : badRanges_)
        if (b < re && rb < e) return true;
    return false;
}

const IoManager::Interface* IoManager::findInterface(std::u16string_view link) const {
    for (auto& i : interfaces_)
        if (equalsNoCase(i.link, link)) return &i;
    return nullptr;
}

void IoManager::dropInterfaces(DEVICE_OBJECT* pdo) {
    std::erase_if(interfaces_, [&](const Interface& i) { return i.physicalDevice == pdo; });
}

}  // namespace xh::km

namespace xh::km {

namespace {
void destroyFile(void* body) {
    auto* f = static_cast<FILE_OBJECT*>(body);
    delete[] f->FileName.Buffer;
    if (f->RelatedFileObject) ObDereferenceObject(f->RelatedFileObject);
    if (f->DeviceObject) ObDereferenceObject(f->DeviceObject);
}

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
    auto& ob = machine_.objects();
    auto* f = static_cast<FILE_OBJECT*>(ob.create(IoFileObjectType, sizeof(FILE_OBJECT), destroyFile));
    if (!f) return STATUS_INSUFFICIENT_RESOURCES;
    f->Type = 5;
    f->Size = sizeof(FILE_OBJECT);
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
        ob.dereference(f);
        return st;
    }
    DEVICE_OBJECT* pdo = device;
    while (pdo->AttachedTo) pdo = pdo->AttachedTo;
    {
        std::lock_guard<std::mutex> g(filesLock_);
        files_[f] = FileInfo{pdo, mode, caller32};
        ++openFiles_[pdo];
    }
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
    machine_.objects().dereference(file);  // the handle's reference; requests in flight keep theirs
}

size_t IoManager::openFiles(DEVICE_OBJECT* pdo) const {
    std::lock_guard<std::mutex> g(filesLock_);
    auto it = openFiles_.find(pdo);
    return it == openFiles_.end() ? 0 : it->second;
}

void IoManager::whenFilesClosed(DEVICE_OBJECT* pdo, std::function<void()> done) {
    {
        std::lock_guard<std::mutex> g(filesLock_);
        if (openFiles_.count(pdo)) {
            whenClosed_[pdo] = std::move(done);
            return;
        }
        whenClosed_.erase(pdo);
    }
    if (done) done();
}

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
            irp->UserEvent = nullptr;
            irp->UserIosb = nullptr;
            finishIrp(irp);  // frees the buffer, the MDL and the IRP
            return STATUS_ACCESS_VIOLATION;
        }
    }
    irp->RequestorMode = mode;
    irp->From32BitProcess = caller32;
    irp->Tail.Overlay.OriginalFileObject = file;
    IoGetNextIrpStackLocation(irp)->FileObject = file;
    ObReferenceObject(file);  // the request's own; the file is not closed while it is in flight
    if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&ev, Executive, KernelMode, false, nullptr);
    ObDereferenceObject(file);
    if (returned) *returned = iosb.Information;
    return iosb.Status;
}

}  // namespace xh::km
