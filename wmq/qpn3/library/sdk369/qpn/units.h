// The host's unit model on the controller: units, program lists (optionally with pitch
// names) and EditControllerEx1, which answers IUnitInfo, tells the host's unit handler about
// selection and list changes, and brings the module's update handler into being.
// User-interface thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/source/fstring.h"
#include "interfaces/iunits.h"
#include "qpn/editcontroller.h"

namespace Kestrafin::Qpn {

class Unit : public FObject {
public:
    Unit();
    explicit Unit(const UnitInfo& info);
    // A null name leaves the name empty.
    Unit(const TChar* name, UnitID unitId, UnitID parentUnitId = kRootUnitId,
         ProgramListID programListId = kNoProgramListId);

    const UnitInfo& getInfo() const { return info; }
    UnitID getID() const { return info.id; }
    void setName(const TChar* newName);

    KESTRAFIN_OBJ_METHODS(Unit, FObject)

protected:
    UnitInfo info{};
};

class ProgramList : public FObject {
public:
    ProgramList(const TChar* name, ProgramListID listId, UnitID unitId);
    // Info, unit id and names; no program infos, no parameter.
    ProgramList(const ProgramList& other);

    const ProgramListInfo& getInfo() const { return info; }
    ProgramListID getID() const { return info.id; }
    UnitID getUnitID() const { return unitId; }
    int32 getCount() const { return info.programCount; }

    // kResultFalse outside 0..count-1.
    virtual tresult getProgramName(int32 programIndex, String128 name);
    // Also renames the program-change parameter's entry when that exists.
    virtual tresult setProgramName(int32 programIndex, const TChar* name);
    // kResultOk only for a present, non-empty attribute.
    virtual tresult getProgramInfo(int32 programIndex, FIDString attributeId, String128 value);
    virtual tresult hasPitchNames(int32 programIndex);
    virtual tresult getPitchName(int32 programIndex, int16 midiPitch, String128 name);
    // Returns the new program's index.
    virtual int32 addProgram(const TChar* name);
    // False outside the range; an attribute already present keeps its old value.
    virtual bool setProgramInfo(int32 programIndex, FIDString attributeId, const TChar* value);
    // The program-change parameter, created on the first call (the caller owns it).
    virtual Parameter* getParameter();

    KESTRAFIN_OBJ_METHODS(ProgramList, FObject)

protected:
    bool validIndex(int32 index) const { return index >= 0 && index < int32(programNames.size()); }

    ProgramListInfo info{};
    UnitID unitId;
    std::vector<String> programNames;
    std::vector<std::map<std::string, String>> programInfos;
    StringListParameter* parameter = nullptr;  // not owned
};

class ProgramListWithPitchNames : public ProgramList {
public:
    ProgramListWithPitchNames(const TChar* name, ProgramListID listId, UnitID unitId);

    // False outside the range; a new or changed name reports a change (message 1).
    bool setPitchName(int32 programIndex, int16 pitch, const TChar* pitchName);
    // False outside the range or when the pitch had no name; else reports a change.
    bool removePitchName(int32 programIndex, int16 pitch);

    int32 addProgram(const TChar* name) override;
    tresult hasPitchNames(int32 programIndex) override;
    tresult getPitchName(int32 programIndex, int16 midiPitch, String128 name) override;

    KESTRAFIN_OBJ_METHODS(ProgramListWithPitchNames, ProgramList)

protected:
    std::vector<std::map<int16, String>> pitchNames;
};

class EditControllerEx1 : public EditController, public IUnitInfo {
public:
    // Creates the module's update handler when there is none yet.
    EditControllerEx1();
    // Leaves its program lists' dependents, then releases lists and units.
    ~EditControllerEx1() override;

    // Take over the caller's reference.
    bool addUnit(Unit* unit);
    // Also registers the controller as a dependent of the list.
    bool addProgramList(ProgramList* list);
    // No reference is added for the caller.
    ProgramList* getProgramList(ProgramListID listId) const;
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex = kAllProgramInvalid);

    virtual tresult setProgramName(ProgramListID listId, int32 programIndex, const TChar* name);
    virtual tresult notifyUnitSelection();

    // A changed program list: the host hears notifyProgramListChange (list id, -1).
    void XH_COMCALL update(FUnknown* changedUnknown, int32 message) override;

    // IUnitInfo
    int32 XH_COMCALL getUnitCount() override { return int32(units.size()); }
    tresult XH_COMCALL getUnitInfo(int32 unitIndex, UnitInfo* info) override;
    int32 XH_COMCALL getProgramListCount() override { return int32(programLists.size()); }
    tresult XH_COMCALL getProgramListInfo(int32 listIndex, ProgramListInfo* info) override;
    tresult XH_COMCALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult XH_COMCALL getProgramInfo(ProgramListID listId, int32 programIndex, FIDString attributeId,
                                      String128 attributeValue) override;
    tresult XH_COMCALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult XH_COMCALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           String128 name) override;
    UnitID XH_COMCALL getSelectedUnit() override { return selectedUnit; }
    tresult XH_COMCALL selectUnit(UnitID unitId) override;
    tresult XH_COMCALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                    UnitID* unitId) override;
    tresult XH_COMCALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(EditController)
    KESTRAFIN_OBJ_METHODS(EditControllerEx1, EditController)

protected:
    std::vector<IPtr<Unit>> units;
    std::vector<IPtr<ProgramList>> programLists;
    std::map<ProgramListID, size_t> programIndexMap;
    UnitID selectedUnit = kRootUnitId;
};

}  // namespace Kestrafin::Qpn
