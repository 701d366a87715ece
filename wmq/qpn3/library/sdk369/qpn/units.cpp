/*
 * Keeps units and program lists for a controller and answers the host's questions about them.
 * Lists are stored in the order they were added, and programIndexMap turns a list id into that
 * position; calls by id then go to the list's virtual methods, so a list with pitch names gives
 * its own answers. A changed pitch name takes the opposite way: the list calls changed(), the
 * controller as its dependent receives update, and notifyProgramListChange passes the list id to
 * the host's unit handler.
 */
#include "qpn/units.h"

#include "base/source/fsingleton.h"
#include "base/source/updatehandler.h"
#include "interfaces/ustring.h"

namespace Kestrafin::Qpn {

namespace {

// The capacity handed to UString is that of a String128, so out must point to a complete buffer of
// that size.
void copyOut(const String& text, String128 out) {
    UString(out, kString128Size).assign(text.text16());
}

}  // namespace

// --- Unit --------------------------------------------------------------------------------

Unit::Unit() = default;

Unit::Unit(const UnitInfo& unitInfo) : info(unitInfo) {}

Unit::Unit(const TChar* name, UnitID unitId, UnitID parentUnitId, ProgramListID programListId) {
    info.id = unitId;
    info.parentUnitId = parentUnitId;
    info.programListId = programListId;
    if (name) UString(info.name, kString128Size).assign(name);
}

void Unit::setName(const TChar* newName) {
    // A null name keeps the current one; it does not clear it.
    if (newName) UString(info.name, kString128Size).assign(newName);
}

// --- ProgramList -------------------------------------------------------------------------

ProgramList::ProgramList(const TChar* name, ProgramListID listId, UnitID unit) : unitId(unit) {
    info.id = listId;
    if (name) UString(info.name, kString128Size).assign(name);
}

// programInfos gets one empty map per copied name, so that every valid program index also has a
// place for attributes in the copy. The parameter pointer stays null, and the copy therefore
// creates a parameter of its own in getParameter.
ProgramList::ProgramList(const ProgramList& other)
    : FObject(), info(other.info), unitId(other.unitId), programNames(other.programNames),
      programInfos(other.programNames.size()) {}

tresult ProgramList::getProgramName(int32 programIndex, String128 name) {
    if (!name || !validIndex(programIndex)) return kResultFalse;
    copyOut(programNames[size_t(programIndex)], name);
    return kResultOk;
}

tresult ProgramList::setProgramName(int32 programIndex, const TChar* name) {
    if (!validIndex(programIndex) || !name) return kResultFalse;
    programNames[size_t(programIndex)] = name;
    // Entry and program share the same index because getParameter appends the names in program
    // order.
    if (parameter) parameter->replaceString(programIndex, name);
    return kResultOk;
}

tresult ProgramList::getProgramInfo(int32 programIndex, FIDString attributeId, String128 value) {
    if (!validIndex(programIndex) || !attributeId || !value || size_t(programIndex) >= programInfos.size())
        return kResultFalse;
    const auto& attributes = programInfos[size_t(programIndex)];
    // The keys are std::string, so attribute ids match by their text and not by the address of the
    // pointer passed in.
    auto it = attributes.find(attributeId);
    if (it == attributes.end() || it->second.isEmpty()) return kResultFalse;
    copyOut(it->second, value);
    return kResultOk;
}

tresult ProgramList::hasPitchNames(int32) {
    return kResultFalse;
}

tresult ProgramList::getPitchName(int32, int16, String128) {
    return kResultFalse;
}

// The count, the names and the attribute maps grow together, because the other methods use one
// index for all of them. The first program gets index 0, and a null name is stored as an empty
// one.
int32 ProgramList::addProgram(const TChar* name) {
    ++info.programCount;
    programNames.emplace_back(name ? name : u"");
    programInfos.emplace_back();
    return int32(programNames.size()) - 1;
}

bool ProgramList::setProgramInfo(int32 programIndex, FIDString attributeId, const TChar* value) {
    if (!validIndex(programIndex) || !attributeId || !value || size_t(programIndex) >= programInfos.size())
        return false;
    // emplace does nothing when the key exists, yet the result is true in that case as well.
    programInfos[size_t(programIndex)].emplace(attributeId, String(value));
    return true;
}

// The list id doubles as the parameter id, so it must not equal the id of another parameter in the
// same controller. Later calls return the same object without adding a reference.
Parameter* ProgramList::getParameter() {
    if (!parameter) {
        parameter = new StringListParameter(
            info.name, ParamID(info.id), nullptr,
            ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, unitId);
        for (const String& name : programNames) parameter->appendString(name.text16());
    }
    return parameter;
}

// --- ProgramListWithPitchNames -----------------------------------------------------------

ProgramListWithPitchNames::ProgramListWithPitchNames(const TChar* name, ProgramListID listId, UnitID unit)
    : ProgramList(name, listId, unit) {}

int32 ProgramListWithPitchNames::addProgram(const TChar* name) {
    const int32 index = ProgramList::addProgram(name);
    // Keeps one pitch map per program: after the third program, index 2, the vector holds 3 maps.
    // Without this the range checks below would refuse the new program.
    if (index >= 0) pitchNames.resize(size_t(index) + 1);
    return index;
}

bool ProgramListWithPitchNames::setPitchName(int32 programIndex, int16 pitch, const TChar* pitchName) {
    if (!validIndex(programIndex) || size_t(programIndex) >= pitchNames.size() || !pitchName) return false;
    auto& names = pitchNames[size_t(programIndex)];
    auto it = names.find(pitch);
    if (it != names.end()) {
        // Setting the same text again succeeds without a report, so the host is not told of a
        // change that did not happen.
        if (it->second.compare(String(pitchName)) == 0) return true;
        it->second = pitchName;
    } else {
        names.emplace(pitch, String(pitchName));
    }
    changed();
    return true;
}

bool ProgramListWithPitchNames::removePitchName(int32 programIndex, int16 pitch) {
    if (!validIndex(programIndex) || size_t(programIndex) >= pitchNames.size()) return false;
    // erase returns the number of entries removed; 0 means the pitch had no name, and nothing is
    // reported.
    if (pitchNames[size_t(programIndex)].erase(pitch) == 0) return false;
    changed();
    return true;
}

tresult ProgramListWithPitchNames::hasPitchNames(int32 programIndex) {
    if (!validIndex(programIndex) || size_t(programIndex) >= pitchNames.size()) return kResultFalse;
    // Counts entries, not their text: a pitch given an empty name still makes this kResultOk until
    // removePitchName takes it out.
    return pitchNames[size_t(programIndex)].empty() ? kResultFalse : kResultOk;
}

tresult ProgramListWithPitchNames::getPitchName(int32 programIndex, int16 midiPitch, String128 name) {
    if (!name || !validIndex(programIndex) || size_t(programIndex) >= pitchNames.size()) return kResultFalse;
    const auto& names = pitchNames[size_t(programIndex)];
    auto it = names.find(midiPitch);
    if (it == names.end()) return kResultFalse;
    copyOut(it->second, name);
    return kResultOk;
}

// --- EditControllerEx1 -------------------------------------------------------------------

EditControllerEx1::EditControllerEx1() {
    // An existing handler is kept, and once the singleton registry has been terminated no new one
    // is created.
    if (!UpdateHandler::singletonVariable() && !SingletonRegistry::isTerminated())
        getSingleton<UpdateHandler>(UpdateHandler::singletonVariable());
}

EditControllerEx1::~EditControllerEx1() {
    // A list can outlive the controller when someone else holds a reference to it. Deregistering
    // first keeps such a list from sending a later change to a destroyed controller.
    for (auto& list : programLists)
        if (list) list->removeDependent(this);
    programIndexMap.clear();
    programLists.clear();
    units.clear();
}

tresult XH_COMCALL EditControllerEx1::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    // A null id skips the comparison here and is left to the base class to answer.
    if (iidArg) KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IUnitInfo)
    return EditController::queryInterface(iidArg, obj);
}

bool EditControllerEx1::addUnit(Unit* unit) {
    if (!unit) return false;
    units.push_back(owned(unit));
    return true;
}

bool EditControllerEx1::addProgramList(ProgramList* list) {
    if (!list) return false;
    // The size before push_back is the position the new list will take, 0 for the first one, so
    // this line has to come before it. If an id is added twice, the map leads to the newer list,
    // while the older one can still be reached by its index in getProgramListInfo.
    programIndexMap[list->getID()] = programLists.size();
    programLists.push_back(owned(list));
    list->addDependent(this);
    return true;
}

ProgramList* EditControllerEx1::getProgramList(ProgramListID listId) const {
    auto it = programIndexMap.find(listId);
    if (it == programIndexMap.end() || it->second >= programLists.size()) return nullptr;
    return programLists[it->second];
}

tresult EditControllerEx1::setProgramName(ProgramListID listId, int32 programIndex, const TChar* name) {
    ProgramList* list = getProgramList(listId);
    return list ? list->setProgramName(programIndex, name) : kResultFalse;
}

tresult EditControllerEx1::notifyUnitSelection() {
    if (!componentHandler) return kResultFalse;
    // Asks the component handler for its IUnitHandler interface; a host that does not offer it
    // yields kResultFalse. The unit sent is the one last stored by selectUnit, so select before
    // notifying.
    FUnknownPtr<IUnitHandler> unitHandler(componentHandler);
    return unitHandler ? unitHandler->notifyUnitSelection(selectedUnit) : kResultFalse;
}

tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    if (!componentHandler) return kResultFalse;
    FUnknownPtr<IUnitHandler> unitHandler(componentHandler);
    return unitHandler ? unitHandler->notifyProgramListChange(listId, programIndex) : kResultFalse;
}

void XH_COMCALL EditControllerEx1::update(FUnknown* changedUnknown, int32) {
    // The cast gives null for a sender that is not a ProgramList, and such an update is ignored.
    // The message number plays no part, so the host learns which list changed but not which
    // program.
    if (ProgramList* list = FCast<ProgramList>(changedUnknown)) notifyProgramListChange(list->getID());
}

tresult XH_COMCALL EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo* info) {
    if (!info || unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
    Unit* unit = units[size_t(unitIndex)];
    // addUnit refuses null, so this only matters if a derived class puts an empty entry into the
    // protected vector.
    if (!unit) return kResultFalse;
    *info = unit->getInfo();
    return kResultOk;
}

tresult XH_COMCALL EditControllerEx1::getProgramListInfo(int32 listIndex, ProgramListInfo* info) {
    if (!info) return kInvalidArgument;
    // An index out of range gives kResultFalse here, whereas getUnitInfo answers kInvalidArgument
    // for it.
    if (listIndex < 0 || listIndex >= getProgramListCount() || !programLists[size_t(listIndex)]) return kResultFalse;
    *info = programLists[size_t(listIndex)]->getInfo();
    return kResultOk;
}

tresult XH_COMCALL EditControllerEx1::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    if (!name) return kInvalidArgument;
    ProgramList* list = getProgramList(listId);
    // An unknown list id fails here; the program index is checked by the list itself.
    return list ? list->getProgramName(programIndex, name) : kResultFalse;
}

tresult XH_COMCALL EditControllerEx1::getProgramInfo(ProgramListID listId, int32 programIndex,
                                                     FIDString attributeId, String128 attributeValue) {
    if (!attributeId || !attributeValue) return kInvalidArgument;
    ProgramList* list = getProgramList(listId);
    return list ? list->getProgramInfo(programIndex, attributeId, attributeValue) : kResultFalse;
}

tresult XH_COMCALL EditControllerEx1::hasProgramPitchNames(ProgramListID listId, int32 programIndex) {
    ProgramList* list = getProgramList(listId);
    return list ? list->hasPitchNames(programIndex) : kResultFalse;
}

tresult XH_COMCALL EditControllerEx1::getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                          String128 name) {
    if (!name) return kInvalidArgument;
    ProgramList* list = getProgramList(listId);
    return list ? list->getPitchName(programIndex, midiPitch, name) : kResultFalse;
}

tresult XH_COMCALL EditControllerEx1::selectUnit(UnitID unitId) {
    // The id is stored without a look at the known units, and the host is not notified; that takes
    // a separate call to notifyUnitSelection.
    selectedUnit = unitId;
    return kResultOk;
}

tresult XH_COMCALL EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID*) {
    // No bus is mapped to a unit by default, and the caller's unit id is left untouched. A derived
    // class that has such a mapping overrides this.
    return kResultFalse;
}

tresult XH_COMCALL EditControllerEx1::setUnitProgramData(int32, int32, IBStream*) {
    // Program data is declined without reading the stream.
    return kResultFalse;
}

}  // namespace Kestrafin::Qpn
