// The product description: free functions that every plug-in module defines once. The
// framework reads the first group (factory, class ids, buses, meters, MIDI, XML); the rest
// describe the product for its own builds and tools and are not read by the framework.
#pragma once

#include <cstdint>

namespace PluginInfo {

// Read by the framework.
uint32_t GetUniqueId();               // four-character id, first letter in the highest byte
const char* GetName();
const char* GetVersionString();       // "1.2.2.1"
const char* GetControllerIdText();    // 32 hex digits (braces and dashes allowed) or null
const char* GetProcessorIdText();     // the same; both or neither
const char* GetAlternateName();       // takes the name's place in class ids, or null
const char* GetCategory();            // sub-categories, separated by '|'
const char* GetVendorEmail();
const char* GetVendorName();
const char* GetVendorUrl();
int32_t GetChannelSetting();          // 0 mono, 1 stereo, 2 flexible
bool HasMidiInput();
int32_t GetMeterChannelCount();

// Not read by the framework.
int32_t GetVersion();                 // 0x010202 for 1.2.2
int32_t GetVersionBytes();            // 0x01020201 for 1.2.2.1
int32_t GetFileVersion();             // the same value again
const char* GetShortVersionString();  // "1.2.2"
uint32_t GetUniqueIdNumber();         // GetUniqueId again
const char* GetUniqueIdText();        // the id's four characters
const char* GetProductName();         // the name again, three times
const char* GetEffectName();
const char* GetProductString();
const char* GetPreferenceFileName();  // "<base name>.pref"
const char* GetBaseName();
int32_t GetParameterCount();
int32_t GetInitialDelay();
int32_t GetTailSize();
int32_t GetProgramCount();
int32_t GetInputCount();
int32_t GetOutputCount();
int32_t HasEditor();
int32_t CanProcessReplacing();
int32_t GetPluginType();
bool IsSynth();

}  // namespace PluginInfo
