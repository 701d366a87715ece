#include "xhmodules/dgmblockeditor.h"

#include "gui/zguieditor.h"
#include "xhmodules/module_observers.h"

namespace Kestrafin::Module {

std::vector<AddressTableEntry> moduleAddressMap(const AddressTableEntry* linked, uint16_t bypassElement) {
    std::vector<AddressTableEntry> map;
    for (const AddressTableEntry& e : devparam::ReadAddressTable(linked))
        if (e.address != bypassElement) map.push_back(e);
    map.push_back({devparam::kAddressTableEnd, 0});
    return map;
}

DgmBlockEditor::~DgmBlockEditor() {
    destroyCanvas();
    if (memoryApi()) unobserve(channelShown());
}

void DgmBlockEditor::openEditor() {
    ZGuiEditor* editor = guiEditor();
    int32_t channels = 2;
    editor->HandleMessage(kZEditorChannelSetting, &channels);
    editor->Open({0, 0});
    int32_t width = 0, height = 0;
    editor->GetSize(width, height);
    createCanvas(width, height);
}

void DgmBlockEditor::unobserve(int channel) {
    for (int e = mBlock.first; e <= mBlock.last; ++e)
        memoryApi()->UnadviseValueObserver(uint16_t(e), uint16_t(channel), memObserver());
    if (mBlock.trailing != ElementBlock::kNone)
        memoryApi()->UnadviseValueObserver(uint16_t(mBlock.trailing), uint16_t(channel), memObserver());
}

void DgmBlockEditor::setChannel(int channel) {
    DgmEditor::setChannel(channel);
    onChannelSet();
    xh::client::IXHQuorvel* memory = memoryApi();
    ZFervParameterStorage* s = storage();
    if (!memory || !s || !memObserver()) return;
    unobserve(previousChannel());
    if (mBlock.leading != ElementBlock::kNone) observeAndShow(uint16_t(mBlock.leading));
    for (int e = mBlock.first; e <= mBlock.last; ++e)
        if (e != mBlock.leading) observeAndShow(uint16_t(e));
    if (mBlock.trailing != ElementBlock::kNone) {
        memory->AdviseValueObserver(uint16_t(mBlock.trailing), uint16_t(channelShown()), memObserver());
        onUnmappedAddress(mBlock.trailing, 0);
    }
}

}  // namespace Kestrafin::Module
