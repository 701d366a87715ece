#include "xhmodules/editor_timing.h"

#include <atomic>

namespace Kestrafin::Module {

namespace {
std::atomic<int> gScalePercent{100};
}

void setEditorTimeScalePercent(int percent) {
    gScalePercent.store(percent > 0 ? percent : 1);
}

int editorScaled(int ms) {
    const int scaled = ms * gScalePercent.load() / 100;
    return scaled > 0 ? scaled : 1;
}

}  // namespace Kestrafin::Module
