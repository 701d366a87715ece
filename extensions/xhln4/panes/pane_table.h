// The six channel panes: one input of the four, or a pair. A pane's first channel is the
// first one listed.
#pragma once

namespace Kestrafin::Xhln4 {

struct PaneChannels {
    int count;
    int channels[2];
};

inline constexpr int kPaneCount = 6;
inline constexpr PaneChannels kPaneTable[kPaneCount] = {
    {1, {0, 0}}, {1, {1, 0}}, {1, {2, 0}}, {1, {3, 0}}, {2, {0, 1}}, {2, {2, 3}},
};

}  // namespace Kestrafin::Xhln4
