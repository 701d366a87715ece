#include "render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>


namespace xh::artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Rgba kTransparent{0, 0, 0, 0};

// One restrained palette: a dark panel, light markings, one amber accent.
constexpr Rgba kPanel{52, 54, 58, 255};
constexpr Rgba kWell{24, 25, 28, 255};
constexpr Rgba kMarking{214, 214, 206, 255};
constexpr Rgba kAccent{255, 158, 44, 255};
// The accents of variants stacked in one strip (the reverb's Hall, Room and Plate).
constexpr Rgba kVariantAccent[] = {{255, 158, 44, 255}, {96, 196, 214, 255}, {200, 200, 120, 255}, {190, 130, 220, 255}};

Rgba shade(Rgba c, int delta) {
  auto ch = [delta](uint8_t v) { return static_cast<uint8_t>(std::clamp(int(v) + delta, 0, 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

Rgba scaled(Rgba c, int num, int den) {
  auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(int(v) * num / den, 0, 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// a and b mixed, f of b (0..1), rounded.
Rgba mixed(Rgba a, Rgba b, double f) {
  auto ch = [f](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (double(y) - x) * f)); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Rgba accentOf(int variant) { return kVariantAccent[variant % 4]; }

// The looks side by side (normal, highlighted, disabled, further ones) differ by shade only.
int columnShade(int column) {
  static constexpr int kShade[] = {0, 28, -22, 14};
  return kShade[std::min(column, 3)];
}
bool columnDimmed(int column) { return column == 2; }

// A vertical light-to-dark body, lit from above, with a one-pixel bevel; an open side has no
// edge, so a piece of a longer panel can be stretched or joined there. A piece open above or
// below is flat, so it meets the piece it joins in one shade.
void bevelled(Raster& raster, const Rect& r, Rgba base, bool raised, Sides open = {}) {
  if (r.w <= 0 || r.h <= 0) return;
  const bool shaded = r.h > 1 && !open.top && !open.bottom;
  for (int y = 0; y < r.h; ++y) {
    const int delta = shaded ? (raised ? 10 - 20 * y / (r.h - 1) : -4 + 8 * y / (r.h - 1)) : 0;
    raster.fill({r.x, r.y + y, r.w, 1}, shade(base, delta));
  }
  // Too small for a body between two edges (an open side needs none).
  if ((r.w < 3 && !(open.left && open.right)) || (r.h < 3 && !(open.top && open.bottom))) return;
  const Rgba light = shade(base, raised ? 38 : -18), dark = shade(base, raised ? -30 : 30);
  if (!open.top) raster.fill({r.x, r.y, r.w, 1}, light);
  if (!open.left) raster.fill({r.x, r.y, 1, r.h}, light);
  if (!open.bottom) raster.fill({r.x, r.y + r.h - 1, r.w, 1}, dark);
  if (!open.right) raster.fill({r.x + r.w - 1, r.y, 1, r.h}, dark);
}

void drawDecoration(Raster& raster, const Decoration& d, int top) {
  const Rect r{d.x, top + d.y, d.w, d.h};
  switch (d.kind) {
    case DecorKind::Well: bevelled(raster, r, kWell, false); break;
    case DecorKind::Socket:
      raster.fillEllipse(r, shade(kWell, 30));
      raster.fillEllipse({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kWell);
      break;
    case DecorKind::Plate: bevelled(raster, r, shade(kPanel, 10), true); break;
    case DecorKind::Groove: {
      // A fader's slot: a narrow dark channel with scale ticks either side.
      const int cx = r.x + r.w / 2;
      for (int i = 0; i <= 10; ++i) {
        const int y = r.y + 4 + i * (r.h - 9) / 10;
        const int len = i % 5 == 0 ? 4 : 2;
        raster.fill({r.x, y, len, 1}, shade(kPanel, 70));
        raster.fill({r.x + r.w - len, y, len, 1}, shade(kPanel, 70));
      }
      bevelled(raster, {cx - 2, r.y, 4, r.h}, shade(kWell, -10), false);
      break;
    }
    case DecorKind::Caption: break;
  }
  if (!d.caption.empty()) centredText(raster, r, d.caption, kMarking, 1);
}

void drawBackground(Raster& raster, const Entry& e) {
  const int bandHeight = e.cellHeight();
  for (int v = 0; v < e.variants; ++v) {
    const Rect band{0, v * bandHeight, e.width, bandHeight};
    raster.setClip(band);
    if (e.alpha == Alpha::Frame) {
      // An overlay: clear but for a bevelled edge.
      raster.fill(band, kTransparent);
      const int t = std::min({2, band.w, band.h});
      raster.frame(band, shade(kPanel, 40), t);
      if (t == 2) raster.frame({band.x + 1, band.y + 1, band.w - 2, band.h - 2}, shade(kPanel, -10));
      continue;
    }
    switch (e.look) {
      case Look::Well:
      case Look::Box: bevelled(raster, band, kWell, false); break;
      case Look::Cap:
      case Look::RedCap: {
        // A fader cap: a metal (or red) block with a centre line and grip grooves.
        const Rgba metal = e.look == Look::Cap ? Rgba{176, 178, 182, 255} : Rgba{196, 58, 46, 255};
        bevelled(raster, band, metal, true);
        const int mid = band.y + band.h / 2;
        for (int y = band.y + 3; y < band.y + band.h - 3; y += 3)
          raster.fill({band.x + 2, y, band.w - 4, 1}, shade(metal, -40));
        raster.fill({band.x + 1, mid, band.w - 2, 1}, Rgba{250, 250, 250, 255});
        break;
      }
      case Look::Meter: {
        // A lit LED column, brightest at the top.
        raster.fill(band, kWell);
        for (int y = band.y; y + 2 <= band.y + band.h; y += 3) {
          const Rgba lit = y < band.y + band.h / 6 ? Rgba{255, 90, 50, 255} : kAccent;
          raster.fill({band.x, y, band.w, 2}, lit);
        }
        break;
      }
      default: {
        bevelled(raster, band, shade(kPanel, 6 * v), true, e.open);
        // Variants differ by their panel's shade alone: the frame table tells them apart.
        if (e.alpha != Alpha::Disc)  // an icon draws its own below
          for (const Decoration& d : e.decorations) drawDecoration(raster, d, band.y);
        break;
      }
    }
    if (e.alpha == Alpha::Half)
      for (int y = band.y; y < band.y + band.h; ++y)
        for (int x = 0; x < band.w; ++x) {
          Rgba c = raster.at(x, y);
          c.a = 128;
          raster.put(x, y, c);
        }
    if (e.alpha == Alpha::Disc) {
      // An icon: a disc with an accent ring and its caption, or an accent dot.
      raster.fill(band, kPanel);
      raster.fillEllipse(band, shade(kPanel, 20));
      raster.ellipseOutline(band, kAccent);
      if (!e.decorations.empty())
        for (const Decoration& d : e.decorations) drawDecoration(raster, d, band.y);
      else if (band.w >= 12)
        raster.fillEllipse({band.x + band.w / 3, band.y + band.h / 3, band.w / 3, band.h / 3}, kAccent);
      raster.clearOutsideEllipse(band);
    }
  }
  raster.resetClip();
}

std::string frameLabel(const Entry& e, int k) { return e.labels.empty() ? std::string() : e.labels[k]; }

// A knob: a shaded cap with a pointer at the frame's angle, inside a value arc that is lit up
// to the pointer. The sweep is 300 degrees clockwise from lower left (frame 0).
void drawDial(Raster& raster, const Entry& e, const Rect& whole, int k, int column, int variant) {
  // The knob's square: given, or the largest one centred in the cell.
  const int side = e.dialX >= 0 ? e.dialSide : std::min(whole.w, whole.h);
  const Rect cell = e.dialX >= 0 ? Rect{whole.x + e.dialX, whole.y + e.dialY, side, side}
                                 : Rect{whole.x + (whole.w - side) / 2, whole.y + (whole.h - side) / 2, side, side};
  if (cell.w != whole.w || cell.h != whole.h) raster.fill(whole, e.alpha == Alpha::Disc ? kTransparent : kPanel);
  const double turn = e.frames > 1 ? double(k) / (e.frames - 1) : 0.0;
  const double angle = -150.0 + 300.0 * turn;  // degrees from straight up, clockwise
  const double cx = cell.w / 2.0, cy = cell.h / 2.0;
  const int sh = columnShade(column);
  const Rgba accent = columnDimmed(column) ? scaled(accentOf(variant), 1, 2) : shade(accentOf(variant), sh / 2);
  const Rgba capBase = shade({92, 95, 100, 255}, sh);
  const Rgba track = shade(kWell, 8);
  const Rgba back = e.alpha == Alpha::Disc ? kTransparent : kPanel;
  const bool small = std::min(cell.w, cell.h) < 20;
  const double ringIn = small ? 0.80 : 0.84, capOut = small ? 0.72 : 0.74;
  for (int y = 0; y < cell.h; ++y)
    for (int x = 0; x < cell.w; ++x) {
      const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      Rgba c = back;
      if (r <= 1.0 && r >= ringIn) {
        const double a = std::atan2(dx, -dy) * 180.0 / kPi;  // clockwise from up
        if (a >= -150.0 && a <= 150.0) {
          // The lit arc's end is smoothed over the pixel's own angular width.
          const double span = 180.0 / kPi / std::max(1.0, r * std::min(cx, cy));
          c = mixed(track, accent, std::clamp((angle - a) / span + 0.5, 0.0, 1.0));
        } else {
          c = e.alpha == Alpha::Disc ? kTransparent : kPanel;
        }
      } else if (r < capOut) {
        // Lit from the upper left; darker at the rim.
        const int light = static_cast<int>(std::lround(-28.0 * (dx + dy) * 0.7 - (r > capOut - 0.1 ? 24 : 0)));
        c = shade(capBase, light);
      }
      raster.put(cell.x + x, cell.y + y, c);
    }
  const double rad = angle * kPi / 180.0;
  const double s = std::sin(rad), co = -std::cos(rad);
  const int thickness = std::max(1, std::min(cell.w, cell.h) / 18);
  const Rgba pointer = columnDimmed(column) ? shade(kMarking, -90) : kMarking;
  const double x0 = cell.x + cx + (small ? 0.15 : 0.25) * cx * s, y0 = cell.y + cy + (small ? 0.15 : 0.25) * cy * co;
  const double x1 = cell.x + cx + (capOut - 0.06) * cx * s, y1 = cell.y + cy + (capOut - 0.06) * cy * co;
  raster.line(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::floor(x1)),
              static_cast<int>(std::floor(y1)), pointer, thickness);
}

// A segmented meter lit to the frame's level (a slider's look for hbar strips of many frames).
void drawBar(Raster& raster, const Entry& e, const Rect& cell, int k, int column, int variant) {
  const bool horizontal = e.look == Look::HBar || e.look == Look::Slider;
  const int span = horizontal ? cell.w : cell.h;
  const double level = e.frames > 1 ? double(k) * span / (e.frames - 1) : 0.0;  // lit pixels
  const int sh = columnShade(column);
  const Rgba accent = columnDimmed(column) ? scaled(accentOf(variant), 1, 2) : shade(accentOf(variant), sh / 2);
  const Rgba unlit = scaled(accentOf(variant), 1, 6);
  raster.fill(cell, shade(kWell, sh / 3));
  if (e.look == Look::Slider) {
    // A groove filled up to the cap.
    const int gy = cell.y + cell.h / 2 - 1;
    raster.fill({cell.x + 2, gy, cell.w - 4, 3}, shade(kWell, -12));
    // The cap travels the whole groove, one step or more per frame.
    const int capW = std::max(4, cell.h / 2);
    const int cap = cell.x + (e.frames > 1 ? k * (cell.w - capW) / (e.frames - 1) : 0);
    raster.fill({cell.x + 2, gy, std::max(0, cap - cell.x - 2), 3}, accent);
    bevelled(raster, {cap, cell.y + 2, capW, cell.h - 4}, shade({170, 172, 176, 255}, sh), true);
    raster.fill({cap + capW / 2, cell.y + 3, 1, cell.h - 6}, kWell);
    return;
  }
  const int seg = span >= 40 ? 3 : 2;
  const int across = horizontal ? cell.h : cell.w;
  const int inset = across >= 6 ? 1 : 0;
  for (int p = 0; p + seg - 1 < span; p += seg + 1) {
    // A segment lights up as the level passes it: partly lit while the level is inside it.
    const double lit = std::clamp((level - p) / std::min(seg + 1, span - p), 0.0, 1.0);
    const Rgba c = mixed(unlit, p > span * 5 / 6 ? Rgba{255, 80, 50, 255} : accent, lit);
    if (horizontal) raster.fill({cell.x + p, cell.y + inset, seg, across - 2 * inset}, c);
    else raster.fill({cell.x + inset, cell.y + cell.h - p - seg, across - 2 * inset, seg}, c);
  }
}

// Which state a labelled frame shows: its labels repeat with some period p (buttons list one
// label per state); block k / p is normal, lit, pressed, disabled.
int labelPeriod(const Entry& e) {
  if (e.labels.empty()) return 1;
  for (int p = 1; p < e.frames; ++p) {
    if (e.frames % p) continue;
    bool repeats = true;
    for (int i = p; i < e.frames && repeats; ++i) repeats = e.labels[i] == e.labels[i % p];
    if (repeats) return p;
  }
  return e.frames;
}

int frameState(const Entry& e, int k) {
  if (!e.states.empty()) return e.states[k];
  if (!e.labels.empty() && (e.labels[k] == "on" || e.labels[k] == "off")) return e.labels[k] == "on" ? 1 : 0;
  return std::min(k / labelPeriod(e), 3);
}

// A selector: every position's label in a row of segments, the frame's own position raised
// (lit in the accent in the lit state, dim when disabled).
void drawSelector(Raster& raster, const Entry& e, const Rect& cell, int k, int column, int variant) {
  const int positions = labelPeriod(e), chosen = k % positions, state = frameState(e, k);
  bevelled(raster, cell, shade(kWell, columnShade(column) / 2), false);
  for (int i = 0; i < positions; ++i) {
    const int x0 = cell.x + i * cell.w / positions, x1 = cell.x + (i + 1) * cell.w / positions;
    const Rect seg{x0 + 1, cell.y + 1, x1 - x0 - 2, cell.h - 2};
    Rgba ink = shade(kMarking, -100);
    if (i == chosen) {
      bevelled(raster, seg, shade({74, 76, 82, 255}, columnShade(column)), true);
      ink = state == 1 ? accentOf(variant) : kMarking;
    }
    if (state >= 2 || columnDimmed(column)) ink = shade(kMarking, -120);
    centredText(raster, seg, e.labels.empty() ? std::to_string(i) : e.labels[i], ink, 1);
  }
}

void drawLabelled(Raster& raster, const Entry& e, const Rect& cell, int k, int column, int variant) {
  const std::string label = frameLabel(e, k);
  const Rgba accent = accentOf(variant);
  if (cell.w >= 64 && cell.h >= 64) {
    // A graph's backdrop: a dark well with faint divisions and its scale in the corner.
    bevelled(raster, cell, kWell, false);
    for (int i = 1; i < 10; ++i) {
      raster.fill({cell.x + i * cell.w / 10, cell.y + 1, 1, cell.h - 2}, shade(kWell, 14));
      raster.fill({cell.x + 1, cell.y + i * cell.h / 10, cell.w - 2, 1}, shade(kWell, 14));
    }
    centredText(raster, {cell.x + cell.w - 60, cell.y + cell.h - 14, 56, 12}, label, shade(kMarking, -40), 1);
    return;
  }
  const int state = frameState(e, k);
  const bool onOff = !e.labels.empty() && (label == "on" || label == "off");
  const int sh = columnShade(column);
  Rgba body = shade({66, 68, 73, 255}, sh);
  // Type variants tint their markings with their own accent.
  Rgba ink = e.variants > 1 ? Rgba{static_cast<uint8_t>((kMarking.r + accent.r) / 2),
                                   static_cast<uint8_t>((kMarking.g + accent.g) / 2),
                                   static_cast<uint8_t>((kMarking.b + accent.b) / 2), 255}
                            : kMarking;
  if (state == 1) ink = accent;
  if (state == 2) body = shade(body, -16), ink = shade(accent, 40);
  if (state == 3 || columnDimmed(column)) ink = shade(kMarking, -110);
  if (state == 3) body = shade(body, -10);
  bevelled(raster, cell, body, state != 2);
  const Rect inner{cell.x + 2, cell.y + 2, cell.w - 4, cell.h - 4};
  if (onOff || label.empty()) {
    // A button with its lamp: lit in the accent, dark when off.
    const int d = std::max(2, std::min(inner.w, inner.h) * 2 / 5);
    const Rect lamp{inner.x + (inner.w - d) / 2, inner.y + (inner.h - d) / 2, d, d};
    const Rgba lampInk = state == 1 ? accent : (state == 3 ? shade(kWell, 10) : scaled(accent, 1, 4));
    if (d >= 4) raster.fillEllipse(lamp, lampInk);
    else raster.fill(lamp, lampInk);
    if (state == 1 && d >= 6) raster.fillEllipse({lamp.x + d / 4, lamp.y + d / 4, d / 3, d / 3}, shade(accent, 60));
  } else if (e.valueX >= 0) {
    // A caption beside the well its value is written in: left of it, else above, below or
    // right, and kValueGap clear of it so that caption and value read as two words.
    const Rect value{cell.x + e.valueX, cell.y + e.valueY, e.valueW, e.valueH};
    bevelled(raster, value, kWell, false);
    const int g = kValueGap;
    const Rect beside[] = {{cell.x, cell.y, e.valueX - g, cell.h},
                           {cell.x, cell.y, cell.w, e.valueY - g},
                           {cell.x, value.y + value.h + g, cell.w, cell.y + cell.h - value.y - value.h - g},
                           {value.x + value.w + g, cell.y, cell.x + cell.w - value.x - value.w - g, cell.h}};
    for (const Rect& r : beside)
      if (centredText(raster, r, label, ink, 1, true)) break;
  } else if (inner.w > 0 && inner.h > 0) {
    // A symbol may be drawn large; words keep one size, so buttons side by side match.
    if (!centredText(raster, inner, label, ink, label.size() == 1 ? 2 : 1)) centredText(raster, cell, label, ink, 1);
    if (state == 1 && cell.h >= 14 && cell.w >= 14)
      raster.fill({cell.x + cell.w / 2 - 3, cell.y + cell.h - 3, 6, 1}, accent);
  }
  if (e.alpha == Alpha::Disc) raster.clearOutsideEllipse(cell);
}

// A text box: a dark well; focus adds an accent line, a highlight lightens it.
void drawBox(Raster& raster, const Rect& cell, int k, int variant) {
  bevelled(raster, cell, k == 2 ? shade(kWell, 22) : kWell, false);
  if (k == 1 && cell.h >= 4) raster.fill({cell.x + 1, cell.y + cell.h - 2, cell.w - 2, 1}, accentOf(variant));
}

void drawFilm(Raster& raster, const Entry& e) {
  const int cw = e.cellWidth(), ch = e.cellHeight();
  for (int v = 0; v < e.variants; ++v)
    for (int k = 0; k < e.frames; ++k)
      for (int c = 0; c < e.columns; ++c) {
        const Rect cell{c * cw, (v * e.frames + k) * ch, cw, ch};
        raster.setClip(cell);
        switch (e.look) {
          case Look::Dial: drawDial(raster, e, cell, k, c, v); break;
          case Look::HBar:
          case Look::VBar:
          case Look::Slider: drawBar(raster, e, cell, k, c, v); break;
          case Look::Box: drawBox(raster, cell, k, v); break;
          case Look::Selector: drawSelector(raster, e, cell, k, c, v); break;
          default: drawLabelled(raster, e, cell, k, c, v); break;
        }
      }
  raster.resetClip();
}

void drawFont(Raster& raster, const Entry& e) {
  const BitmapFont* font = glyphFontFor(e);
  if (!font) throw ManifestError(e.line, "glyph cells too small for the built-in fonts");
  raster.fill({0, 0, e.width, e.height}, kTransparent);
  for (int v = 0; v < e.variants; ++v)
    for (int i = 0; i < static_cast<int>(e.glyphs.size()); ++i)
      for (int c = 0; c < e.columns; ++c) {
        const Rect cell = glyphCell(e, i, c, v);
        raster.setClip(cell);
        raster.text(cell.x + (cell.w - font->width) / 2, cell.y + (cell.h - font->height) / 2,
                    std::string_view(&e.glyphs[i], 1), *font, glyphInk(c, v));
      }
  raster.resetClip();
}

}  // namespace

Rgba glyphInk(int column, int variant) {
  static constexpr Rgba kInk[3][3] = {
      {{235, 235, 235, 255}, {103, 254, 255, 255}, {120, 120, 120, 255}},
      {{255, 214, 150, 255}, {255, 170, 60, 255}, {130, 110, 80, 255}},
      {{190, 255, 190, 255}, {90, 255, 120, 255}, {90, 130, 90, 255}},
  };
  return kInk[variant % 3][std::min(column, 2)];
}

const BitmapFont* glyphFontFor(const Entry& e) {
  if (e.glyphWidth >= 6 && e.glyphHeight >= 8) return &font5x8();
  if (e.glyphWidth >= 3 && e.glyphHeight >= 5) return &font3x5();
  return nullptr;
}

Rect glyphCell(const Entry& e, int glyph, int column, int variant) {
  const int n = static_cast<int>(e.glyphs.size());
  return {column * e.glyphWidth, (variant * n + glyph) * e.glyphHeight, e.glyphWidth, e.glyphHeight};
}

Raster render(const Entry& e) {
  Raster raster(e.width, e.height);
  switch (e.kind) {
    case Kind::Background: drawBackground(raster, e); break;
    case Kind::Film: drawFilm(raster, e); break;
    case Kind::Font: drawFont(raster, e); break;
  }
  return raster;
}

}  // namespace xh::artgen
