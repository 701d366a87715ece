// The user-mode bridge: device I/O of user-mode clients running in the same process as the
// simulated kernel, carried to the drivers as IRPs.
//
// Its four calls have the shape of the user-mode platform layer's device-I/O provider, which
// forwards to them: Enumerate lists the enabled interfaces of a class as "\\?\USB#...\ref"
// paths; Open sends a create request with the path's reference string as file name (the
// private control interface, or a KS filter of PortCls); Ioctl sends a control request as a
// user-mode caller's (buffered copy or raw pointers) and returns the NTSTATUS and the IRP's
// Information (the needed size with STATUS_BUFFER_OVERFLOW); Close sends cleanup and close.
// Calls may come from any thread; each runs as a simulated thread for its duration.
//
// installDeviceIoProvider plugs the bridge into the user-mode platform layer, so that its
// EnumerateDeviceInterfaces, DeviceOpen, DeviceIoctl and DeviceClose reach the simulated
// drivers, on Windows builds ahead of the system's devices. Clients on other threads must be
// done before the bridge goes.
//
// Event handles of the user-mode platform layer that a driver references by handle
// (ObReferenceObjectByHandle, UserMode, ExEventObjectType) become kernel events linked to them:
// the driver's KeSetEvent/KeResetEvent reach the user-side event, and a kernel wait sees a
// user-side signal when the wait begins or, when it already waits, as the user side is set
// (in virtual and in real time). Each reference gets its own kernel event. A value that
// names no live user-side event (junk, closed, another kind of object) is refused with
// STATUS_INVALID_HANDLE; the check reads nothing behind the value.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "xhkernel/io.h"

namespace xh::km {

class UserModeBridge {
public:
    struct Completion {
        uint32_t status;
        uint32_t information;
    };

    explicit UserModeBridge(Machine& machine);
    ~UserModeBridge();
    UserModeBridge(const UserModeBridge&) = delete;
    UserModeBridge& operator=(const UserModeBridge&) = delete;

    std::vector<std::u16string> Enumerate(const GUID& interfaceClass);
    // NTSTATUS; STATUS_OBJECT_NAME_NOT_FOUND for a path no enabled interface has.
    uint32_t Open(std::u16string_view path, void** context);
    Completion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
    void Close(void* context);
    // The device instance id ("USB\VID_...\serial") of an interface path's device; empty when
    // no interface has the path.
    std::u16string InstanceOf(std::u16string_view path);
    // The enabled interfaces of a class that belong to one device instance.
    std::vector<std::u16string> Enumerate(const GUID& interfaceClass, std::u16string_view instanceId);
    // The device power state of the physical device below an open file; false for a context
    // that is not open.
    bool PowerState(void* context, DEVICE_POWER_STATE* state);
    // Notices about the device below an open file (removal asked for, device gone) go to
    // fn(fnContext, notice) (1 query remove, 2 remove complete) on the bridge's own notice
    // thread, as the system's notification threads call a user-mode program, one at a time,
    // until the file is closed; Close waits for a call in progress unless it is made from
    // one. False for a context that is not open.
    using NoticeFn = void (*)(void* fnContext, uint32_t notice);
    bool Watch(void* context, NoticeFn fn, void* fnContext);

    // Makes the bridge the device-I/O provider of the user-mode platform layer, until
    // uninstallDeviceIoProvider or the bridge's end; handles opened through it that are still
    // open then fail their requests with ERROR_DEVICE_REMOVED. Not from a kernel call.
    void installDeviceIoProvider();
    void uninstallDeviceIoProvider();

    // Opens from now on act for a 32-bit process (IoIs32bitProcess is true for their requests).
    void setCaller32Bit(bool value) { caller32_ = value; }
    size_t openHandles() const;

    // "\??\X" <-> "\\?\X".
    static std::u16string userPath(std::u16string_view kernelLink);
    static std::u16string kernelLink(std::u16string_view userPath);

private:
    struct Provider;
    void closeAll();
    struct OpenFile {
        FILE_OBJECT* file;
        bool caller32;
        NoticeFn fn = nullptr;
        void* fnContext = nullptr;
    };
    void onDeviceNotice(DEVICE_OBJECT* physicalDevice, uint32_t notice);
    void deliverNotices();
    Machine& machine_;
    bool caller32_ = false;
    mutable std::mutex m_;
    std::vector<OpenFile*> open_;
    Provider* provider_ = nullptr;
    // Notices waiting for the notice thread, and the file whose watcher it is calling.
    std::condition_variable noticeCv_;
    std::deque<std::pair<OpenFile*, uint32_t>> notices_;
    OpenFile* delivering_ = nullptr;
    bool stopNotices_ = false;
    std::thread noticeThread_;
};

}  // namespace xh::km
