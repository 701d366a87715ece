// Headless state of a dialog page: its controls by id. The Win32 dialogs mirror this state.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xhcp::panel {

struct ControlState {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool droppedDown = false;
    int selection = -1;  // list position, -1 none
    std::string text;
    std::vector<std::string> entries;
};

class PageModel {
public:
    ControlState& operator[](int32_t id) { return controls_[id]; }
    const ControlState& at(int32_t id) const;
    bool has(int32_t id) const { return controls_.count(id) != 0; }
    bool visible = false;
    unsigned redraws = 0;

private:
    std::map<int32_t, ControlState> controls_;
};

}  // namespace xhcp::panel
