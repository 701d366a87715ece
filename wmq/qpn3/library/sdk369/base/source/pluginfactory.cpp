/*
 * Keeps a growable table of plug-in classes and creates instances from it by class id.
 * Registration fills one ClassEntry with an 8-bit and a 16-bit description plus a create function
 * and its context; the getClassInfo calls copy those descriptions out, and createInstance looks up
 * the id and calls the function. Lookups rely on info16.cid, which is filled for both kinds of
 * entry. The reference count is atomic but the table has no lock, so register classes before other
 * threads use the factory.
 */
#include "base/source/pluginfactory.h"

#include <cstdlib>
#include <cstring>

namespace Kestrafin {

IPluginFactory* gPluginFactory = nullptr;
// Both get the same value when the module loads. The null here is a constant initialiser, so it
// cannot overwrite what moduleAttach stores from its load-time constructor.
void* ghInst = nullptr;
void* hInstance = nullptr;

// Always leaves a terminator: with size 4, "abcde" is stored as "abc" and a zero. A null text
// gives an all-zero field.
void copyField8(char8* field, size_t size, const char8* text) {
    if (!field || size == 0) return;
    std::memset(field, 0, size);
    if (!text) return;
    for (size_t i = 0; i + 1 < size && text[i]; ++i) field[i] = text[i];
}

void copyField16(char16* field, size_t size, const char16* text) {
    if (!field || size == 0) return;
    // Here size counts characters, not bytes, hence the multiplication.
    std::memset(field, 0, size * sizeof(char16));
    if (!text) return;
    for (size_t i = 0; i + 1 < size && text[i]; ++i) field[i] = text[i];
}

// Unlike copyField16, this adds no terminator when the text fills all size characters. The uint8
// step stops sign extension where char8 is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
void widenField(char16* field, const char8* text, int32 size) {
    int32 i = 0;
    for (; i < size && text[i] != 0; ++i) field[i] = char16(uint8(text[i]));
    for (; i < size; ++i) field[i] = 0;
}

namespace {

// An 8-bit text field copied up to its terminator, the rest zero; never read past size.
void copyText8(char8* dst, const char8* src, int32 size) {
    int32 i = 0;
    for (; i < size && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < size; ++i) dst[i] = 0;
}

}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    // Another factory may own the global by now, so it is cleared only when it points here.
    if (gPluginFactory == this) gPluginFactory = nullptr;
    std::free(classes);
}

tresult XH_COMCALL CPluginFactory::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = iidArg ? FUID::fromTUID(iidArg) : FUID();
    // One pointer serves all four ids, which needs IPluginFactory3 to derive from the others in a
    // single chain. A null id is answered with kNoInterface.
    if (iidArg && (asked == IPluginFactory::iid || asked == IPluginFactory2::iid ||
                   asked == IPluginFactory3::iid || asked == FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL CPluginFactory::addRef() {
    return uint32(atomicAdd(refCount, 1));
}

uint32 XH_COMCALL CPluginFactory::release() {
    const int32 count = atomicAdd(refCount, -1);
    if (count == 0) {
        delete this;
        return 0;
    }
    // Uses the local count, because another thread may release the last reference and delete this
    // object in the meantime.
    return uint32(count);
}

// Growth moves entries bytewise, so ClassEntry must stay plain data, and pointers into the table
// do not survive a registration. If realloc fails, the old table and capacity remain valid.
bool CPluginFactory::ensureRoom() {
    if (classCount < maxClassCount) return true;
    const int32 newCapacity = maxClassCount + kTableGrowth;
    void* grown = std::realloc(classes, size_t(newCapacity) * sizeof(ClassEntry));
    if (!grown) return false;
    classes = static_cast<ClassEntry*>(grown);
    maxClassCount = newCapacity;
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context) {
    // ensureRoom comes last so that bad arguments never grow the table.
    if (!info || !createFunc || !ensureRoom()) return false;
    ClassEntry& entry = classes[classCount];
    std::memcpy(static_cast<void*>(&entry.info8), info, sizeof(PClassInfo2));

    PClassInfoW& w = entry.info16;
    std::memcpy(w.cid, info->cid, sizeof w.cid);
    w.cardinality = info->cardinality;
    copyText8(w.category, info->category, PClassInfoW::kCategorySize);
    widenField(w.name, info->name, PClassInfoW::kNameSize);
    w.classFlags = info->classFlags;
    copyText8(w.subCategories, info->subCategories, PClassInfoW::kSubCategoriesSize);
    widenField(w.vendor, info->vendor, PClassInfoW::kVendorSize);
    widenField(w.version, info->version, PClassInfoW::kVersionSize);
    widenField(w.sdkVersion, info->sdkVersion, PClassInfoW::kVersionSize);

    entry.createFunc = createFunc;
    entry.context = context;
    entry.isUnicode = false;
    // Counted only once complete, as realloc leaves new entries uninitialised.
    ++classCount;
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context) {
    if (!info) return false;
    PClassInfo2 info2;
    // Relies on PClassInfo2 starting with the same layout as PClassInfo; getClassInfo uses this in
    // the other direction.
    std::memcpy(static_cast<void*>(&info2), info, sizeof(PClassInfo));
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context) {
    if (!info || !createFunc || !ensureRoom()) return false;
    ClassEntry& entry = classes[classCount];
    // Wide text is not narrowed, so the 8-bit getters return a zeroed record and kResultFalse for
    // this entry.
    std::memset(static_cast<void*>(&entry.info8), 0, sizeof entry.info8);
    std::memcpy(static_cast<void*>(&entry.info16), info, sizeof(PClassInfoW));
    entry.createFunc = createFunc;
    entry.context = context;
    entry.isUnicode = true;
    ++classCount;
    return true;
}

bool CPluginFactory::isRegistered(const FUID& cid) const {
    for (int32 i = 0; i < classCount; ++i)
        if (cid == classes[i].info16.cid) return true;
    return false;
}

tresult XH_COMCALL CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info) std::memcpy(static_cast<void*>(info), &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 XH_COMCALL CPluginFactory::countClasses() {
    return classCount;
}

tresult XH_COMCALL CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    if (classes[index].isUnicode) {
        std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo));
        return kResultFalse;
    }
    std::memcpy(static_cast<void*>(info), &classes[index].info8, sizeof(PClassInfo));
    return kResultOk;
}

tresult XH_COMCALL CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    if (classes[index].isUnicode) {
        std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo2));
        return kResultFalse;
    }
    std::memcpy(static_cast<void*>(info), &classes[index].info8, sizeof(PClassInfo2));
    return kResultOk;
}

tresult XH_COMCALL CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    std::memcpy(static_cast<void*>(info), &classes[index].info16, sizeof(PClassInfoW));
    return kResultOk;
}

tresult XH_COMCALL CPluginFactory::createInstance(FIDString cid, FIDString iidArg, void** obj) {
    // Host-given pointers are checked: a null out-pointer cannot receive the null answer.
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iidArg) return kInvalidArgument;

    for (int32 i = 0; i < classCount; ++i) {
        const ClassEntry& entry = classes[i];
        // The id is compared as sizeof(TUID) raw bytes, not as terminated text. If an id was
        // registered twice, the first entry wins.
        if (std::memcmp(entry.info16.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = entry.createFunc(entry.context);
        if (!instance) return kNoInterface;
        const tresult result = instance->queryInterface(iidArg, obj);
        // Drops the creation reference. After a successful query the caller's reference keeps the
        // object alive; after a failed one this lets it go.
        instance->release();
        if (result != kResultOk || !*obj) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

// The context is never kept; builds that set KESTRAFIN_FACTORY_ACCEPTS_CONTEXT to 1 (the host
// extensions') answer success instead of refusing it.
tresult XH_COMCALL CPluginFactory::setHostContext(FUnknown*) {
#if KESTRAFIN_FACTORY_ACCEPTS_CONTEXT
    return kResultOk;
#else
    return kNotImplemented;
#endif
}

}  // namespace Kestrafin
