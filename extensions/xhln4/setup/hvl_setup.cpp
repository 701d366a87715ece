// XH_HVL's set-up page: creating its parameters in the window's container, taking the
// window's changes to the device, and the reverb time's texts. Host UI thread. The
// container's list is also walked by device changes, so entries are added under the
// object's lock; the device memory service is never called while it is held.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hvl.h"
#include "parameter_ids.h"
#include "setup_controller.h"
#include "texts.h"
#include "value_texts.h"
#include "xhclient/elements.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

// Set-up parameters in creation order.
using namespace SetupParam;
// The two page buttons come before kPageSelect, because handling a kPageSelect change looks both
// of them up in the container.
constexpr int32 kSetupIds[] = {kPageSelectRR, kPageSelectSt, kPageSelect, kReverbMatrix, kReverbLevel, kEditReverbButton,
                               kReverbType, kReverbTime, kReverbDestination, kInputLevel, kHpf, kLoopBack};


// Bounds on what the device memory service can make a list grow to: entries per list, and UTF-16
// units per entry.
constexpr int32_t kMaxTexts = 512;
constexpr size_t kMaxTextLength = 256;

// The reverb time's texts, rebuilt from the live service; the parameter holds the newest.
std::unique_ptr<ValueTexts> gReverbTimeTexts;

}  // namespace

std::unique_ptr<ValueTexts> buildValueTexts(xh::client::IXHQuorvel* memory, uint16_t element) {
    auto out = std::make_unique<ValueTexts>();
    int32_t minimum = 0, maximum = -1, kind = 0, isSigned = 0;
    // A failed query leaves maximum at -1, which gives no texts and a list holding just the
    // terminator.
    if (!memory || memory->GetElementInfo(element, &minimum, &maximum, &kind) != S_OK) maximum = -1;
    if (memory && memory->GetInitialValue(element, 0, &out->initial, &isSigned) != S_OK) out->initial = 0;
    // Values run from 0 to maximum inclusive: a maximum of 9 gives 10 texts, and one of 1000 is
    // cut to 512.
    const int32_t count = maximum < 0 ? 0 : std::min(maximum + 1, kMaxTexts);
    for (int32_t value = 0; value < count; ++value) {
        char16_t* text = nullptr;
        std::u16string entry;
        // A value without text still adds an empty entry, so that an entry's index remains equal
        // to its value.
        if (memory->GetValueText(element, 0, value, &text) == S_OK && text) entry = text;
        xhplat::TaskMemFree(text);
        if (entry.size() > kMaxTextLength) entry.resize(kMaxTextLength);
        out->texts.push_back(std::move(entry));
    }
    // The pointers are collected only once texts is complete. Growing the vector moves the
    // strings, and a short string keeps its characters inside itself, so pointers taken earlier
    // could dangle.
    for (const std::u16string& t : out->texts) out->list.push_back(t.c_str());
    out->list.push_back(nullptr);
    return out;
}

// Built once per process from a device memory object of its own.
const ValueTexts& processValueTexts(uint16_t element) {
    static std::map<uint16_t, std::unique_ptr<ValueTexts>> lists;
    // The map owns the lists for the life of the process, so arrays handed to parameters stay
    // valid. An empty slot means this element has not been asked for yet.
    auto& slot = lists[element];
    if (!slot) {
        xh::client::IXHQuorvel* own = nullptr;
        if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                                   reinterpret_cast<void**>(&own)) == S_OK &&
            own && own->Initialize() == S_OK)
            slot = buildValueTexts(own, element);
        else
            slot = std::make_unique<ValueTexts>();
        // The texts were copied into the list, so the object can go at once. A failure is stored
        // as an empty ValueTexts, and later calls get that without another try.
        if (own) own->Release();
    }
    return *slot;
}

// Does nothing for a null parameter or one without IParameterAttributes.
void setParameterDefault(FUnknown* parameter, int32_t value) {
    void* out = nullptr;
    if (parameter && parameter->queryInterface(IParameterAttributes::iid, &out) == 0 && out) {
        auto* attributes = static_cast<IParameterAttributes*>(out);
        attributes->setDefault(float(value));
        attributes->release();
    }
}

bool XH_COMCALL XH_HVL::createSetupParameters(PValueContainer* container, FUnknown* controller) {
    {
        // Published before the loop and under the lock, since device changes also reach the
        // container through this pointer. The lock is dropped again because createSetupParameter
        // takes it itself.
        std::lock_guard guard(lock_);
        setupParameters_ = container;
    }
    for (int32 id : kSetupIds) createSetupParameter(id, container, controller);
    return true;
}

// Reads the device value into the parameter (notify).
void XH_HVL::readIntoParameter(FUnknown* parameter, uint16_t element, uint16_t channel) {
    int32_t value = 0;
    if (parameter && quorvel_ && quorvel_->GetValue(element, channel, &value, 0) == S_OK)
        setParameter(parameter, value, true);
}

// Safe to repeat for the same container: an existing parameter is found instead of added, and its
// value is shown again. True means the parameter exists afterwards, not that it was created now.
bool XH_HVL::createSetupParameter(int32 id, PValueContainer* container, FUnknown* controller) {
    if (!quorvel_ || !container) return false;
    FUnknown* parameter = nullptr;
    bool created = false;
    // Finds the parameter, or adds it with `add` (under the lock).
    const auto findOrAdd = [&](auto add) {
        // Held only for the look-up and the adding. The value reads that follow call the device
        // memory service and must run after this returns.
        std::lock_guard guard(lock_);
        parameter = container->findParameter(id);
        if (!parameter) parameter = add(), created = parameter != nullptr;
    };
    switch (id) {
    case kPageSelectRR:
        findOrAdd([&] { return container->addParameter(id, "pageSelectRR"); });
        break;
    case kPageSelectSt:
        findOrAdd([&] { return container->addParameter(id, "pageSelectSt"); });
        break;
    case kPageSelect:
        findOrAdd([&] { return container->addRangeParameter(id, "pageSelect", 4, 0); });
        setParameter(parameter, setupPage_, true);
        break;
    case kReverbMatrix: {
        {
            std::lock_guard guard(lock_);
            parameter = container->findParameter(id);
        }
        // An existing matrix keeps its definition; adding the items again would be refused by
        // ZMatrixItemContainer anyway.
        if (parameter) break;
        // A new host matrix parameter showing the controller's reverb routing: row 0 is the
        // mix bus with its send level, the destination selects the item.
        IMatrixParameter* matrix = nullptr;
        if (IMatrixParameterFactory* factory = service<IMatrixParameterFactory>()) {
            if (factory->createMatrixParameter(&matrix) != 0) matrix = nullptr;
            factory->release();
        }
        if (!matrix) break;
        // The definition stores parameter ids, not pointers, so it can name the level and
        // destination before those are created later in the list. A controller that is no
        // ZReverbMatrixDef leaves the matrix without a definition.
        if (auto* definition = dynamic_cast<ZReverbMatrixDef*>(controller)) {
            definition->addNameItem(0, kMixTexts[0]);
            definition->addValueItem(0, kReverbLevel);
            definition->itemParameter = kReverbDestination;
            matrix->setMatrixDef(definition);
        }
        matrix->setFirstSetting(1);
        matrix->setSecondSetting(0);
        // Taken only now, so that the service and the new matrix are called without the lock.
        std::lock_guard guard(lock_);
        parameter = container->addMatrix(matrix, id);  // the container takes the reference
        break;
    }
    case kReverbLevel: {
        const ValueTexts& texts = processValueTexts(xh::client::FxRevBus1Level);
        findOrAdd([&] { return container->addListParameter(id, "reverbLevel0", texts.array()); });
        setParameterDefault(parameter, texts.initial);
        readIntoParameter(parameter, xh::client::FxRevBus1Level, 0);
        break;
    }
    case kEditReverbButton: {
        findOrAdd([&] { return container->addParameter(id, "eButton"); });
        IWindow* reverb = windows_[kReverbWindow];
        // The button starts out matching the window: 1 when it is already open, 0 when it is
        // closed or there is none.
        setParameter(parameter, reverb && reverb->isOpen() ? 1 : 0, true);
        break;
    }
    case kReverbType:
        findOrAdd([&] { return container->addListParameter(id, "reverbType", kReverbTypeTexts); });
        readIntoParameter(parameter, xh::client::FxRevType, 0);
        break;
    case kReverbTime:
        findOrAdd([&] { return container->addListParameter(id, "reverbTime", nullptr); });
        // ZRevebTimeRepresentation parses typed times with this element, which is -1 until it is
        // set here.
        if (created)
            if (auto* representation = dynamic_cast<ZRevebTimeRepresentation*>(controller))
                representation->element = xh::client::FxRevTime;
        // The list was added without texts; refreshReverbTime supplies them and the value. The
        // flag is raised for an existing parameter too.
        flags_.reverbTimeRefresh = 1;
        break;
    case kReverbDestination:
        // Without a matrix definition as controller no destination is added, and the result is
        // false.
        if (!dynamic_cast<ZReverbMatrixDef*>(controller)) break;
        findOrAdd([&] { return container->addRangeParameter(id, "reverbDestination", 0, 0); });
        readIntoParameter(parameter, xh::client::PatchFxSend, 0);
        break;
    case kInputLevel:
        findOrAdd([&] { return container->addListParameter(id, "inputLevel", kInputLevelTexts); });
        // Channel 1 here has to match the channel setupParameterChanged writes for this parameter.
        readIntoParameter(parameter, xh::client::HaInputGain, 1);
        break;
    case kHpf:
        findOrAdd([&] { return container->addListParameter(id, "hpf", kHpfTexts); });
        // Channel 0 stands for all four, since a change is written to each of them.
        readIntoParameter(parameter, xh::client::ChHpfFreq, 0);
        break;
    case kLoopBack:
        findOrAdd([&] { return container->addParameter(id, "loopBack"); });
        readIntoParameter(parameter, xh::client::PatchLoopbackMode, 0);
        break;
    default:
        return false;
    }
    return parameter != nullptr;
}

bool XH_COMCALL XH_HVL::setupParameterChanged(FUnknown* parameter, int32 id) {
    // While a device value is being shown the change did not come from the user, so it must not be
    // written back.
    if (!quorvel_ || !setupParameters_ || showingDeviceValue()) return false;
    const int32 value = parameterValue(parameter);
    IWindow* reverb = windows_[kReverbWindow];
    const bool reverbOpen = reverb && reverb->isOpen();
    switch (id) {
    case kPageSelect:
        // The buttons are set without notification; otherwise each would come back here and select
        // the page again.
        setParameter(setupParameters_->findParameter(kPageSelectRR), value == 0, false);
        setParameter(setupParameters_->findParameter(kPageSelectSt), value == 1, false);
        return true;
    case kPageSelectRR:
    case kPageSelectSt: {
        // A button going off selects nothing; only the one going on decides. With kPageSelectSt at
        // 1, setupPage_ becomes 1 and kPageSelect is set with notification, and its case above
        // then sets the RR button to 0 and the St button to 1.
        if (value == 0) return false;
        const int32 page = id == kPageSelectRR ? 0 : 1;
        setupPage_ = page;
        setParameter(setupParameters_->findParameter(kPageSelect), page, true);
        return true;
    }
    case kReverbMatrix:
        return true;
    case kReverbLevel:
        return writeIfDifferent(xh::client::FxRevBus1Level, 0, value);
    case kEditReverbButton:
        // The flag toggles, so it is raised only when button and window disagree: a button at 1
        // with the window already open must not close it.
        if ((value != 0) != reverbOpen) flags_.toggleReverbWindow = 1;
        return true;
    case kReverbType: {
        const bool wrote = writeIfDifferent(xh::client::FxRevType, 0, value);
        // An open reverb window is closed and flagged for reopening, whether or not the write
        // changed anything; the result reports the write alone.
        if (reverbOpen) {
            flags_.reopenReverbWindow = 1;
            reverb->close();
        }
        return wrote;
    }
    case kReverbTime:
        return writeIfDifferent(xh::client::FxRevTime, 0, value);
    case kReverbDestination:
        return writeIfDifferent(xh::client::PatchFxSend, 0, value);
    case kInputLevel:
        return writeIfDifferent(xh::client::HaInputGain, 1, value);
    case kLoopBack:
        return writeIfDifferent(xh::client::PatchLoopbackMode, 0, value);
    case kHpf: {
        bool wrote = false;
        for (uint16_t channel = 0; channel < 4; ++channel) wrote = writeIfDifferent(xh::client::ChHpfFreq, channel, value);
        return wrote;
    }
    default:
        return false;
    }
}

// The host shows the matrix cells again: item 0 only, or every item from 0.
void XH_HVL::refreshReverbMatrix(bool allItems) {
    IMatrixParameter* matrix = nullptr;
    {
        std::lock_guard guard(lock_);
        // The query adds a reference under the lock, which keeps the matrix alive for the refresh
        // calls made after the lock is released.
        if (FUnknown* object = setupParameters_ ? setupParameters_->findParameter(kReverbMatrix) : nullptr)
            if (object->queryInterface(IMatrixParameter::iid, reinterpret_cast<void**>(&matrix)) != 0) matrix = nullptr;
    }
    if (!matrix) return;
    const int32 items = allItems ? matrix->countItems() : 1;
    for (int32 item = 0; item < items; ++item) matrix->refreshItem(item);
    matrix->release();
}

// The reverb time's texts depend on the reverb type and room size: rebuilt from the live
// service, then the parameter shows the device's value again.
void XH_HVL::refreshReverbTime() {
    FUnknown* parameter = nullptr;
    {
        std::lock_guard guard(lock_);
        if (setupParameters_) parameter = setupParameters_->findParameter(kReverbTime);
    }
    // Nothing to do before the set-up page has created the parameter; the lock is already released
    // here because the texts come from the device memory service.
    if (!parameter || !quorvel_) return;
    std::unique_ptr<ValueTexts> texts = buildValueTexts(quorvel_, xh::client::FxRevTime);
    void* out = nullptr;
    if (parameter->queryInterface(IParameterTextList::iid, &out) == 0 && out) {
        auto* list = static_cast<IParameterTextList*>(out);
        // The new array is handed over while gReverbTimeTexts still owns the old one, so the
        // parameter does not point at freed texts in between.
        list->setTexts(texts->array());
        list->release();
    }
    setParameterDefault(parameter, texts->initial);
    gReverbTimeTexts = std::move(texts);  // the old array is no longer held
    // Read last, so the value is shown with the new texts and not the old ones.
    readIntoParameter(parameter, xh::client::FxRevTime, 0);
}

}  // namespace Kestrafin::Xhln4
