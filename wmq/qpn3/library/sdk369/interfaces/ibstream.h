// Byte streams through which hosts hand plug-in states in and out.
#pragma once

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

class IBStream : public FUnknown {
public:
    enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    // numBytesRead / numBytesWritten / result may be null.
    virtual tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult XH_COMCALL tell(int64* pos) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidBStream};
};

}  // namespace Kestrafin
