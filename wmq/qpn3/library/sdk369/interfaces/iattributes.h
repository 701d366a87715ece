// The standard's tagged value and attribute container: named integer and object values, and
// raw bytes kept under a name.
#pragma once

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

// A tagged value. Integers are held by value and never owned; an owned object is released
// and an owned 8-bit text freed (delete[]) by empty().
class FVariant {
public:
    enum Type : uint16 {
        kEmpty = 0,
        kInteger = 1 << 0,
        kFloat = 1 << 1,
        kString8 = 1 << 2,
        kObject = 1 << 4,
        kOwner = 1 << 5,
    };

    FVariant() : type(kEmpty), intValue(0) {}
    explicit FVariant(int64 v) : type(kInteger), intValue(v) {}
    explicit FVariant(double v) : type(kFloat), floatValue(v) {}
    // An object held without a reference unless owner is true (one reference is then added).
    FVariant(FUnknown* object, bool owner) : type(uint16(kObject | (owner ? kOwner : 0))), object(object) {
        if (owner && object) object->addRef();
    }
    FVariant(const FVariant&) = delete;
    FVariant& operator=(const FVariant&) = delete;
    ~FVariant() { empty(); }

    void empty() {
        if (type & kOwner) {
            if ((type & kObject) && object) object->release();
            if (type & kString8) delete[] string8;
        }
        type = kEmpty;
        intValue = 0;
    }
    void setInt(int64 v) {
        empty();
        type = kInteger;
        intValue = v;
    }

    uint16 getType() const { return type; }
    bool isEmpty() const { return type == kEmpty; }
    int64 getInt() const { return (type & kInteger) ? intValue : 0; }
    double getFloat() const { return (type & kFloat) ? floatValue : 0; }
    FUnknown* getObject() const { return (type & kObject) ? object : nullptr; }

    uint16 type;
    union {
        int64 intValue;
        double floatValue;
        FUnknown* object;
        char8* string8;
    };
};

// Attribute container; ids are 8-bit names. Results: 0 success, 1 (false) for a name that
// holds nothing of the asked kind.
class IAttributes : public FUnknown {
public:
    using AttrID = const char8*;
    // Integers are copied; objects are kept with a reference of the container's own.
    virtual tresult XH_COMCALL set(AttrID id, const FVariant& value) = 0;
    // The value as set; an object comes without an added reference.
    virtual tresult XH_COMCALL get(AttrID id, FVariant& value) = 0;
    // Keeps the bytes: a copy when copyBytes, else the caller's block until it is replaced.
    virtual tresult XH_COMCALL setBinaryData(AttrID id, const void* data, uint32 bytes,
                                             TBool copyBytes) = 0;
    // Copies at most `bytes` bytes.
    virtual tresult XH_COMCALL getBinaryData(AttrID id, void* data, uint32 bytes) = 0;
    virtual uint32 XH_COMCALL getBinaryDataSize(AttrID id) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidAttributes};
};

}  // namespace Kestrafin
