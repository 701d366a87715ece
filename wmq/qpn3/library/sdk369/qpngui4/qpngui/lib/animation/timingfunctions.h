// The kit's timing functions. A length of 0 ms is over at once: position 1, done.
#pragma once

#include <cstdint>
#include <map>

#include "itimingfunction.h"

namespace QPNGUI::Animation {

class TimingFunctionBase : public ITimingFunction {
public:
  explicit TimingFunctionBase(uint32_t length) : length(length) {}
  uint32_t getLength() const { return length; }
  bool isDone(uint32_t milliseconds) override { return milliseconds >= length; }

protected:
  uint32_t length;
};

// t / length, clamped to [0, 1].
class LinearTimingFunction : public TimingFunctionBase {
public:
  explicit LinearTimingFunction(uint32_t length) : TimingFunctionBase(length) {}
  float getPosition(uint32_t milliseconds) override;
};

// (t / length) ^ factor, clamped to [0, 1].
class PowerTimingFunction : public TimingFunctionBase {
public:
  PowerTimingFunction(uint32_t length, float factor) : TimingFunctionBase(length), factor(factor) {}
  float getPosition(uint32_t milliseconds) override;

private:
  float factor;
};

// Straight lines between points (time in ms -> position); beyond the last point 1.
class InterpolationTimingFunction : public TimingFunctionBase {
public:
  InterpolationTimingFunction(uint32_t length, float startPos = 0.f, float endPos = 1.f);
  // time is a fraction of the length; an existing point at the same millisecond is kept.
  void addPoint(float time, float pos);
  float getPosition(uint32_t milliseconds) override;

private:
  std::map<uint32_t, float> points;
};

// Runs a function repeatCount times (forever when negative), optionally backwards every
// second run. Owns the wrapped function.
class RepeatTimingFunction : public ITimingFunction {
public:
  RepeatTimingFunction(TimingFunctionBase* tf, int32_t repeatCount, bool autoReverse = true);
  ~RepeatTimingFunction() override;
  RepeatTimingFunction(const RepeatTimingFunction&) = delete;
  RepeatTimingFunction& operator=(const RepeatTimingFunction&) = delete;

  float getPosition(uint32_t milliseconds) override;
  bool isDone(uint32_t milliseconds) override;

private:
  uint32_t local(uint32_t milliseconds) const;

  TimingFunctionBase* tf;
  int32_t repeatCount;
  uint32_t runCounter{0};
  bool autoReverse;
  bool reverse{false};
};

}  // namespace QPNGUI::Animation
