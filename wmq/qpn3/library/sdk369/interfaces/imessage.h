// Messages between the processor and controller halves, created by the host, and the host
// application interface that creates them.
#pragma once

#include "interfaces/funknown.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

class IAttributeList : public FUnknown {
public:
    using AttrID = const char8*;

    virtual tresult XH_COMCALL setInt(AttrID id, int64 value) = 0;
    virtual tresult XH_COMCALL getInt(AttrID id, int64* value) = 0;
    virtual tresult XH_COMCALL setFloat(AttrID id, double value) = 0;
    virtual tresult XH_COMCALL getFloat(AttrID id, double* value) = 0;
    // A terminated 16-bit text.
    virtual tresult XH_COMCALL setString(AttrID id, const TChar* string) = 0;
    // Copies the text into string, at most size 16-bit characters (terminator included
    // when it fits).
    virtual tresult XH_COMCALL getString(AttrID id, TChar* string, uint32 size) = 0;
    virtual tresult XH_COMCALL setBinary(AttrID id, const void* data, uint32 size) = 0;
    // data receives a pointer valid while the list holds the attribute.
    virtual tresult XH_COMCALL getBinary(AttrID id, const void** data, uint32* size) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidAttributeList};
};

class IMessage : public FUnknown {
public:
    virtual FIDString XH_COMCALL getMessageID() = 0;
    virtual void XH_COMCALL setMessageID(FIDString id) = 0;
    // Not counted: valid while the message lives.
    virtual IAttributeList* XH_COMCALL getAttributes() = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidMessage};
};

class IConnectionPoint : public FUnknown {
public:
    virtual tresult XH_COMCALL connect(IConnectionPoint* other) = 0;
    virtual tresult XH_COMCALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult XH_COMCALL notify(IMessage* message) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidConnectionPoint};
};

class IHostApplication : public FUnknown {
public:
    virtual tresult XH_COMCALL getName(String128 name) = 0;
    // Creates host objects; IMessage's id as both cid and iid gives a new message.
    virtual tresult XH_COMCALL createInstance(TUID cid, TUID iid, void** obj) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidHostApplication};
};

}  // namespace Kestrafin::Qpn
