// The set-up window's matrix definitions and the reverb-time text parser: parts of the set-up
// controller, bound to its parameter container and the main object's set-up manager.
// Host UI thread only.
#pragma once

#include <vector>

#include "managers.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

class PValueContainer;

struct ZMatrixItem {
    int32 row;
    const char8* column;  // "name" or "value"
    int32 kind;           // 0 constant text, 1 bound to a parameter
    const char16* text;   // kind 0
    int32 parameterId;    // kind 1
    int32 element;        // kind 1: parses typed text
};

class ZMatrixItemContainer {
public:
    virtual ~ZMatrixItemContainer();
    // False when the row already has an item of that column.
    bool addNameItem(int32 row, const char16* text);
    bool addValueItem(int32 row, int32 parameterId);
    ZMatrixItem* find(int32 row, const char8* column) const;

private:
    std::vector<ZMatrixItem*> items_;
};

// The host calls slots 3-6; each passes its arguments to the slot four places on.
class ZMatrixDefBase : public xh::host::IMatrixDef, public ZMatrixItemContainer {
public:
    tresult XH_COMCALL findItem(int32 row, const char8* column, const char16** text) override {
        return doFindItem(row, column, text);
    }
    tresult XH_COMCALL setItemValue(int32 row, const char8* column, const char16* text) override {
        return doSetItemValue(row, column, text);
    }
    tresult XH_COMCALL getItemState(int32 row, const char8* column, bool* state) override {
        return doGetItemState(row, column, state);
    }
    tresult XH_COMCALL setItemState(int32 row, const char8* column, int32 value) override {
        return doSetItemState(row, column, value);
    }
    virtual tresult XH_COMCALL doFindItem(int32 row, const char8* column, const char16** text);           // 7
    virtual tresult XH_COMCALL doSetItemValue(int32 row, const char8* column, const char16* text) = 0;  // 8
    virtual tresult XH_COMCALL doGetItemState(int32 row, const char8* column, bool* state) = 0;         // 9
    virtual tresult XH_COMCALL doSetItemState(int32 row, const char8* column, int32 value) = 0;         // 10

    void bind(PValueContainer* parameters, ZHWSetupManager* manager) {
        parameters_ = parameters;
        manager_ = manager;
    }
    int32 itemParameter = -1;

protected:
    PValueContainer* parameters_ = nullptr;
    ZHWSetupManager* manager_ = nullptr;
    char16 buffer_[256] = {};
};

class ZReverbMatrixDef : public ZMatrixDefBase {
public:
    tresult XH_COMCALL doSetItemValue(int32 row, const char8* column, const char16* text) override;
    tresult XH_COMCALL doGetItemState(int32 row, const char8* column, bool* state) override;
    tresult XH_COMCALL doSetItemState(int32 row, const char8* column, int32 value) override;
};

// Stays empty: only text look-ups answer.
class ZMasterLevelMatrixDef : public ZMatrixDefBase {
public:
    tresult XH_COMCALL doSetItemValue(int32, const char8*, const char16*) override { return kResultFalse; }
    tresult XH_COMCALL doGetItemState(int32, const char8*, bool*) override { return kResultFalse; }
    tresult XH_COMCALL doSetItemState(int32, const char8*, int32) override { return kResultFalse; }
};

class ZRevebTimeRepresentation : public xh::host::IValueStringRepresentation {
public:
    tresult XH_COMCALL toString(FUnknown* parameter, char16* text, int32 size) override {
        return doToString(parameter, text, size);
    }
    tresult XH_COMCALL fromString(FUnknown* parameter, const char16* text) override {
        return doFromString(parameter, text);
    }
    // The host then shows the parameter's own text.
    virtual tresult XH_COMCALL doToString(FUnknown*, char16*, int32) { return kResultFalse; }  // 5
    virtual tresult XH_COMCALL doFromString(FUnknown* parameter, const char16* text);           // 6

    void bindRepresentation(ZHWSetupManager* manager) { timeManager_ = manager; }
    int32 element = -1;

private:
    ZHWSetupManager* timeManager_ = nullptr;
};

}  // namespace Kestrafin::Xhln4
