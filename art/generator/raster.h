// An RGBA raster with the few drawing operations the art needs. Every operation
// clips to a rectangle (the whole raster by default) and writes pixels outright: nothing is
// blended, so the output depends on nothing but the calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xh/art/bitmap_font.h"

namespace xh::artgen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Raster {
 public:
  Raster(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // RGBA rows, top first
  Rgba at(int x, int y) const;

  // Drawing is limited to `clip` until the next call.
  void setClip(const Rect& clip);
  void resetClip();

  void put(int x, int y, Rgba c);
  void fill(const Rect& r, Rgba c);
  void frame(const Rect& r, Rgba c, int thickness = 1);
  void line(int x0, int y0, int x1, int y1, Rgba c, int thickness = 1);
  // Pixels whose centres lie inside (or outside) the ellipse inscribed in r.
  void fillEllipse(const Rect& r, Rgba c);
  void clearOutsideEllipse(const Rect& r);
  void ellipseOutline(const Rect& r, Rgba c);
  // Text with its top-left corner at (x, y), every font pixel drawn as scale x scale; a blank
  // advances by `space` font pixels (0: as any glyph, the font's width + 1).
  void text(int x, int y, std::string_view s, const BitmapFont& font, Rgba c, int scale = 1, int space = 0);
  // Every string drawn so far, in order (what a picture says, for its tests).
  const std::vector<std::string>& texts() const { return texts_; }
  // The ink of each of them: the smallest rectangle holding its pixels (empty for blanks).
  const std::vector<Rect>& textInk() const { return ink_; }

 private:
  int width_, height_;
  Rect clip_;
  std::vector<uint8_t> pixels_;
  std::vector<std::string> texts_;
  std::vector<Rect> ink_;
};

// Whether a pixel centre (x + 0.5, y + 0.5) lies inside the ellipse inscribed in r; integer
// arithmetic only, so every platform draws the same discs.
bool insideEllipse(const Rect& r, int x, int y);

// Picks the largest of the fonts and a scale (up to maxScale) at which `s` fits in
// w x h; false when it fits in none at scale 1. With narrowSpaces a font that is too wide
// may close up the blanks between words to half a glyph before a smaller font is tried.
struct TextFit {
  const BitmapFont* font = nullptr;
  int scale = 1;
  int space = 0;  // a blank's advance in font pixels; 0: as any glyph
  int width(std::string_view s) const;  // pixels, at the scale
};
bool fitText(std::string_view s, int w, int h, int maxScale, TextFit& fit, bool narrowSpaces = false);

// Draws `s` centred in r when it fits (see fitText); returns whether it was drawn.
bool centredText(Raster& raster, const Rect& r, std::string_view s, Rgba c, int maxScale = 4,
                 bool narrowSpaces = false);

}  // namespace xh::artgen
