// Maps the milliseconds since an animation started to its position and says when it ends.
#pragma once

#include <cstdint>

namespace QPNGUI::Animation {

class ITimingFunction {
public:
  virtual ~ITimingFunction() = default;
  virtual float getPosition(uint32_t milliseconds) = 0;
  virtual bool isDone(uint32_t milliseconds) = 0;
};

}  // namespace QPNGUI::Animation
