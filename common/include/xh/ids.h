// Identifiers of the XH-LN4 system that are ours to choose, chosen once here.
// Every subsystem takes them from this header; none repeats a value.
#pragma once

#include <cstdint>

namespace xh::ids {

// Binary layout of a Windows GUID; convertible to xhplat's GUID and to FUID bytes.
struct GuidValue {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(GuidValue) == 16);

// --- USB ---------------------------------------------------------------------------------
inline constexpr uint16_t kVendorId = 0x2F3A;          // the maker
inline constexpr uint16_t kProductIdXhLn4 = 0x0104;    // XH-LN4
inline constexpr char kProductString[] = "XH-LN4";
// The maker's company name: vendor text of the host extensions' factories.
inline constexpr char kMakerName[] = "Teskar";

// The maker's one-byte MIDI manufacturer id, second byte of every parameter-protocol frame.
// Placeholder from the non-commercial range until the registered value is known.
inline constexpr uint8_t kSysexManufacturerId = 0x7D;

// --- Device interfaces --------------------------------------------------------------------
// Private control interface of the kernel driver.
inline constexpr GuidValue kDeviceInterfaceControl = {
    0x5B3E7A10, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x01}};

// Keep-alive property set on the driver's wave filter (id 0, GET, no data): the bulk-transfer
// library reads it to keep the devices out of low-power states.
inline constexpr GuidValue kPropsetKeepAlive = {
    0x5B3E7A18, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x08}};

// --- COM classes and interfaces -------------------------------------------------------
inline constexpr GuidValue kClsidPlyxDriver = {
    0x5B3E7A11, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x02}};
inline constexpr GuidValue kClsidUsbBulk = {
    0x5B3E7A12, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x03}};
inline constexpr GuidValue kClsidQuorvel = {
    0x5B3E7A13, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x04}};

// Interfaces of the device memory service (one value for the service and all its clients).
inline constexpr GuidValue kIidXHQuorvel = {
    0x5B3E7A20, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x10}};
inline constexpr GuidValue kIidModelService = {
    0x5B3E7A21, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x11}};
inline constexpr GuidValue kIidMemObserver = {
    0x5B3E7A22, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x12}};
inline constexpr GuidValue kIidMeterObserver = {
    0x5B3E7A23, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x13}};
inline constexpr GuidValue kIidStatusObserver = {
    0x5B3E7A24, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x14}};

// Interfaces of the bulk-transfer library.
inline constexpr GuidValue kIidUsbBulk = {
    0x5B3E7A30, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x20}};
inline constexpr GuidValue kIidUsbBulkDev = {
    0x5B3E7A31, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x21}};
inline constexpr GuidValue kIidUsbBulkPort = {
    0x5B3E7A32, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x22}};
inline constexpr GuidValue kIidUsbBulkObserver = {
    0x5B3E7A33, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x23}};
inline constexpr GuidValue kIidUsbBulkDevObserver = {
    0x5B3E7A34, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x24}};
inline constexpr GuidValue kIidUsbBulkPortObserver = {
    0x5B3E7A35, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x25}};

// --- Device hand-over between the mixer and the host extension ---------------------------
// Named kernel objects; both programs must be built with the same two shared names.
// Asked for the device: set by the taking side, auto-reset.
inline constexpr char kDeviceSwitchEventName[] = "com.teskar.xh-ln4.device-switch.request";
// Whoever owns it may drive the device.
inline constexpr char kDeviceSwitchMutexName[] = "com.teskar.xh-ln4.device-switch.owner";
// The mixer's own: ends its wait between a request and the release of the mutex.
inline constexpr char kSwitchAckEventName[] = "com.teskar.xh-ln4.device-switch.ack";

}  // namespace xh::ids
