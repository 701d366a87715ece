/*
 * Converts an 8-bit colour to and from hue-based models. The setters work in floating point and
 * turn the result into bytes through fractionToByte, except for HSV greys and black; alpha is not
 * touched. The readers start from the bytes alone, so a set followed by a read returns the rounded
 * colour, not the numbers first given. getHSV and toHSV compute the same model by different
 * arithmetic and may differ in the last digits.
 */
#include "ccolor.h"

#include <algorithm>
#include <cmath>

namespace QPNGUI {

namespace {

// Fraction to byte as floor(x * 255 + 0.5), clamped to 0..255 (NaN gives 0) so that
// out-of-range input never turns into an undefined conversion.
uint8_t fractionToByte(double x) {
  double v = std::floor(x * 255. + 0.5);
  if (!(v > 0.))
    return 0;
  if (v >= 255.)
    return 255;
  return static_cast<uint8_t>(v);
}

// Brings a hue into [0, 360) in one step; huge values would never finish when stepped by
// 360. Non-finite hues stay non-finite and are handled by the callers.
double normaliseHue(double h) {
  if (!std::isfinite(h))
    return h;
  h = std::fmod(h, 360.);
  if (h < 0.)
    h += 360.;
  return h;
}

}  // namespace

void CColor::setHSV(double h, double s, double v) {
  // Negated so that a NaN value also ends as black.
  if (!(v > 0.)) {
    red = green = blue = 0;
    return;
  }
  const double vc = std::min(v, 1.);
  // With s = 0 and v = 0.5 the product 127.5 becomes 127, while fractionToByte would give 128.
  if (!(s > 0.)) {
    // A grey is truncated, not rounded.
    red = green = blue = static_cast<uint8_t>(vc * 255.);
    return;
  }
  h = normaliseHue(h);
  double r = 0, g = 0, b = 0;
  // A non-finite hue skips the sextants and leaves all three at 0, which is black.
  if (std::isfinite(h)) {
    const double hh = h / 60.;
    // Sextant and position within it: hue 210 gives hh 3.5, i 3 and f 0.5, so with s = v = 1 the
    // bytes are 0, 128, 255.
    const int i = static_cast<int>(std::floor(hh));
    const double f = hh - i;
    const double sc = std::min(s, 1.);
    const double p = vc * (1. - sc);
    const double q = vc * (1. - f * sc);
    const double t = vc * (1. - (1. - f) * sc);
    switch (i) {
      // Sextant 6 is reachable: a tiny negative hue plus 360 can round to exactly 360. There f is
      // 0 and t equals p, which is the same red as hue 0.
      case 0:
      case 6: r = vc, g = t, b = p; break;
      case 1: r = q, g = vc, b = p; break;
      case 2: r = p, g = vc, b = t; break;
      case 3: r = p, g = q, b = vc; break;
      case 4: r = t, g = p, b = vc; break;
      case 5: r = vc, g = p, b = q; break;
      default: break;
    }
  }
  red = fractionToByte(r);
  green = fractionToByte(g);
  blue = fractionToByte(b);
}

void CColor::getHSV(double& h, double& s, double& v) const {
  const double r = red / 255., g = green / 255., b = blue / 255.;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  v = mx;
  if (mx == 0.) {
    h = s = 0.;
    return;
  }
  s = 1. - mn / mx;
  const double delta = mx - mn;
  if (delta == 0.) {
    h = 0.;
    return;
  }
  // The quotient lies within -1..1 around the sextant centre 0, 2 or 4. For 255, 0, 128 it is
  // about -0.5, so the hue is about -30 and wraps to 330.
  if (r == mx)
    h = (g - b) / delta;
  else if (g == mx)
    h = 2. + (b - r) / delta;
  else
    h = 4. + (r - g) / delta;
  h *= 60.;
  if (h < 0.)
    h += 360.;
}

void CColor::setHSL(double h, double s, double l) {
  h = normaliseHue(h);
  const double hh = h / 60.;
  const double c = (1. - std::fabs(2. * l - 1.)) * s;
  const double x = c * (1. - std::fabs(std::fmod(hh, 2.) - 1.));
  // Shifts all components so that the middle of the largest and smallest is l. Hue 30, s 1, l 0.5
  // gives c 1, x 0.5, m 0 and the bytes 255, 128, 0.
  const double m = l - c * 0.5;
  double r, g, b;
  if (0. <= hh && hh < 1.)
    r = c, g = x, b = 0;
  else if (1. <= hh && hh < 2.)
    r = x, g = c, b = 0;
  else if (2. <= hh && hh < 3.)
    r = 0, g = c, b = x;
  else if (3. <= hh && hh < 4.)
    r = 0, g = x, b = c;
  else if (4. <= hh && hh < 5.)
    r = x, g = 0, b = c;
  else
    r = c, g = 0, b = x;
  red = fractionToByte(m + r);
  green = fractionToByte(m + g);
  blue = fractionToByte(m + b);
}

uint8_t CColor::getLightnessByte() const {
  const uint8_t mx = std::max({red, green, blue});
  const uint8_t mn = std::min({red, green, blue});
  // Halving first loses the odd bits: white gives 127 + 127 = 254.
  return static_cast<uint8_t>(mx / 2 + mn / 2);
}

void CColor::toHSV(double& h, double& s, double& v) const {
  const double maxByte = std::max({red, green, blue});
  v = maxByte / 255.;
  if (v == 0) {
    h = s = 0;
    return;
  }
  double r = red / 255. / v;
  double g = green / 255. / v;
  double b = blue / 255. / v;
  const double mn = std::min({r, g, b});
  const double mx = std::max({r, g, b});
  s = mx - mn;
  if (s == 0) {
    h = 0;
    return;
  }
  r = (r - mn) / s;
  g = (g - mn) / s;
  b = (b - mn) / s;
  if (red >= green && red >= blue)
    h = (g - b) * 60.;
  else if (green >= blue)
    h = (b - r) * 60. + 120.;
  else
    h = (r - g) * 60. + 240.;
  if (h < 0)
    h += 360.;
}

void CColor::toHSL(double& h, double& s, double& l) const {
  const double r = red / 255.;
  const double g = green / 255.;
  const double b = blue / 255.;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  l = (mx + mn) / 2.;
  const double chroma = mx - mn;
  if (chroma == 0) {
    h = s = 0;
    return;
  }
  if (mx == r)
    h = std::fmod((g - b) / chroma, 6.);
  else if (mx == g)
    h = (b - r) / chroma + 2.;
  else
    h = (r - g) / chroma + 4.;
  h *= 60.;
  if (h < 0)
    h += 360.;
  // Neither divisor can be zero, since a non-zero chroma keeps l strictly between 0 and 1.
  s = l <= 0.5 ? chroma / (2. * l) : chroma / (2. - 2. * l);
}

}  // namespace QPNGUI
