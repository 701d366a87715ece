// Host-side objects that the services hand out: parameters with their attribute and text-list
// faces, attribute stores, ports, projects, views and windows.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interfaces/ibstream.h"
#include "wshost/host_controllers.h"

namespace xh::wshost {

using namespace xh::host;

// Both sides are compared as FUID values, since a TUID parameter is an array that decays to a
// pointer, and == on it would compare addresses.
inline bool IsIid(const TUID iid, const FUID& id) { return FUID::fromTUID(iid) == id; }

// Reference count that deletes the object at zero.
class Counted {
public:
    // Virtual because countDown deletes through a Counted pointer; without it the derived
    // destructors, which give back the references they hold, would not run.
    virtual ~Counted() = default;
    uint32 countUp() { return ++refs_; }
    uint32 countDown() {
        // The result of the decrement is kept in a local. Reading refs_ again could see another
        // thread's change or an object already deleted, and after delete this no member may be
        // touched.
        const uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at 1, so whoever calls new already owns a reference. A new object can go out through
    // an out parameter without a further countUp.
    std::atomic<uint32> refs_{1};
};

// The query of a counted object that offers one interface I: I and FUnknown answer the
// object, counted up.
template <class I, class Self>
tresult AnswerOne(Self* self, const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, I::iid)) {
        *obj = static_cast<I*>(self);
        self->countUp();
        return 0;
    }
    *obj = nullptr;
    return Kestrafin::kNoInterface;
}

// Counted does not derive from the interfaces, so its methods cannot override addRef and release
// by themselves. This joins the two; in a class with several interface bases, the one pair of
// overrides serves all faces, and they share one count.
#define XH_COUNTED                                                                  \
    uint32 XH_COMCALL addRef() override { return countUp(); }                        \
    uint32 XH_COMCALL release() override { return countDown(); }

using LogFunction = std::function<void(std::string)>;

std::string Narrow(const char16* text);

class HostAttributes final : public Kestrafin::IAttributes, public Counted {
public:
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL set(AttrID id, const Kestrafin::FVariant& value) override;
    tresult XH_COMCALL get(AttrID id, Kestrafin::FVariant& value) override;
    tresult XH_COMCALL setBinaryData(AttrID id, const void* data, uint32 bytes, TBool copy) override;
    tresult XH_COMCALL getBinaryData(AttrID id, void* data, uint32 bytes) override;
    uint32 XH_COMCALL getBinaryDataSize(AttrID id) override;
    ~HostAttributes() override;

private:
    // A flag stands beside each kind because 0, a null pointer or an empty vector cannot by itself
    // tell a stored value from an absent one.
    struct Value {
        int64 integer = 0;
        bool hasInteger = false;
        // Copying a Value copies this pointer without an addRef, so code that overwrites, copies
        // or erases an entry has to settle the count itself.
        FUnknown* object = nullptr;  // counted
        bool isObject = false;
        std::vector<uint8_t> bytes;
        bool hasBytes = false;
    };
    // The keys own their characters, so an entry does not depend on the caller's id text staying
    // alive.
    std::map<std::string, Value> values_;
};

// One class serves all four kinds, so the kind is data and not a type. The constructor that takes
// a number and an item count sets Matrix by itself.
enum class ParameterKind { Plain, Range, List, Matrix };

// Each interface base is a separate subobject with its own address. A pointer to one face must be
// converted with static_cast or queryInterface; reinterpreting it as another face would call
// through the wrong table.
class HostParameter final : public IHostParameter,
                            public IParameterAttributes,
                            public IParameterTextList,
                            public IMatrixParameter,
                            public Counted {
public:
    HostParameter(ParameterKind kind, LogFunction log) : kind_(kind), log_(std::move(log)) {}
    // A matrix parameter of the matrix service: number `number`, reporting `items` items;
    // its calls are logged.
    HostParameter(int32 number, int32 items, LogFunction log)
        : kind_(ParameterKind::Matrix), log_(std::move(log)), matrixNumber_(number), matrixItems_(items) {}
    ~HostParameter() override;
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;

    // The numbers are places in the interface, counted from the three FUnknown methods at 0 to 2.
    // The named methods fill the gaps: getValue is 5, attach 9, getId 11 and toString 17.
    void XH_COMCALL reserved3() override {}
    void XH_COMCALL reserved4() override {}
    int32 XH_COMCALL getValue() override { return value_; }
    void XH_COMCALL reserved6() override {}
    void XH_COMCALL reserved7() override {}
    void XH_COMCALL reserved8() override {}
    tresult XH_COMCALL attach(IPlugController* owner, int32 id) override;
    void XH_COMCALL reserved10() override {}
    int32 XH_COMCALL getId() override { return id_; }
    void XH_COMCALL reserved12() override {}
    void XH_COMCALL reserved13() override {}
    void XH_COMCALL reserved14() override {}
    void XH_COMCALL reserved15() override {}
    void XH_COMCALL reserved16() override {}
    tresult XH_COMCALL toString(char16* text, int32* size) override;
    tresult XH_COMCALL selectText(const char16* text, int32) override;
    tresult XH_COMCALL setValue(int32 value, TBool notify) override;
    tresult XH_COMCALL setMinimum(int32 value) override;
    tresult XH_COMCALL setMaximum(int32 value) override;
    int32 XH_COMCALL getMinimum() override { return minimum_; }
    int32 XH_COMCALL getMaximum() override { return maximum_; }

    // These are the numbers that the run above leaves out: 5, 9, 11 and 17 onwards. One override
    // serves the method of the same name and signature in every base, so a number already given
    // above must not be defined again.
    void XH_COMCALL reserved5() override {}
    void XH_COMCALL reserved9() override {}
    void XH_COMCALL reserved11() override {}
    void XH_COMCALL reserved17() override {}
    void XH_COMCALL reserved18() override {}
    void XH_COMCALL reserved19() override {}
    void XH_COMCALL reserved20() override {}
    void XH_COMCALL reserved21() override {}
    void XH_COMCALL reserved22() override {}
    void XH_COMCALL reserved23() override {}
    void XH_COMCALL reserved24() override {}
    void XH_COMCALL reserved25() override {}
    void XH_COMCALL reserved26() override {}
    void XH_COMCALL reserved27() override {}
    void XH_COMCALL reserved28() override {}
    void XH_COMCALL reserved29() override {}
    void XH_COMCALL reserved30() override {}
    void XH_COMCALL reserved31() override {}
    // Only records the default; value_ stays as it is.
    tresult XH_COMCALL setDefault(float value) override {
        default_ = value;
        return 0;
    }
    float XH_COMCALL getDefault() override { return default_; }
    uint32 XH_COMCALL getFlags() override { return flags_; }
    // Flags add up by OR and the second argument has no effect: setFlag(4, 0) after setFlag(1, 0)
    // leaves 5 for getFlags.
    tresult XH_COMCALL setFlag(uint32 flag, int32) override {
        flags_ |= flag;
        return 0;
    }
    tresult XH_COMCALL setTexts(const char16* const* texts) override;
    int32 XH_COMCALL countTexts() override;

    tresult XH_COMCALL setMatrixDef(IMatrixDef* definition) override;
    tresult XH_COMCALL setFirstSetting(int32 value) override;
    tresult XH_COMCALL setSecondSetting(int32 value) override;
    int32 XH_COMCALL countItems() override;
    tresult XH_COMCALL refreshItem(int32 item) override;
    // The pointer is lent without a count, so the caller must not release it.
    IMatrixDef* matrixDef() const { return matrixDef_; }

private:
    void noteMatrix(const std::string& what);

    ParameterKind kind_;
    LogFunction log_;
    // The owner has to outlive the parameter's use of it. Counting it would make a cycle that
    // never reaches zero whenever the owner also holds its parameters.
    IPlugController* owner_ = nullptr;  // not counted
    int32 id_ = -1;
    int32 value_ = 0;
    // Until a setter is called the range is 0 to 1 and the value 0, so a new parameter lies within
    // its own range.
    int32 minimum_ = 0;
    int32 maximum_ = 1;
    float default_ = 0;
    uint32 flags_ = 0;
    // Neither the array nor the strings are copied into the object, so they must stay alive while
    // the parameter can still read them.
    const char16* const* texts_ = nullptr;  // the caller's
    int32 matrixNumber_ = -1;  // -1: made by the object factory
    int32 matrixItems_ = 0;
    IMatrixDef* matrixDef_ = nullptr;  // not counted
};

class HostPort final : public IPort, public Counted {
public:
    HostPort(std::u16string name, std::vector<std::string> kinds, bool active)
        : name_(std::move(name)), kinds_(std::move(kinds)), active_(active) {}
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    TBool XH_COMCALL isKind(const char8* kind) override;
    TBool XH_COMCALL isActive() override { return active_; }
    TBool XH_COMCALL isPresent() override { return 1; }
    // Points into name_ and dies with the port, so the caller needs a reference to the port while
    // it uses the text.
    const char16* XH_COMCALL getName() override { return name_.c_str(); }

private:
    std::u16string name_;
    std::vector<std::string> kinds_;
    bool active_;
};

class HostProject final : public IProject, public Counted {
public:
    explicit HostProject(std::u16string name) : name_(std::move(name)) {}
    // Gives back the one reference that came from new at attributes_. A client that added its own
    // keeps the store alive beyond the project.
    ~HostProject() override { attributes_->release(); }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    const char16* XH_COMCALL getName() override { return name_.c_str(); }
    // Lent without an addRef: a caller that keeps the store past the project must count it up
    // itself.
    Kestrafin::IAttributes* XH_COMCALL getAttributes() override { return attributes_; }
    tresult XH_COMCALL setModified() override {
        modified_ = true;
        return 0;
    }
    bool modified() const { return modified_; }

private:
    std::u16string name_;
    bool modified_ = false;
    HostAttributes* attributes_ = new HostAttributes;
};

// A growable byte stream in memory. Positions stay within 0..size: a seek elsewhere is refused.
class HostMemoryStream : public Kestrafin::IBStream, public Counted {
public:
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) override;
    tresult XH_COMCALL tell(int64* pos) override;
    // Changing the vector directly does not move position_, so code that shortens it after reading
    // or writing must not leave the position beyond the new size.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

class HostView final : public IView, public Counted {
public:
    // Takes over one reference for each non-null entry. None is added here but the destructor
    // releases them, so the caller must pass pointers that are already counted.
    HostView(std::string name, std::vector<FUnknown*> parameters)
        : name_(std::move(name)), parameters_(std::move(parameters)) {}
    ~HostView() override {
        // Null entries are allowed; they keep their place, so the indexes of the others do not
        // shift.
        for (FUnknown* p : parameters_)
            if (p) p->release();
    }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    const char8* XH_COMCALL getName() override { return name_.c_str(); }
    int32 XH_COMCALL countParameters() override { return int32(parameters_.size()); }
    FUnknown* XH_COMCALL getParameter(int32 index) override {
        // With two parameters, indexes 0 and 1 answer, while -1 and 2 give null. The result is not
        // counted up, so the caller must not release it without an addRef of its own.
        return index >= 0 && size_t(index) < parameters_.size() ? parameters_[index] : nullptr;
    }

private:
    std::string name_;
    std::vector<FUnknown*> parameters_;  // counted
};

}  // namespace xh::wshost
