// A Tubeline plug-in module: its factory and product description. The build names the model
// (TUBELINE_MODEL, TUBELINE_FACTORY) and the module (TUBELINE_MODULE_NAME).
#include "amp_model.h"
#include "tubeline_products.h"
#include "zpluginfo.h"

// Makes a new factory at each call and hands out the raw pointer; nothing here keeps or frees it.
ZWmqFactory* CreateWmqPluginFactory() {
    return new ampsim::TUBELINE_FACTORY;
}

namespace PluginInfo {
namespace {
const ampsim::AmpProductDescription& Product() { return ampsim::GetAmpProduct(ampsim::TUBELINE_MODEL); }
}  // namespace
// The number here and the text from GetUniqueIdText come from the same class row, so the two must
// be changed together there.
uint32_t GetUniqueId() { return Product().classRow.uniqueId; }
const char* GetName() { return Product().name; }
const char* GetVersionString() { return ampsim::kAmpVersion; }
const char* GetControllerIdText() { return nullptr; }
const char* GetProcessorIdText() { return nullptr; }
const char* GetAlternateName() { return nullptr; }
const char* GetCategory() { return "Fx|Distortion"; }
int32_t GetChannelSetting() { return 1; }
int32_t GetMeterChannelCount() { return ampsim::kAmpMeterChannels; }
int32_t GetVersion() { return ampsim::kAmpVersionNumber; }
int32_t GetVersionBytes() { return ampsim::kAmpVersionBytes; }
const char* GetShortVersionString() { return ampsim::kAmpShortVersion; }
const char* GetUniqueIdText() { return Product().classRow.uniqueIdText; }
// The parts are joined at compile time, so TUBELINE_MODULE_NAME must be a string literal.
const char* GetPreferenceFileName() { return TUBELINE_MODULE_NAME ".pref"; }
const char* GetBaseName() { return Product().baseName; }
int32_t GetParameterCount() { return ampsim::GetAmpParameterModel(ampsim::TUBELINE_MODEL).parameterCount; }
// The tail is counted for 44.1 kHz whatever rate the host runs at, and the cast to int32_t would
// drop any fraction.
int32_t GetTailSize() { return int32_t(ampsim::TubelineTailSamples(44100.0)); }
int32_t GetProgramCount() { return ampsim::kAmpProgramCount; }
int32_t GetInputCount() { return ampsim::kAmpChannels; }
int32_t GetOutputCount() { return ampsim::kAmpChannels; }
}  // namespace PluginInfo
