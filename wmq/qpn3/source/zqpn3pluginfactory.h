// The module's factory export: one processor class and one controller class, described by
// the product's PluginInfo functions. The module defines the two creation functions (the
// processor and controller adapters do).
#pragma once

#include "base/source/moduleentry.h"
#include "interfaces/funknown.h"

// New processor (IAudioProcessor face) or controller (IEditController face) with one
// reference, or null. The factory registers them without a context.
Kestrafin::FUnknown* CreateQpn3Processor(void* context);
Kestrafin::FUnknown* CreateQpn3Controller(void* context);

namespace wmq {
// Category texts and class flags of the two entries.
inline constexpr const char* kProcessorCategory = "Audio Module Class";
inline constexpr const char* kControllerCategory = "Component Controller Class";
inline constexpr Kestrafin::uint32 kProcessorClassFlags = 1;  // distributable
inline constexpr Kestrafin::uint32 kControllerClassFlags = 0;
}  // namespace wmq
