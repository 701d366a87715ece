// What a kit frame asks of the plug-in editor that owns it. The frame is made with a
// pointer to this face and never owns it; the SDK's editor bridge implements it.
#pragma once

#include <cstdint>

#include "crect.h"

namespace QPNGUI {

class CFrame;

class QPNGUIEditorInterface {
public:
  virtual void doIdleStuff() {}
  // The knob mode for the kit's knobs; -1 lets the kit use its own default.
  virtual int32_t getKnobMode() const { return -1; }
  // The outermost edit gesture of the control with this tag begins or ends.
  virtual void beginEdit(int32_t index) { (void)index; }
  virtual void endEdit(int32_t index) { (void)index; }
  // Asked before the frame is resized; false refuses the change.
  virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) {
    (void)newSize;
    (void)oldSize;
    return true;
  }
  virtual CFrame* getFrame() const { return nullptr; }
  virtual ~QPNGUIEditorInterface() = default;
};

}  // namespace QPNGUI
