// Internal: device I/O through an in-process provider (devio.h), on every platform. The
// system back ends ask it first; its handles are values of the handle table.
#pragma once

#include "xhplat/devio.h"

namespace xhplat::provider {

// True with the provider's interfaces when one is installed.
bool Enumerate(const GUID& interfaceClass, std::vector<std::u16string>* paths);
// True when the installed provider knows the path (*handle is then its handle, or nullptr
// with *error).
bool Open(std::u16string_view path, DeviceHandle* handle, uint32_t* error);
// True when the handle is one of the provider's (or was, before the provider went).
bool Ioctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
           IoResult* result);
bool Close(DeviceHandle device);
// True when a provider is installed (the answers are then its).
bool InstanceOf(std::u16string_view path, std::u16string* instance);
bool EnumerateInstance(const GUID& interfaceClass, std::u16string_view instanceId, std::vector<std::u16string>* paths);
// True when the handle is one of the provider's; *known tells whether it answered.
bool PowerState(DeviceHandle device, bool* known, bool* working);
// True when the handle is one of the provider's; *watching tells whether it watches it now.
bool Watch(DeviceHandle device, DeviceNoticeFn fn, void* context, bool* watching);

}  // namespace xhplat::provider
