// Driver entry, add-device, start and unload.
#include "driver/adapter/adapter.h"

#include <algorithm>
#include <cstdio>

#include "driver/adapter/settings.h"
#include "driver/config/configure.h"
#include "driver/midi/transport.h"
#include "driver/stream/engine.h"
#include "driver/usb/usb_device.h"
#include "driver/wave/wave.h"

namespace xh::driver {

namespace {

// Connects the driver to the port class driver and takes a device from plug-in to streaming.
// DriverEntry prepares the shared globals and hooks the request table, AddDevice builds the device
// object with its DEVEXT and MIDI slot, and StartDevice reads the descriptors, configures the
// device and installs the wave subdevice. The MIDI slot index doubles as the device's row in the
// shared number table, which the globals' spin lock guards. StartDevice can run again after a
// stop, so the strings and blocks it makes under a null check are kept from the earlier start.
constexpr char16_t kMergeBulkLibToMidi[] = u"MergeBulkLibToMidi";
constexpr char16_t kInMute[] = u"InMute";
constexpr char16_t kOutMute[] = u"OutMute";
constexpr char16_t kInVolume[] = u"InVolume";
constexpr char16_t kOutVolume[] = u"OutVolume";

// Walks up the device stack from the bus device to the first object owned by this driver, because
// PcAddAdapterDevice creates the device object without handing it back. Null when none is
// attached.
DEVICE_OBJECT* functionalDeviceAbove(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
    for (DEVICE_OBJECT* d = pdo->AttachedDevice; d; d = d->AttachedDevice)
        if (d->DriverObject == driver) return d;
    return nullptr;
}

// Undoes an add-device that failed after the device object was made.
void abandonDevice(DEVEXT* ext) {
    // The transport holds a pointer to this DEVEXT, so its slot is given up before either block of
    // memory goes.
    if (ext->midi) {
        MidiReleaseSlot(ext->midi);
        ExFreePoolWithTag(ext->midi, kPoolTag);
        ext->midi = nullptr;
    }
    FreeString(&ext->controlLink);
    FreeString(&ext->instanceString);
    if (ext->usbdHandle) USBD_CloseHandle(ext->usbdHandle);
    ext->usbdHandle = nullptr;
    // The DEVEXT lives in the device object's own extension, so the pointer is copied out first
    // and nothing may touch `ext` once IoDeleteDevice has run.
    DEVICE_OBJECT* fdo = ext->functionalDevice;
    IoDetachDevice(ext->physicalDevice);
    IoDeleteDevice(fdo);
}

// The bus instance path inside the interface link: from "USB" up to the character before "{".
NTSTATUS cutInstanceString(DEVEXT* ext) {
    const std::u16string_view link = view(ext->controlLink);
    const size_t start = link.find(u"USB");
    const size_t brace = link.find(u'{');
    // Both markers must be present, with the brace after the start of "USB"; this also keeps
    // `brace - 1` below from wrapping when the brace is at index 0.
    if (start == std::u16string_view::npos || brace == std::u16string_view::npos || brace < start + 1)
        return STATUS_UNSUCCESSFUL;
    // The character before the brace is the separator and is dropped. For "USB#A#{" start is 0 and
    // brace is 6, so end is 5 and the stored path is the five characters "USB#A".
    const size_t end = brace - 1;
    return AllocString(&ext->instanceString, link.data() + start, end > start ? end - start : 0);
}

// The flags accumulate rather than exclude each other: version 6.0 gives none, 6.1 gives
// kOsWin7OrLater, and 10.0 gives both kOsWin7OrLater and kOsWin10OrLater.
ULONG osFlagsOfSystem() {
    RTL_OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    RtlGetVersion(&v);
    ULONG flags = 0;
    if (v.dwMajorVersion < 6) flags |= kOsBeforeVista;
    if (v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 1)) flags |= kOsWin7OrLater;
    if (v.dwMajorVersion >= 10) flags |= kOsWin10OrLater;
    return flags;
}

// Gives the device the lowest number not held by another device with the same product id.
// Different products are counted apart, so two products may both have number 0. The search and the
// claim happen under one hold of the spin lock; otherwise two devices starting together could pick
// the same number.
NTSTATUS takeDeviceNumber(DEVEXT* ext) {
    DriverGlobals& g = globals();
    const USHORT product = ext->deviceDescriptor->idProduct;
    KIRQL old;
    KeAcquireSpinLock(&g.spinLock, &old);
    bool used[kMaxDevices] = {};
    for (ULONG i = 0; i < kMaxDevices; ++i) {
        const DeviceNumberEntry& e = g.deviceNumbers[i];
        // The device's own row is skipped, so a second start can get its old number back. If two
        // other rows of this product hold 0 and 2, the loop below yields 1.
        if (i != ext->deviceTableEntry && e.number < kMaxDevices && e.productId == product) used[e.number] = true;
    }
    ULONG number = kNoDeviceNumber;
    for (ULONG n = 0; n < kMaxDevices && number == kNoDeviceNumber; ++n)
        if (!used[n]) number = n;
    if (number != kNoDeviceNumber) {
        g.deviceNumbers[ext->deviceTableEntry] = {product, number};
        ext->deviceNumber = number;
        // The transport keeps its own copy of the number, which has to change together with the
        // one in the DEVEXT.
        if (ext->midi) ext->midi->deviceNumber = number;
    }
    KeReleaseSpinLock(&g.spinLock, old);
    return number == kNoDeviceNumber ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
}

// The interface that carries the MIDI ports: vendor-specific, or MIDI streaming, with two
// bulk pipes first. An empty slot in the interface list is a configuration fault.
NTSTATUS findMidiInterface(DEVEXT* ext, const USBD_INTERFACE_INFORMATION** found) {
    *found = nullptr;
    for (ULONG i = 0; i < ext->interfaceCount; ++i) {
        const USBD_INTERFACE_INFORMATION* info = ext->interfaces[i];
        if (!info) return STATUS_UNSUCCESSFUL;
        const bool kind = info->Class == 255 || (info->Class == 1 && info->SubClass == 3);
        // The first match wins, yet the loop runs on to the end so that an empty slot after the
        // match is still reported. The pipe count is checked before Pipes[0] and Pipes[1] are
        // read.
        if (*found || !kind || info->NumberOfPipes < 2) continue;
        if (info->Pipes[0].PipeType == UsbdPipeTypeBulk && info->Pipes[1].PipeType == UsbdPipeTypeBulk) *found = info;
    }
    return STATUS_SUCCESS;
}

// Applies the stored mute and volume values. A value that cannot be read leaves its control
// untouched, which differs from applying a zero.
void applyStartControls(DEVEXT* ext) {
    ULONG v = 0;
    if (NT_SUCCESS(ReadSetting(ext, kInMute, &v))) SetMute(ext, true, static_cast<UCHAR>(v));
    if (NT_SUCCESS(ReadSetting(ext, kOutMute, &v))) SetMute(ext, false, static_cast<UCHAR>(v));
    if (NT_SUCCESS(ReadSetting(ext, kInVolume, &v))) SetVolume(ext, true, static_cast<USHORT>(v));
    if (NT_SUCCESS(ReadSetting(ext, kOutVolume, &v))) SetVolume(ext, false, static_cast<USHORT>(v));
}

}  // namespace

NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
    DriverGlobals& g = globals();
    // Starts from a clean state before anything is stored; the registry path, mutex and spin lock
    // set up below would be lost if this came later.
    g = DriverGlobals{};
    // UNICODE_STRING lengths are in bytes while AllocString takes characters, hence the division.
    // The copy is needed because the caller's string is only good during DriverEntry.
    NTSTATUS st = AllocString(&g.registryPath, registryPath->Buffer, registryPath->Length / sizeof(WCHAR));
    if (!NT_SUCCESS(st)) return st;
    KeInitializeMutex(&g.mutex, 0);
    KeInitializeSpinLock(&g.spinLock);
    // A zeroed row would read as holding device number 0, so each row is marked as holding none.
    for (DeviceNumberEntry& e : g.deviceNumbers) e = {0, kNoDeviceNumber};
    MidiInitializeDeviceTable();
    st = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
    if (!NT_SUCCESS(st)) {
        FreeString(&g.registryPath);
        return st;
    }
    // PcInitializeAdapterDriver fills in the request table itself, so these handlers must be set
    // after it. They pass on to PcDispatchIrp what they do not serve themselves.
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
    driver->DriverUnload = DriverUnload;
    return STATUS_SUCCESS;
}

// Raises the unloading flag before freeing the registry path, so code that tests the flag can see
// it before the string goes.
void DriverUnload(DRIVER_OBJECT*) {
    DriverGlobals& g = globals();
    InterlockedExchange(&g.unloading, 1);
    FreeString(&g.registryPath);
}

// Builds the device object and its software state; the start request does the descriptor reads and
// configuration. Until the DEVEXT owns the transport a failure releases the slot directly, and
// after that abandonDevice undoes everything.
NTSTATUS AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
    // The transport's slot first: with all 16 taken nothing is built.
    auto* midi = static_cast<MidiTransport*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(MidiTransport), kPoolTag));
    if (!midi) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS st = MidiTakeSlot(midi);
    if (!NT_SUCCESS(st)) {
        ExFreePoolWithTag(midi, kPoolTag);
        return st;
    }
    st = PcAddAdapterDevice(driver, pdo, StartDevice, kMaxSubdevices,
                            PORT_CLASS_DEVICE_EXTENSION_SIZE + static_cast<ULONG>(sizeof(DEVEXT)));
    DEVICE_OBJECT* fdo = NT_SUCCESS(st) ? functionalDeviceAbove(driver, pdo) : nullptr;
    // Covers two failures: the port class driver's own error is returned as it is, while success
    // without a device object of ours in the stack becomes STATUS_UNSUCCESSFUL.
    if (!fdo) {
        MidiReleaseSlot(midi);
        ExFreePoolWithTag(midi, kPoolTag);
        return NT_SUCCESS(st) ? STATUS_UNSUCCESSFUL : st;
    }
    fdo->Flags |= pdo->Flags & DO_POWER_PAGABLE;

    DEVEXT* ext = devExt(fdo);
    *ext = DEVEXT{};
    ext->functionalDevice = fdo;
    ext->physicalDevice = pdo;
    ext->devicePowerState = PowerDeviceD0;
    // From here the DEVEXT owns the transport, and the back pointer lets the transport reach the
    // device. Both are set before the first call whose failure leads to abandonDevice.
    ext->midi = midi;
    midi->device = ext;
    ext->deviceTableEntry = midi->slot;
    ext->deviceNumber = kNoDeviceNumber;
    ext->quirks = devices::kDefaultQuirks;

    st = USBD_CreateHandle(fdo, pdo, USBD_CLIENT_CONTRACT_VERSION_602, kPoolTag, &ext->usbdHandle);
    if (!NT_SUCCESS(st)) {
        abandonDevice(ext);
        return st;
    }
    ext->hubCount = GetHubCount(ext);

    // Starts signalled, so control requests pass until a power-down clears it.
    KeInitializeEvent(&ext->configReadyEvent, NotificationEvent, true);
    InitializeIoReference(ext);
    KeInitializeMutex(&ext->deviceMutex, 0);
    KeInitializeMutex(&ext->portMutex, 0);
    KeInitializeMutex(&midi->portRecoveryMutex, 0);
    KeInitializeMutex(&ext->interruptMutex, 0);
    KeInitializeSpinLock(&ext->portNamesLock);
    KeInitializeEvent(&ext->monitorStopEvent, NotificationEvent, false);

    UNICODE_STRING reference;
    RtlInitUnicodeString(&reference, zkusb::kReferenceString);
    UNICODE_STRING link{};
    st = IoRegisterDeviceInterface(pdo, &zkusb::kControlInterfaceClass, &reference, &link);
    if (NT_SUCCESS(st)) {
        // The link is copied into a buffer with the driver's own tag, which FreeString expects,
        // and the system's string is then released whether or not the copy worked.
        st = AllocString(&ext->controlLink, link.Buffer, link.Length / sizeof(WCHAR));
        RtlFreeUnicodeString(&link);
    }
    if (NT_SUCCESS(st)) st = cutInstanceString(ext);
    if (!NT_SUCCESS(st)) {
        abandonDevice(ext);
        return st;
    }
    return STATUS_SUCCESS;
}

// Brings the device up in a fixed order: descriptors, number, configuration, MIDI ports, stored
// settings, streaming, then the wave subdevice. A failing step ends the start with its status, and
// what has been built so far stays in the DEVEXT.
NTSTATUS StartDevice(DEVICE_OBJECT* fdo, IRP* irp, IResourceList* resources) {
    DEVEXT* ext = devExt(fdo);
    // The flag keeps repeated starts from taking more than one reference, since removal drops
    // exactly one.
    if (!ext->physicalReferenced) {
        ObReferenceObject(ext->physicalDevice);
        ext->physicalReferenced = true;
    }
    LoadSettingDefaults(ext);
    ext->osFlags = 0;

    ext->highSpeed = IsHighSpeed(ext) ? 1 : 0;
    // A high-speed bus has eight 125-microsecond microframes per millisecond, a full-speed bus one
    // frame. The product check further down can force 8 at either speed.
    ext->packetsPerMs = ext->highSpeed ? 8 : 1;

    NTSTATUS st = ReadDeviceDescriptor(ext);
    if (!NT_SUCCESS(st)) return st;
    const USB_DEVICE_DESCRIPTOR& dd = *ext->deviceDescriptor;
    if (dd.idVendor != ids::kVendorId && dd.idVendor != devices::kChipVendorId)
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    if (dd.idVendor == ids::kVendorId && dd.idProduct == devices::kProductIdForce8Packets) ext->packetsPerMs = 8;

    ext->osFlags = osFlagsOfSystem();
    ext->quirks = devices::findQuirks(dd.idVendor, dd.idProduct, dd.bcdDevice);
    ext->latencyProfile = devices::findLatencyProfile(dd.idVendor, dd.idProduct, dd.bcdDevice, ext->highSpeed != 0);

    st = takeDeviceNumber(ext);
    if (!NT_SUCCESS(st)) return st;

    // Zero is refused first because the index passed below is the count minus one: a count of 2
    // asks for index 1, the last configuration, while 0 would wrap to 255.
    if (dd.bNumConfigurations == 0) return STATUS_DEVICE_CONFIGURATION_ERROR;
    st = ReadConfigurationDescriptor(ext, static_cast<UCHAR>(dd.bNumConfigurations - 1));
    if (!NT_SUCCESS(st)) return st;

    // Strings are read on the first start only. A missing product name falls back to a fixed one,
    // and productFromDevice records which was used, so friendly names are set only from the
    // device's own. A failed serial read is ignored.
    if (!ext->productString.Buffer) {
        UNICODE_STRING product{};
        if (dd.iProduct && NT_SUCCESS(GetStringDescriptor(ext, dd.iProduct, kLangIdEnglishUs, &product))) {
            ext->productString = product;
            ext->productFromDevice = true;
        } else {
            st = AllocString(&ext->productString, kFallbackProductName, std::size(kFallbackProductName) - 1);
            if (!NT_SUCCESS(st)) return st;
        }
        if (dd.iSerialNumber) GetStringDescriptor(ext, dd.iSerialNumber, kLangIdEnglishUs, &ext->serialString);
    }

    if (!ext->deviceInfo) {
        ext->deviceInfo = static_cast<zkusb::ZKUSB_DEVICE_INFO*>(
            ExAllocatePoolZero(NonPagedPoolNx, sizeof(zkusb::ZKUSB_DEVICE_INFO), kPoolTag));
        if (!ext->deviceInfo) return STATUS_INSUFFICIENT_RESOURCES;
    }

    st = SelectConfiguration(ext);
    if (NT_SUCCESS(st)) st = AllocateCommonBuffers(ext);
    if (!NT_SUCCESS(st)) return st;

    ULONG merge = 0;
    if (NT_SUCCESS(ReadSetting(ext, kMergeBulkLibToMidi, &merge))) {
        ext->midi->mergeBulkLibToMidi = merge;
        // Tells a stored 0 apart from no stored value at all; both would otherwise leave 0 in the
        // field.
        ext->midi->mergeSet = true;
    }
    const USBD_INTERFACE_INFORMATION* midiInterface = nullptr;
    st = findMidiInterface(ext, &midiInterface);
    if (NT_SUCCESS(st) && midiInterface) st = CreateMidiPorts(ext, irp, resources);
    if (!NT_SUCCESS(st)) return st;

    const ULONG defaultRate = ReadStartSettings(ext);

    ext->configured = kConfiguring;
    st = ConfigureDevice(ext, defaultRate);
    // A stored rate the device cannot be configured with must not block the start, so a second
    // attempt is made with 0, the value that also stands for no stored rate.
    if (!NT_SUCCESS(st)) st = ConfigureDevice(ext, 0);
    if (!NT_SUCCESS(st)) return st;

    // Programs can find the control interface from here on, but DispatchCreate refuses an open
    // until the two states below read kPnpStarted and kConfigured.
    IoSetDeviceInterfaceState(&ext->controlLink, true);
    if (!ext->portNames) {
        ext->portNames = static_cast<PortNameBlock*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(PortNameBlock), kPoolTag));
        if (!ext->portNames) return STATUS_INSUFFICIENT_RESOURCES;
    }

    ext->previousPnpState = ext->pnpState;
    ext->pnpState = kPnpStarted;
    ext->configured = kConfigured;
    ext->settingsLoaded = true;

    if (ext->productFromDevice) SetInterfaceFriendlyNames(ext);
    applyStartControls(ext);
    st = StartStreaming(ext);
    if (!NT_SUCCESS(st)) return st;

    IUnknown* adapterCommon = nullptr;
    st = CreateAdapterCommon(ext, &adapterCommon);
    if (NT_SUCCESS(st)) st = PcRegisterAdapterPowerManagement(adapterCommon, fdo);
    if (NT_SUCCESS(st)) {
        char16_t name[16];
        WaveSubdeviceName(ext, name);
        st = InstallWaveSubdevice(ext, resources, name);
    }
    // Drops the local reference on success and failure alike; after a successful registration the
    // port class driver holds its own.
    if (adapterCommon) adapterCommon->Release();
    if (!NT_SUCCESS(st)) return st;

    UpdateEndpointFormats(ext);
    // Set last, so the flag is present only when every step succeeded; the reset of osFlags near
    // the top clears it for a new start.
    ext->osFlags |= kOsStarted;
    return STATUS_SUCCESS;
}

}  // namespace xh::driver
