// The host's unit model: units (named groups of parameters in a tree) and program lists.
#pragma once

#include <cstddef>

#include "interfaces/ibstream.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

// 268 bytes.
struct UnitInfo {
    // A unit is known by this id, which is separate from its position in getUnitInfo; kRootUnitId
    // is 0.
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;  // kNoProgramListId when the unit has none
};
// Two 4-byte ids put name at 8, its 128 characters of 2 bytes end at 264, and the last id brings
// the size to 268. Any change of field order or width stops the build here.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);

// 264 bytes.
struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};
// The 4-byte id and 256 bytes of name put programCount at 260.
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
              offsetof(ProgramListInfo, programCount) == 260);

class IUnitHandler : public FUnknown {
public:
    virtual tresult XH_COMCALL notifyUnitSelection(UnitID unitId) = 0;
    // programIndex kAllProgramInvalid: the whole list changed.
    virtual tresult XH_COMCALL notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidUnitHandler};
};

// Calls go through the virtual table, so the order and signatures of these methods are part of the
// binary contract between plug-in and host.
class IUnitInfo : public FUnknown {
public:
    virtual int32 XH_COMCALL getUnitCount() = 0;
    virtual tresult XH_COMCALL getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
    virtual int32 XH_COMCALL getProgramListCount() = 0;
    virtual tresult XH_COMCALL getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
    // As a parameter, String128 is only a pointer: the compiler does not check that the caller
    // supplies room for 128 characters.
    virtual tresult XH_COMCALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult XH_COMCALL getProgramInfo(ProgramListID listId, int32 programIndex, FIDString attributeId,
                                              String128 attributeValue) = 0;
    virtual tresult XH_COMCALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult XH_COMCALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;
    virtual UnitID XH_COMCALL getSelectedUnit() = 0;
    virtual tresult XH_COMCALL selectUnit(UnitID unitId) = 0;
    virtual tresult XH_COMCALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID* unitId) = 0;
    // UnitID and ProgramListID are both plain int32, so the first argument can carry either and
    // the type does not tell which.
    virtual tresult XH_COMCALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidUnitInfo};
};

}  // namespace Kestrafin::Qpn
