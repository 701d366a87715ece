/*
 * Answers the host's matrix cells and parses typed levels and reverb times. Items are found by row
 * and column: a name cell holds fixed text, while a value cell holds a parameter id that is looked
 * up at each use. The state column has no items and is worked out from the parameter named by
 * itemParameter. bind must supply container and manager first; until then value cells give no text
 * and edits are dropped.
 */
#include "matrix_defs.h"

#include <cstring>

#include "pvalue_container.h"
#include "xhclient/elements.h"

namespace Kestrafin::Xhln4 {

namespace {

constexpr char8 kName[] = "name";
constexpr char8 kValue[] = "value";
constexpr char8 kState[] = "state";
// The reverb send level: the element that parses typed levels.

bool isColumn(const char8* column, const char8* name) {
    return column && std::strcmp(column, name) == 0;
}

}  // namespace

// The container owns its items, made by the two add methods; pointers from find end with it.
ZMatrixItemContainer::~ZMatrixItemContainer() {
    for (ZMatrixItem* item : items_) delete item;
}

ZMatrixItem* ZMatrixItemContainer::find(int32 row, const char8* column) const {
    for (ZMatrixItem* item : items_)
        if (item->row == row && isColumn(column, item->column)) return item;
    return nullptr;
}

bool ZMatrixItemContainer::addNameItem(int32 row, const char16* text) {
    if (find(row, kName)) return false;
    items_.push_back(new ZMatrixItem{row, kName, 0, text, 0, 0});
    return true;
}

bool ZMatrixItemContainer::addValueItem(int32 row, int32 parameterId) {
    if (find(row, kValue)) return false;
    items_.push_back(new ZMatrixItem{row, kValue, 1, nullptr, parameterId, xh::client::FxRevBus1Level});
    return true;
}

tresult XH_COMCALL ZMatrixDefBase::doFindItem(int32 row, const char8* column, const char16** text) {
    const ZMatrixItem* item = find(row, column);
    // An unknown cell also answers kResultOk and leaves the text as it was.
    if (!item || !text) return kResultOk;
    if (item->kind == 0) {
        *text = item->text;
        return kResultOk;
    }
    xh::host::IHostParameter* p = parameters_ ? asParameter(parameters_->findParameter(item->parameterId)) : nullptr;
    if (p) {
        // All value cells share buffer_, so a returned text holds only until the next value
        // look-up. The last unit is forced to zero, leaving at most 255 characters.
        int32 size = 256;
        buffer_[0] = 0;
        p->toString(buffer_, &size);
        buffer_[255] = 0;
        *text = buffer_;
        p->release();
    }
    return kResultOk;
}

tresult XH_COMCALL ZReverbMatrixDef::doSetItemValue(int32 row, const char8* column, const char16* text) {
    const ZMatrixItem* item = find(row, column);
    // Name cells are constant, so typing into one changes nothing.
    if (!item || item->kind != 1 || !parameters_ || !manager_) return kResultOk;
    FUnknown* parameter = parameters_->findParameter(item->parameterId);
    int32 value = 0;
    if (parameter && manager_->setupValueFromText(uint16(item->element), 0, text, &value))
        if (xh::host::IHostParameter* p = asParameter(parameter)) {
            p->setValue(value, true);
            p->release();
        }
    return kResultOk;
}

tresult XH_COMCALL ZReverbMatrixDef::doGetItemState(int32 row, const char8* column, bool* state) {
    if (!isColumn(column, kState) || !parameters_ || !state) return kResultFalse;
    // The parameter's value is the selected row: at 2, row 2 reports true and the others false.
    xh::host::IHostParameter* p = asParameter(parameters_->findParameter(itemParameter));
    if (!p) return kResultFalse;
    *state = p->getValue() == row;
    p->release();
    return kResultOk;
}

// Selecting a row makes it the destination; the value is not looked at.
tresult XH_COMCALL ZReverbMatrixDef::doSetItemState(int32 row, const char8* column, int32) {
    if (!isColumn(column, kState) || !parameters_) return kResultOk;
    if (xh::host::IHostParameter* p = asParameter(parameters_->findParameter(itemParameter))) {
        p->setValue(row, true);
        p->release();
    }
    return kResultOk;
}

tresult XH_COMCALL ZRevebTimeRepresentation::doFromString(FUnknown* parameter, const char16* text) {
    if (!parameter || !timeManager_) return kResultFalse;
    int32 value = 0;
    // Text that does not parse leaves the parameter unchanged.
    if (!timeManager_->setupValueFromText(uint16(element), 0, text, &value)) return kResultFalse;
    xh::host::IHostParameter* p = asParameter(parameter);
    if (!p) return kResultFalse;
    p->setValue(value, true);
    p->release();
    return kResultOk;
}

}  // namespace Kestrafin::Xhln4
