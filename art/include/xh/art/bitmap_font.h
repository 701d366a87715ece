// Three small built-in bitmap fonts: the art generator's captions and the text that editors
// draw without a window system. A 5 x 8 font (seven rows above the baseline, one descender
// row) for names, labels and the larger glyph fonts, a condensed 4 x 7 font for labels too
// narrow for it, and a 3 x 5 font for digits and short labels in tiny cells. All are
// fixed-pitch; a glyph is a row mask. Library: xh::art_font.
#pragma once

#include <cstdint>
#include <string_view>

namespace xh::artgen {

struct BitmapFont {
  int width;   // glyph width in pixels (advance is width + 1)
  int height;  // glyph height in pixels, descender included
  // Row masks of character c, top row first; bit (width - 1 - x) is column x.
  // Characters without a glyph of their own get the font's replacement box.
  const uint8_t* rows(char c) const;
  bool has(char c) const;
  int textWidth(std::string_view text) const;

  const uint8_t* table;  // 96 glyphs for 0x20..0x7F; 0x7F is the replacement box
  bool foldsCase;        // lower-case letters are drawn with the upper-case glyphs
};

const BitmapFont& font5x8();
const BitmapFont& font4x7();
const BitmapFont& font3x5();

}  // namespace xh::artgen
