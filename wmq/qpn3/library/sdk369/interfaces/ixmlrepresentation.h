// The XML remote representation of a controller, asked for by hosts that drive hardware
// control surfaces.
#pragma once

#include <cstddef>

#include "interfaces/ibstream.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

// What the host asks for (256 bytes): 8-bit texts, terminated when shorter than the field.
struct RepresentationInfo {
    static constexpr int32 kNameSize = 64;
    char8 vendor[kNameSize];
    char8 name[kNameSize];
    char8 version[kNameSize];
    char8 host[kNameSize];
};
static_assert(sizeof(RepresentationInfo) == 256 && offsetof(RepresentationInfo, name) == 64 &&
              offsetof(RepresentationInfo, host) == 192);

class IXmlRepresentationController : public FUnknown {
public:
    // Writes the representation named in info into stream; kResultFalse when there is none.
    virtual tresult XH_COMCALL getXmlRepresentationStream(RepresentationInfo& info, IBStream* stream) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidXmlRepresentationController};
};

}  // namespace Kestrafin::Qpn
