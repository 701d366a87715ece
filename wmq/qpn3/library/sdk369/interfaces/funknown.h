// The root interface of the QPN3 standard, its 16-byte ids and the reference holders.
//
// FUnknown has the id and the first three operations of COM's IUnknown, in the same order
// and calling convention, so hosts may hold plug-in objects as COM objects.
#pragma once

#include <cstring>

#include "interfaces/ftypes.h"
#include "xh/ids.h"

namespace Kestrafin {

// 16 bytes of id data laid out as a Windows GUID.
using TUID = char[16];

// Adds delta to a 32-bit counter in one locked read-modify-write; returns the new value.
int32 atomicAdd(int32& counter, int32 delta);

// A class or interface id. The bytes are a Windows GUID; the four-value form l1..l4 maps to
// them as: l1 little-endian, the high and low halves of l2 little-endian, l3 and l4
// big-endian.
class FUID {
public:
    constexpr FUID() : data{} {}
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : data{} { setLongs(l1, l2, l3, l4); }
    constexpr explicit FUID(const xh::ids::GuidValue& g) : data{} {
        setLongs(g.data1, (uint32(g.data2) << 16) | g.data3, beLong(g.data4), beLong(g.data4 + 4));
    }
    constexpr FUID(const FUID& other) : data{} { copyFrom(other.data); }
    constexpr FUID& operator=(const FUID& other) {
        copyFrom(other.data);
        return *this;
    }
    constexpr virtual ~FUID() {}

    // Builds from the 16 raw bytes of a TUID.
    static FUID fromTUID(const TUID uid) {
        FUID f;
        std::memcpy(f.data, uid, 16);
        return f;
    }

    constexpr void fromLongs(uint32 l1, uint32 l2, uint32 l3, uint32 l4) { setLongs(l1, l2, l3, l4); }
    void toLongs(uint32& l1, uint32& l2, uint32& l3, uint32& l4) const;
    constexpr uint32 getLong1() const { return leLong(0); }
    constexpr uint32 getLong2() const {
        return (uint32(uint8(data[5])) << 24) | (uint32(uint8(data[4])) << 16) |
               (uint32(uint8(data[7])) << 8) | uint32(uint8(data[6]));
    }
    constexpr uint32 getLong3() const { return beLong(data + 8); }
    constexpr uint32 getLong4() const { return beLong(data + 12); }

    constexpr bool isValid() const {
        for (char c : data)
            if (c != 0) return true;
        return false;
    }

    // Fills the id with a new GUID from the system; false (id unchanged) when refused.
    bool newGuid();

    // 32 upper-case hex digits and a terminator (33 characters). Nothing for null.
    void toString(char8* buffer) const;
    // Exactly 32 hex digits; false (id unchanged) for any other length or null.
    bool fromString(const char8* text);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters and a terminator).
    void toRegistryString(char8* buffer) const;
    // Exactly 38 characters; braces and dashes are not checked.
    bool fromRegistryString(const char8* text);

    enum UIDPrintStyle { kINLINE_UID = 0, kDECLARE_UID = 1, kFUID = 2, kCLASS_UID = 3 };
    // Writes the id as source text; with a null buffer to the debugger output.
    void print(char8* buffer, int32 style) const;

    const TUID& toTUID() const { return data; }
    operator const char8*() const { return data; }

    friend constexpr bool operator==(const FUID& a, const FUID& b) {
        for (int i = 0; i < 16; ++i)
            if (a.data[i] != b.data[i]) return false;
        return true;
    }
    bool operator==(const TUID uid) const { return std::memcmp(data, uid, 16) == 0; }
    bool operator<(const FUID& other) const { return std::memcmp(data, other.data, 16) < 0; }

protected:
    TUID data;

private:
    static constexpr uint32 beLong(const uint8* p) {
        return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }
    static constexpr uint32 beLong(const char* p) {
        return (uint32(uint8(p[0])) << 24) | (uint32(uint8(p[1])) << 16) |
               (uint32(uint8(p[2])) << 8) | uint32(uint8(p[3]));
    }
    constexpr uint32 leLong(int at) const {
        return uint32(uint8(data[at])) | (uint32(uint8(data[at + 1])) << 8) |
               (uint32(uint8(data[at + 2])) << 16) | (uint32(uint8(data[at + 3])) << 24);
    }
    constexpr void setLongs(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        data[0] = char(l1);
        data[1] = char(l1 >> 8);
        data[2] = char(l1 >> 16);
        data[3] = char(l1 >> 24);
        data[4] = char(l2 >> 16);
        data[5] = char(l2 >> 24);
        data[6] = char(l2);
        data[7] = char(l2 >> 8);
        for (int i = 0; i < 4; ++i) {
            data[8 + i] = char(l3 >> (24 - 8 * i));
            data[12 + i] = char(l4 >> (24 - 8 * i));
        }
    }
    constexpr void copyFrom(const TUID src) {
        for (int i = 0; i < 16; ++i) data[i] = src[i];
    }
};

// Binary layout: a vtable pointer and the 16 bytes.
static_assert(sizeof(FUID) == sizeof(void*) + 16);

// The root interface: no data, no virtual destructor.
class FUnknown {
public:
    // obj receives the interface with one reference added, or null (kNoInterface).
    virtual tresult XH_COMCALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 XH_COMCALL addRef() = 0;
    virtual uint32 XH_COMCALL release() = 0;

    // COM's IUnknown id {00000000-0000-0000-C000-000000000046}.
    static constexpr FUID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
};
static_assert(sizeof(FUnknown) == sizeof(void*));

// Holds at most one reference to a T and releases it when destroyed.
template <class T>
class IPtr {
public:
    IPtr() = default;
    // Adds a reference unless addRef is false (the pointer's reference is then adopted).
    IPtr(T* p, bool addRef = true) : ptr(p) {
        if (ptr && addRef) ptr->addRef();
    }
    IPtr(const IPtr& other) : ptr(other.ptr) {
        if (ptr) ptr->addRef();
    }
    template <class U>
    IPtr(const IPtr<U>& other) : ptr(other.get()) {
        if (ptr) ptr->addRef();
    }
    IPtr(IPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    ~IPtr() {
        if (ptr) ptr->release();
    }

    IPtr& operator=(T* p) {
        if (p != ptr) {
            if (p) p->addRef();
            if (ptr) ptr->release();
            ptr = p;
        }
        return *this;
    }
    IPtr& operator=(const IPtr& other) { return *this = other.ptr; }
    IPtr& operator=(IPtr&& other) noexcept {
        if (this != &other) {
            if (ptr) ptr->release();
            ptr = other.ptr;
            other.ptr = nullptr;
        }
        return *this;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    operator T*() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    // Gives up the reference without releasing it.
    T* take() {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }
    // Takes over a reference that the caller owns.
    T* adopt(T* p) {
        if (ptr == p) return ptr;
        if (ptr) ptr->release();
        ptr = p;
        return ptr;
    }

protected:
    T* ptr = nullptr;
};

// An IPtr that owns a reference the caller already holds.
template <class T>
IPtr<T> owned(T* p) {
    return IPtr<T>(p, false);
}

// Queries T's interface id from an FUnknown and holds the result (null when refused).
template <class T>
class FUnknownPtr : public IPtr<T> {
public:
    explicit FUnknownPtr(FUnknown* unknown) {
        if (unknown && unknown->queryInterface(T::iid, reinterpret_cast<void**>(&this->ptr)) != kResultOk)
            this->ptr = nullptr;
    }
    FUnknownPtr(const FUnknownPtr& other) : IPtr<T>(other) {}
    FUnknownPtr& operator=(FUnknown* unknown) {
        T* p = nullptr;
        if (unknown && unknown->queryInterface(T::iid, reinterpret_cast<void**>(&p)) != kResultOk) p = nullptr;
        this->adopt(p);
        return *this;
    }
};

}  // namespace Kestrafin
