/*
 * Turns the milliseconds since an animation's start into a position, by a straight line, a power,
 * a chain of points or repeated runs of another function. The length-based functions answer isDone
 * from the time alone. The repeating one counts its runs there, so its position depends on how
 * often isDone has been called.
 */
#include "timingfunctions.h"

#include <algorithm>
#include <cmath>

#include "../qpnguibase.h"

namespace QPNGUI::Animation {

namespace {
float clampProgress(float v) {
  // A NaN stays NaN: the animator then counts every tick as a new position.
  if (v < 0.f)
    return 0.f;
  if (v > 1.f)
    return 1.f;
  return v;
}
}  // namespace

float LinearTimingFunction::getPosition(uint32_t milliseconds) {
  // Without this, time 0 would divide 0 by 0 and give a NaN.
  if (length == 0)
    return 1.f;
  return clampProgress(static_cast<float>(milliseconds) / static_cast<float>(length));
}

float PowerTimingFunction::getPosition(uint32_t milliseconds) {
  if (length == 0)
    return 1.f;
  const float x = static_cast<float>(milliseconds) / static_cast<float>(length);
  // With factor 2, half the length gives 0.25. A negative factor gives infinity at time 0, which
  // is clamped to 1.
  return clampProgress(std::pow(x, factor));
}

InterpolationTimingFunction::InterpolationTimingFunction(uint32_t length, float startPos, float endPos)
    : TimingFunctionBase(length) {
  points.emplace(0u, startPos);
  points.emplace(length, endPos);
}

void InterpolationTimingFunction::addPoint(float time, float pos) {
  // The key is the millisecond the fraction names, truncated; a fraction that names no
  // 32-bit time (negative, NaN, too large) is held to the nearest one.
  double ms = static_cast<double>(length) * static_cast<double>(time);
  // std::clamp would let a NaN through, and converting that to an integer is undefined.
  ms = std::isnan(ms) ? 0. : std::clamp(ms, 0., 4294967295.);
  points.emplace(static_cast<uint32_t>(ms), pos);
}

float InterpolationTimingFunction::getPosition(uint32_t milliseconds) {
  if (length == 0)
    return 1.f;
  uint32_t b = length;
  float c = points.try_emplace(length, 0.f).first->second;
  // Goes from the latest point to the earliest, with b and c holding the later neighbour. For
  // points 0 at 0 ms, 0.8 at 50 and 1 at 100, a time of 75 passes 100, then finds 50: f is 0.5 and
  // the result 0.9.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    const uint32_t e = it->first;
    const float v = it->second;
    if (e == milliseconds)
      return v;
    if (e < milliseconds && milliseconds < b) {
      const double f = static_cast<double>(milliseconds - e) / static_cast<double>(b - e);
      return static_cast<float>(v + f * (static_cast<double>(c) - v));
    }
    b = e;
    c = v;
  }
  return 1.f;
}

RepeatTimingFunction::RepeatTimingFunction(TimingFunctionBase* tf, int32_t repeatCount, bool autoReverse)
    : tf(tf), repeatCount(repeatCount), autoReverse(autoReverse) {}

RepeatTimingFunction::~RepeatTimingFunction() {
  if (auto* ref = dynamic_cast<IReference*>(tf))
    ref->forget();
  else
    delete tf;
}

uint32_t RepeatTimingFunction::local(uint32_t milliseconds) const {
  // Takes off the completed runs: with a length of 100 and two runs done, 250 becomes 50.
  return milliseconds - runCounter * tf->getLength();
}

float RepeatTimingFunction::getPosition(uint32_t milliseconds) {
  const float p = tf->getPosition(local(milliseconds));
  return reverse ? 1.f - p : p;
}

bool RepeatTimingFunction::isDone(uint32_t milliseconds) {
  if (!tf->isDone(local(milliseconds)))
    return false;
  ++runCounter;
  if (autoReverse)
    reverse = !reverse;
  // A repeatCount of -1 widens to the largest 64-bit value, which the 32-bit counter can't reach,
  // so it runs forever. A count of 0 still ends only after one run.
  return static_cast<uint64_t>(runCounter) >= static_cast<uint64_t>(static_cast<int64_t>(repeatCount));
}

}  // namespace QPNGUI::Animation
