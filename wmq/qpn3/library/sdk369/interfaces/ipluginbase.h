// Plug-in module entry interfaces: the base interface of every plug-in half and the class
// factory that a module exports, with the records the factory hands to hosts.
//
// The records are binary formats shared with hosts: offsets and sizes are fixed on every
// target. Texts are fixed-size arrays, terminated when shorter than the array.
#pragma once

#include <cstddef>

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

// Base of the processor and controller halves.
class IPluginBase : public FUnknown {
public:
    // context: the host's context object (IHostApplication and others). kResultFalse when a
    // context is already held.
    virtual tresult XH_COMCALL initialize(FUnknown* context) = 0;
    virtual tresult XH_COMCALL terminate() = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPluginBase};
};

// Copies an 8-bit text into a fixed field: at most size - 1 bytes and a terminator, the rest
// of the field zero. For the records' convenience constructors.
void copyField8(char8* field, size_t size, const char8* text);
void copyField16(char16* field, size_t size, const char16* text);

// The module maker's description (452 bytes).
struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4  // the factory offers the 16-bit class records
    };
    static constexpr int32 kNameSize = 64;
    static constexpr int32 kURLSize = 256;
    static constexpr int32 kEmailSize = 128;

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;

    PFactoryInfo() : vendor{}, url{}, email{}, flags(0) {}
    PFactoryInfo(const char8* vendorText, const char8* urlText, const char8* emailText, int32 flagBits)
        : PFactoryInfo() {
        copyField8(vendor, sizeof vendor, vendorText);
        copyField8(url, sizeof url, urlText);
        copyField8(email, sizeof email, emailText);
        flags = flagBits;
    }
};

// First-generation class record (116 bytes).
struct PClassInfo {
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];

    PClassInfo() : cid{}, cardinality(0), category{}, name{} {}
    PClassInfo(const TUID classId, int32 card, const char8* categoryText, const char8* nameText) : PClassInfo() {
        std::memcpy(cid, classId, sizeof cid);
        cardinality = card;
        copyField8(category, sizeof category, categoryText);
        copyField8(name, sizeof name, nameText);
    }
};

// Second-generation class record (440 bytes): PClassInfo's fields at the same offsets, then
// flags, sub-categories, vendor and versions.
struct PClassInfo2 {
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;
    static constexpr int32 kSubCategoriesSize = 128;
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];  // categories separated by '|'
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];

    PClassInfo2()
        : cid{}, cardinality(0), category{}, name{}, classFlags(0), subCategories{}, vendor{}, version{},
          sdkVersion{} {}
    PClassInfo2(const TUID classId, int32 card, const char8* categoryText, const char8* nameText, uint32 flags,
                const char8* subCategoriesText, const char8* vendorText, const char8* versionText,
                const char8* sdkVersionText)
        : PClassInfo2() {
        std::memcpy(cid, classId, sizeof cid);
        cardinality = card;
        copyField8(category, sizeof category, categoryText);
        copyField8(name, sizeof name, nameText);
        classFlags = flags;
        copyField8(subCategories, sizeof subCategories, subCategoriesText);
        copyField8(vendor, sizeof vendor, vendorText);
        copyField8(version, sizeof version, versionText);
        copyField8(sdkVersion, sizeof sdkVersion, sdkVersionText);
    }
};

// The 16-bit form of PClassInfo2 (696 bytes). Category and sub-categories stay 8-bit.
struct PClassInfoW {
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;
    static constexpr int32 kSubCategoriesSize = 128;
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char16 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];

    PClassInfoW()
        : cid{}, cardinality(0), category{}, name{}, classFlags(0), subCategories{}, vendor{}, version{},
          sdkVersion{} {}
    PClassInfoW(const TUID classId, int32 card, const char8* categoryText, const char16* nameText, uint32 flags,
                const char8* subCategoriesText, const char16* vendorText, const char16* versionText,
                const char16* sdkVersionText)
        : PClassInfoW() {
        std::memcpy(cid, classId, sizeof cid);
        cardinality = card;
        copyField8(category, sizeof category, categoryText);
        copyField16(name, kNameSize, nameText);
        classFlags = flags;
        copyField8(subCategories, sizeof subCategories, subCategoriesText);
        copyField16(vendor, kVendorSize, vendorText);
        copyField16(version, kVersionSize, versionText);
        copyField16(sdkVersion, kVersionSize, sdkVersionText);
    }
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 &&
              offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, category) == 20 &&
              offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

// The SDK's version text in the class records.
inline constexpr char8 kQpnVersionString[] = "QPN 3.6.9";

class IPluginFactory : public FUnknown {
public:
    // Copies the description; kResultOk also for a null info.
    virtual tresult XH_COMCALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 XH_COMCALL countClasses() = 0;
    virtual tresult XH_COMCALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // obj receives the new object's iid face (one reference) or null.
    virtual tresult XH_COMCALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPluginFactory};
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult XH_COMCALL getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPluginFactory2};
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult XH_COMCALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult XH_COMCALL setHostContext(FUnknown* context) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPluginFactory3};
};

// The module's factory export, and the load and unload entries every module exports.
using GetFactoryProc = IPluginFactory*(XH_COMCALL*)();
using InitModuleProc = bool(XH_COMCALL*)();
using ExitModuleProc = bool(XH_COMCALL*)();
inline constexpr char8 kGetFactoryProcName[] = "GetPluginFactory";
inline constexpr char8 kInitModuleProcName[] = "InitDll";
inline constexpr char8 kExitModuleProcName[] = "ExitDll";

}  // namespace Kestrafin
