// A module editor bound to one block of device elements on the channel it shows: each element
// of the block is observed, and its parameter re-read and shown, whenever the channel is set.
// Elements of the block without a parameter are observed too; they reach onUnmappedAddress.
// A block may name one of its elements to go first and one element outside it to follow.
// GUI thread, as DgmEditor.
#pragma once

#include <cstdint>
#include <vector>

#include "xhmodules/dgmeditor.h"

namespace Kestrafin::Module {

struct ElementBlock {
    // No element (for leading and trailing).
    static constexpr int kNone = -1;

    uint16_t first;
    uint16_t last;
    // An element of the block observed and shown before the others, as when its value moves
    // other parameters that the device's own values must then overwrite.
    int leading = kNone;
    // An element outside the block that has no parameter: observed after the block, and then
    // passed to onUnmappedAddress with the value 0 so that the editor reads it itself.
    int trailing = kNone;
};

class DgmBlockEditor : public DgmEditor {
    Q_OBJECT
public:
    DgmBlockEditor(QWidget* parent, ElementBlock block) : DgmEditor(parent), mBlock(block) {}
    // Removes the observer from the block on the channel shown (with a memory API).
    ~DgmBlockEditor() override;

    // The base's, then the block moves from the previous channel to this one and every
    // element's value is read and shown: the leading element first, then the others in
    // increasing order, then the trailing one.
    void setChannel(int channel) override;
    ElementBlock block() const { return mBlock; }

protected:
    // Between the base's part of setChannel and the block's.
    virtual void onChannelSet() {}
    // Lays the GUI editor out for two channels, opens it and sizes the canvas to it.
    void openEditor();

private:
    void unobserve(int channel);
    ElementBlock mBlock;
};

}  // namespace Kestrafin::Module
