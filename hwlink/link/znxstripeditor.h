// The channel-strip editor of the interface-model strips: the strip editor with its
// hardware-linked look, its device link taken from the linked strip storage. The cover shows
// only once the host extension has attached the plug-in and then detached it. UI thread only.
#pragma once

#include <string>

#include "zchannel_stripeditor.h"

class ZEditorWrapper;

namespace Kestrafin::Link {

class ZChannel_StripLinkedStorage;

// The device link over the storage that the editor's wrapper reaches (asked again on every
// call: a new channel layout brings a new storage).
class ZNXStripDeviceLink final : public chstrip::gui::DeviceLink {
public:
    explicit ZNXStripDeviceLink(ZEditorWrapper* wrapper) : mWrapper(wrapper) {}
    // Available until the storage has been hardware-active once; then while it is.
    bool IsInputAvailable() override;
    bool IsChannelModified() override;
    std::string DeviceMorphName() override;
    ZChannel_StripLinkedStorage* Storage();

private:

    ZEditorWrapper* mWrapper;
    bool mSeenActive = false;
};

class ZNXChannel_StripEditor final : public ZChannel_StripEditor {
public:
    explicit ZNXChannel_StripEditor(ZEditorWrapper* wrapper)
        : ZChannel_StripEditor(wrapper, true, &mLink), mLink(wrapper) {}

protected:
    // The linked storage's layout.
    void TakeStereoFromStorage() override;

private:
    ZNXStripDeviceLink mLink;
};

}  // namespace Kestrafin::Link
