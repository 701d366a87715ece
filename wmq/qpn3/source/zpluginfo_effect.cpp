// The entries of the product description that every effect module of the product answers
// alike: the vendor, no MIDI input and no synth, no latency, an editor, replacing processing,
// the version bytes as the file version, and the name wherever the description repeats it.
// The module defines the rest.
#include "xh/plugin_vendor.h"
#include "zpluginfo.h"

namespace PluginInfo {
const char* GetVendorEmail() { return xh::ids::kPluginVendorEmail; }
const char* GetVendorName() { return xh::ids::kPluginVendorName; }
const char* GetVendorUrl() { return xh::ids::kPluginVendorUrl; }
bool HasMidiInput() { return false; }
int32_t GetFileVersion() { return GetVersionBytes(); }
uint32_t GetUniqueIdNumber() { return GetUniqueId(); }
const char* GetProductName() { return GetName(); }
const char* GetEffectName() { return GetName(); }
const char* GetProductString() { return GetName(); }
int32_t GetInitialDelay() { return 0; }
int32_t HasEditor() { return 1; }
int32_t CanProcessReplacing() { return 1; }
int32_t GetPluginType() { return 2; }
bool IsSynth() { return false; }
}  // namespace PluginInfo
