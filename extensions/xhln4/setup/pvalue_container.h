// The host parameters of one controller (the set-up window's or a channel pane's): created
// through the host's object factory, attached to the owning controller, kept in list order
// with their names. Host UI thread only; no lock.
#pragma once

#include "extbase/pvaluelist.h"
#include "interfaces/funknown.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

class PValueContainer {
public:
    // factory: the host's object factory (one reference held); owner: the controller the
    // parameters attach to (not counted, may be null).
    PValueContainer(xh::host::IObjectFactory* factory, xh::host::IPlugController* owner);
    virtual ~PValueContainer();
    PValueContainer(const PValueContainer&) = delete;
    PValueContainer& operator=(const PValueContainer&) = delete;

    // Each add returns the host object (the container's entry keeps the reference) or null.
    FUnknown* addParameter(int32 id, const char8* name);
    FUnknown* addRangeParameter(int32 id, const char8* name, int32 maximum, int32 initial);
    // texts: null-terminated array that stays the caller's; may be null (no list yet).
    FUnknown* addListParameter(int32 id, const char8* name, const char16* const* texts);
    // Takes over the caller's reference of a host matrix object.
    FUnknown* addMatrix(FUnknown* matrix, int32 id);
    // The first object whose parameter id is `id`, or null (not add-referenced).
    FUnknown* findParameter(int32 id);
    // The first entry of that name (exact): true with its object (which may be null).
    bool findByName(const char8* name, FUnknown** object);

private:
    FUnknown* create(const FUID& cid);
    FUnknown* append(FUnknown* object, const char8* name, int32 id);

    xh::host::IObjectFactory* factory_ = nullptr;
    xh::host::IPlugController* owner_ = nullptr;
    PValueList* list_ = nullptr;
};

// Parameter helpers over the host's parameter faces (null-safe).
xh::host::IHostParameter* asParameter(FUnknown* object);  // add-referenced
int32 parameterValue(FUnknown* object, int32 fallback = 0);
// Sets the value when it differs; true when it changed.
bool setParameter(FUnknown* object, int32 value, bool notify);

}  // namespace Kestrafin::Xhln4
