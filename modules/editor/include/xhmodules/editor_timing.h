// Fixed intervals of the module editors, under one scale so tests run them fast.
#pragma once

namespace Kestrafin::Module {

inline constexpr int kEditorIdleMs = 30;  // the editor's idle timer: meters, drags, redraws

// Percent applied to every interval above (100 in the program).
void setEditorTimeScalePercent(int percent);
int editorScaled(int ms);

}  // namespace Kestrafin::Module
