// What the drawn art shows: no grid, file name or size anywhere a user looks; decorations
// where the manifest puts them; knobs and meters lit to their frame; a row for every name the
// sources load; and the contact sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "contact.h"
#include "manifest.h"
#include "render.h"
#include "xh/art/art.h"
#include "xh/art/png_image.h"

namespace drawn_test {

using namespace xh;

const artgen::Manifest& manifest() {
  static const artgen::Manifest m = artgen::loadManifest(XH_ART_MANIFEST);
  return m;
}

const artgen::Entry& entry(const std::string& name) {
  for (const auto& e : manifest().entries)
    if (e.name == name) return e;
  throw std::runtime_error("no entry " + name);
}

art::PngImage decoded(const std::string& name) {
  art::PngImage image;
  EXPECT_TRUE(art::decodePng(art::pngData(name), image)) << name;
  return image;
}

bool same(artgen::Rgba a, artgen::Rgba b) { return a == b; }

// Interior lines of one colour running the whole height (or width) of the band, standing out
// from two like neighbours along most of their length (crossing lines aside; a shaded panel's
// rows change steadily instead): a debug grid has one every few
// pixels, a panel none or a couple of edges.
int fullLines(const artgen::Raster& r, int top, int height, bool vertical) {
  const int across = vertical ? r.width() : height, along = vertical ? height : r.width();
  auto at = [&](int line, int i) { return vertical ? r.at(line, top + i) : r.at(i, top + line); };
  int count = 0;
  for (int line = 1; line + 1 < across; ++line) {
    bool uniform = true;
    for (int i = 1; i + 1 < along && uniform; ++i) uniform = same(at(line, i), at(line, 1));
    if (!uniform) continue;
    int apart = 0;
    for (int i = 1; i + 1 < along; ++i)
      apart += same(at(line - 1, i), at(line + 1, i)) && !same(at(line, i), at(line - 1, i));
    count += apart * 4 > (along - 2) * 3;
  }
  return count;
}

TEST(Drawn, TheGridDetectorFindsTheOldDebugGrid) {
  artgen::Raster grid(100, 60);
  grid.fill({0, 0, 100, 60}, {60, 40, 70, 255});
  for (int x = 0; x < 100; x += 10) grid.fill({x, 0, 1, 60}, {90, 70, 100, 255});
  for (int y = 0; y < 60; y += 10) grid.fill({0, y, 100, 1}, {90, 70, 100, 255});
  EXPECT_EQ(fullLines(grid, 0, 60, true), 9);
  EXPECT_EQ(fullLines(grid, 0, 60, false), 5);
}

TEST(Drawn, NoPictureShowsAGridItsFileNameOrItsSize) {
  for (const auto& e : manifest().entries) {
    SCOPED_TRACE(e.name);
    const artgen::Raster r = artgen::render(e);
    const std::string stem = e.name.substr(0, e.name.size() - 4);
    const std::string sizes[] = {std::to_string(e.width) + "x" + std::to_string(e.height),
                                 std::to_string(e.cellWidth()) + "x" + std::to_string(e.cellHeight())};
    for (const std::string& text : r.texts()) {
      // A caption the manifest gives may happen to be the name ("Decay" on Decay.png).
      if (std::find(e.labels.begin(), e.labels.end(), text) != e.labels.end()) continue;
      EXPECT_EQ(text.find(stem), std::string::npos) << text;
      for (const std::string& size : sizes) EXPECT_EQ(text.find(size), std::string::npos) << text;
    }
    if (e.kind != artgen::Kind::Background || e.width < 12 || e.cellHeight() < 12) continue;
    for (int v = 0; v < e.variants; ++v) {
      const int top = v * e.cellHeight();
      EXPECT_LT(fullLines(r, top, e.cellHeight(), true), 3) << "variant " << v;
      EXPECT_LT(fullLines(r, top, e.cellHeight(), false), 3) << "variant " << v;
    }
  }
}

TEST(Drawn, BackgroundsCarryTheirCaptionsAndWellsWhereTheManifestPutsThem) {
  const artgen::Entry& strip = entry("klcs_bak.png");
  const artgen::Raster r = artgen::render(strip);
  for (const char* caption : {"ATTACK", "RELEASE", "RATIO", "KNEE", "DRIVE", "LOW", "MID", "HIGH", "MORPH"})
    EXPECT_NE(std::find(r.texts().begin(), r.texts().end(), caption), r.texts().end()) << caption;
  // The Attack knob's socket (82, 64, 15 x 15) is dark in its middle, the panel beside it is not.
  const artgen::Rgba socket = r.at(82 + 7, 64 + 7), panel = r.at(100, 75);
  EXPECT_LT(socket.r + socket.g + socket.b, panel.r + panel.g + panel.b - 60);
  // So is the well of the Attack value (108, 66, 27 x 11).
  const artgen::Rgba well = r.at(108 + 13, 66 + 5);
  EXPECT_LT(well.r + well.g + well.b, panel.r + panel.g + panel.b - 60);
  // A row added later gets the same: every caption of every background is drawn.
  for (const auto& e : manifest().entries) {
    if (e.kind != artgen::Kind::Background || e.decorations.empty()) continue;
    SCOPED_TRACE(e.name);
    const artgen::Raster drawn = artgen::render(e);
    size_t captions = 0;
    for (const auto& d : e.decorations) captions += !d.caption.empty();
    EXPECT_EQ(drawn.texts().size(), captions * e.variants);
  }
}

// The compressor's knee selector: 9 frames of 117 x 13, three positions of 39 pixels each
// (SOFT, MID, HARD) repeated for the normal, lit and pressed states; frame k raises position
// k mod 3 alone. Pixel (39 i + 3, 6) of a cell lies inside position i, left of its label.
// The effect window's tool bar: a left cap, the centre stretched to the editor's width, a right
// cap. The centre is the same in every column, so stretching shows no band, and each cap's
// inner side carries on that column; the caps close the bar with its edges.
TEST(Drawn, TheToolBarPiecesJoinIntoOnePanel) {
  const artgen::Raster left = artgen::render(entry("fx_toolbar_l.png"));
  const artgen::Raster centre = artgen::render(entry("fx_toolbar_c.png"));
  const artgen::Raster right = artgen::render(entry("fx_toolbar_r.png"));
  ASSERT_EQ(left.height(), centre.height());
  ASSERT_EQ(right.height(), centre.height());
  auto columnIs = [&](const artgen::Raster& r, int x, int cx) {
    for (int y = 0; y < r.height(); ++y)
      if (!(r.at(x, y) == centre.at(cx, y))) return false;
    return true;
  };
  for (int x = 1; x < centre.width(); ++x) EXPECT_TRUE(columnIs(centre, x, 0)) << "centre column " << x;
  for (int x = 1; x < left.width(); ++x) EXPECT_TRUE(columnIs(left, x, 0)) << "left cap column " << x;
  for (int x = 0; x + 1 < right.width(); ++x) EXPECT_TRUE(columnIs(right, x, 0)) << "right cap column " << x;
  EXPECT_FALSE(columnIs(left, 0, 0));
  EXPECT_FALSE(columnIs(right, right.width() - 1, 0));
}

// The preset list's scroll knob: a top piece, the fill stretched to the knob's length, a
// bottom piece. The fill keeps the knob's side edges, the pieces' sides run on into it, and
// only the knob's own ends carry an edge across.
TEST(Drawn, TheScrollKnobPiecesJoinIntoOneBody) {
  const artgen::Raster top = artgen::render(entry("iom_skb_up.png"));
  const artgen::Raster fill = artgen::render(entry("iom_skb_gap.png"));
  const artgen::Raster bottom = artgen::render(entry("iom_skb_dow.png"));
  const int w = fill.width(), mid = w / 2;
  ASSERT_EQ(top.width(), w);
  ASSERT_EQ(bottom.width(), w);
  EXPECT_FALSE(fill.at(0, 0) == fill.at(mid, 0)) << "the fill has no left edge";
  EXPECT_FALSE(fill.at(w - 1, 0) == fill.at(mid, 0)) << "the fill has no right edge";
  for (int x : {0, w - 1}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(top.at(x, top.height() - 1) == fill.at(x, 0));
    EXPECT_TRUE(bottom.at(x, 0) == fill.at(x, 0));
  }
  const artgen::Rgba light = top.at(mid, 0), dark = bottom.at(mid, bottom.height() - 1);
  EXPECT_FALSE(light == top.at(mid, 1));
  EXPECT_FALSE(dark == bottom.at(mid, bottom.height() - 2));
  EXPECT_FALSE(top.at(mid, top.height() - 1) == dark) << "an edge where the top piece meets the fill";
  EXPECT_FALSE(bottom.at(mid, 0) == light) << "an edge where the fill meets the bottom piece";
  // Nor a step of shade: each piece meets the fill in the fill's own colour.
  EXPECT_TRUE(top.at(mid, top.height() - 1) == fill.at(mid, 0)) << "a band where the top piece meets the fill";
  EXPECT_TRUE(bottom.at(mid, 0) == fill.at(mid, 0)) << "a band where the fill meets the bottom piece";
}

TEST(Drawn, ASelectorRaisesTheFramesOwnPosition) {
  const artgen::Raster r = artgen::render(entry("klcs_tsw.png"));
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < 3; ++i) {
      const artgen::Rgba c = r.at(39 * i + 3, 13 * k + 6);
      EXPECT_EQ(c.r + c.g + c.b > 150, i == k % 3) << "frame " << k << " position " << i;
    }
}

// A handle's caption leaves its value well clear: the reverb's Reverb Time caption (129 x 11
// cells) has its value written at (89, 0, 37 x 10), the HPF caption (44 x 30) at (4, 10, 37 x 10).
// Every pixel inside the well's edge is dark; the caption is drawn beside it.
TEST(Drawn, ACaptionLeavesItsValueWellClear) {
  for (const char* name : {"ReverbTime.png", "HPF.png", "HiRatio.png", "LowFreq.png"}) {
    SCOPED_TRACE(name);
    const artgen::Entry& e = entry(name);
    ASSERT_GE(e.valueX, 0);
    const artgen::Raster r = artgen::render(e);
    EXPECT_EQ(r.texts().size(), static_cast<size_t>(e.frames));
    for (int k = 0; k < e.frames; ++k) {
      const int top = k * e.cellHeight();
      for (int y = e.valueY + 1; y + 1 < e.valueY + e.valueH; ++y)
        for (int x = e.valueX + 1; x + 1 < e.valueX + e.valueW; ++x) {
          const artgen::Rgba c = r.at(x, top + y);
          EXPECT_LT(c.r + c.g + c.b, 120) << "frame " << k << " at " << x << "," << y;
        }
    }
  }
  const artgen::Entry& hpf = entry("HPF.png");
  const artgen::Raster r = artgen::render(hpf);
  int ink = 0;  // caption pixels above the well
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 44; ++x) ink += r.at(x, y) == artgen::Rgba{214, 214, 206, 255};
  EXPECT_GT(ink, 10);
}

// Every handle caption keeps three blank pixels before its value well, whichever side of the
// well it is written on, in every frame; and every caption of every background keeps clear of
// the wells, sockets and grooves beside it. "High Ratio" (83 x 10, well at x 61) closes up
// its word gap to 3 pixels to do so: 9 glyphs of 6 and a blank of 3, 56 pixels centred in the
// 58 left of the gap, from x 1; its "o" (five columns wide) ends at 1 + 51 + 5 = 57, four
// columns before the well.
TEST(Drawn, EveryCaptionKeepsAGapBeforeItsValue) {
  // The blank pixels between two rectangles that do not meet (0 when they touch or overlap).
  auto gap = [](const artgen::Rect& a, const artgen::Rect& b) {
    return std::max({b.x - (a.x + a.w), a.x - (b.x + b.w), b.y - (a.y + a.h), a.y - (b.y + b.h), 0});
  };
  int handles = 0;
  for (const auto& e : manifest().entries) {
    SCOPED_TRACE(e.name);
    const artgen::Raster r = artgen::render(e);
    if (e.kind == artgen::Kind::Film && e.valueX >= 0) {
      ++handles;
      ASSERT_EQ(r.textInk().size(), size_t(e.frames * e.columns * e.variants));
      for (const artgen::Rect& ink : r.textInk()) {
        const int cx = ink.x / e.cellWidth() * e.cellWidth(), cy = ink.y / e.cellHeight() * e.cellHeight();
        const artgen::Rect well{cx + e.valueX, cy + e.valueY, e.valueW, e.valueH};
        EXPECT_GE(gap(ink, well), 3) << "caption at " << ink.x << "," << ink.y;
      }
    }
    if (e.kind != artgen::Kind::Background) continue;
    // The decorations' captions are drawn in order, one text each (once per variant).
    std::vector<const artgen::Decoration*> captioned;
    for (const auto& d : e.decorations)
      if (!d.caption.empty()) captioned.push_back(&d);
    ASSERT_EQ(r.textInk().size(), captioned.size() * e.variants);
    for (size_t i = 0; i < r.textInk().size(); ++i) {
      const artgen::Decoration& caption = *captioned[i % captioned.size()];
      const int top = int(i / captioned.size()) * e.cellHeight();
      for (const auto& d : e.decorations) {
        if (&d == &caption || d.kind == artgen::DecorKind::Plate || d.kind == artgen::DecorKind::Caption) continue;
        const artgen::Rect beside{d.x, top + d.y, d.w, d.h};
        EXPECT_GE(gap(r.textInk()[i], beside), 1) << caption.caption << " beside " << d.x << "," << d.y;
      }
    }
  }
  EXPECT_EQ(handles, 10);
  const artgen::Raster high = artgen::render(entry("HiRatio.png"));
  const artgen::Rect ink = high.textInk().at(0);
  EXPECT_EQ(ink.x, 1);
  EXPECT_EQ(ink.x + ink.w, 57);
}

// The Room Size caption's frames are normal, active and unavailable (3 x 11 rows): the active
// one is written in the accent, the unavailable one dimmed (the marking 110 darker) with no
// accent anywhere.
TEST(Drawn, AnUnavailableCaptionIsDimmed) {
  const artgen::Entry& e = entry("RoomSize.png");
  const artgen::Raster r = artgen::render(e);
  const artgen::Rgba accent{255, 158, 44, 255}, dimmed{104, 104, 96, 255};
  auto count = [&](int k, artgen::Rgba c) {
    int n = 0;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < e.width; ++x) n += r.at(x, 11 * k + y) == c;
    return n;
  };
  EXPECT_GT(count(1, accent), 10);
  EXPECT_EQ(count(2, accent), 0);
  EXPECT_GT(count(2, dimmed), 10);
  EXPECT_EQ(count(0, dimmed), 0);
}

// The mixer's pictures read at 100%: every caption and button word is drawn at least seven
// pixels high (the 5 x 8 font or the condensed 4 x 7 one, never the 3 x 5 one), and words on
// buttons side by side (OK and CANCEL) are drawn alike.
TEST(Drawn, MixerLabelsAreAtLeastSevenPixelsHigh) {
  auto check = [](const std::string& text, int w, int h) {
    artgen::TextFit fit;
    if (text.empty() || text == " ") return;
    ASSERT_TRUE(artgen::fitText(text, w, h, 1, fit)) << text;
    EXPECT_NE(fit.font, &artgen::font3x5()) << text << " in " << w << " x " << h;
  };
  for (const auto& e : manifest().entries) {
    if (e.group != "mixer") continue;
    SCOPED_TRACE(e.name);
    for (const auto& d : e.decorations) check(d.caption, d.w, d.h);
    if (e.kind == artgen::Kind::Film && e.look == artgen::Look::Label && e.valueX < 0)
      for (const std::string& label : e.labels)
        if (label != "on" && label != "off") check(label, e.cellWidth(), e.cellHeight());
  }
  // LINE in its 22 x 20 icon: seven rows of ink.
  const artgen::Raster line = artgen::render(entry("xh_icon_line.png"));
  int top = 20, bottom = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 22; ++x)
      if (line.at(x, y) == artgen::Rgba{214, 214, 206, 255}) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(bottom - top + 1, 7);
  // OK and CANCEL: the same ink height.
  auto inkRows = [](const artgen::Raster& r, int cellHeight) {
    int first = cellHeight, last = -1;
    for (int y = 0; y < cellHeight; ++y)
      for (int x = 0; x < r.width(); ++x)
        if (r.at(x, y) == artgen::Rgba{214, 214, 206, 255}) first = std::min(first, y), last = std::max(last, y);
    return last - first + 1;
  };
  EXPECT_EQ(inkRows(artgen::render(entry("xh_btn_ok.png")), 20), 7);
  EXPECT_EQ(inkRows(artgen::render(entry("xh_btn_cancel.png")), 20), 7);
}

// The mixer's knob: 121 frames sweeping 300 degrees from lower left, -150 + 2.5 k degrees from
// straight up. Pixel (14, 1) of its 28 x 28 cell lies on the value ring at radius
// 0.8936 x 14 = 12.51 pixels, 2.29 degrees right of up; a pixel there spans 57.30 / 12.51 =
// 4.58 degrees, over which the arc's end is smoothed. Frame 60 (0 degrees) leaves it unlit
// (0 - 2.29 is half a span short), frame 61 (2.5 degrees) lights it 0.5 + 0.21 / 4.58 = 0.546,
// frame 62 (5 degrees) fully.
TEST(Drawn, AKnobsValueArcIsLitUpToItsPointer) {
  const art::ImageInfo* knob = art::findImage("xh_knob_wh.png");
  const art::PngImage image = decoded(knob->name);
  const art::Pixel accent{255, 158, 44, 255}, track{32, 33, 36, 255};
  EXPECT_EQ(image.at(14, knob->cellY(60) + 1), track);
  const art::Pixel part = image.at(14, knob->cellY(61) + 1);
  EXPECT_EQ(part.r, 154);  // 32 + 223 x 0.546 = 153.7
  EXPECT_EQ(image.at(14, knob->cellY(62) + 1), accent);
  EXPECT_EQ(image.at(14, knob->cellY(120) + 1), accent);
  EXPECT_EQ(image.at(14, knob->cellY(0) + 1), track);
}

// The compressor meter: 37 frames of 5 x 71, frame k at level k x 71 / 36 pixels from the
// bottom, in segments of three with one-pixel gaps; a segment lights as the level crosses its
// four pixels (three for the top one). The bottom segment (rows 68..70) is dark at frame 0,
// half lit at frame 1 (1.97 / 4) and lit from frame 3 (5.92) on; the top one (rows 0..2, from
// 68) is red only when full (frame 36), a third at frame 35 (1.03 / 3), dark at frame 34.
TEST(Drawn, AMeterIsLitInSegmentsUpToItsLevel) {
  const art::ImageInfo* meter = art::findImage("klcs_lmt_cmp.png");
  const art::PngImage image = decoded(meter->name);
  const art::Pixel accent{255, 158, 44, 255}, red{255, 80, 50, 255}, unlit{42, 26, 7, 255};
  EXPECT_EQ(image.at(1, meter->cellY(0) + 69), unlit);
  EXPECT_EQ(image.at(1, meter->cellY(1) + 69).r, 42 + 105);  // 42 + 213 x 0.493 = 147.0
  EXPECT_EQ(image.at(1, meter->cellY(3) + 69), accent);
  EXPECT_EQ(image.at(1, meter->cellY(36) + 2), red);
  EXPECT_EQ(image.at(1, meter->cellY(35) + 2).r, 115);  // 42 + 213 x 0.343 = 115.0
  EXPECT_EQ(image.at(1, meter->cellY(34) + 2), unlit);
}

// The reverb's slider: 127 frames of 164 x 20 (first column); its 10-pixel cap travels the
// whole cell, frame k at x = k x 154 / 126, and the groove (row 10) is lit from x = 2 up to the
// cap. Frame 0: cap at 0..9, nothing lit; frame 63: cap at 77..86, lit to 76; frame 126: cap
// at 154..163, lit to 153. A frame's index keeps its value: low frames are low settings.
TEST(Drawn, ASlidersCapAndGrooveFollowItsFrame) {
  const art::ImageInfo* slider = art::findImage("Slider.png");
  const art::PngImage image = decoded(slider->name);
  ASSERT_EQ(slider->cellWidth(), 164);
  ASSERT_EQ(slider->cellHeight(), 20);
  const art::Pixel lit{255, 158, 44, 255}, groove{12, 13, 16, 255};
  struct Case {
    int frame, x;
    art::Pixel shown;
  };
  const Case cases[] = {
      {0, 10, groove},  {0, 40, groove},    {0, 140, groove},   {63, 40, lit}, {63, 76, lit},
      {63, 87, groove}, {63, 140, groove},  {126, 40, lit},     {126, 153, lit},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image.at(c.x, slider->cellY(c.frame) + 10), c.shown) << "frame " << c.frame << " x " << c.x;
  // The cap itself is lighter than the lit groove beside it.
  EXPECT_GT(image.at(77, slider->cellY(63) + 10).g, lit.g);
  EXPECT_GT(image.at(154, slider->cellY(126) + 10).g, lit.g);
}

// Every bitmap name a source file of the products spells out ("...png", or a Qt path ending
// so) is a manifest row; a name with a placeholder ("ch_fx_icon%1.png") needs a row that
// starts like it. Tests and fuzz folders are left out: they name missing images on purpose.
TEST(Drawn, TheManifestNamesEveryBitmapTheSourcesLoad) {
  namespace fs = std::filesystem;
  std::set<std::string> rows;
  for (const auto& e : manifest().entries) rows.insert(e.name);
  size_t found = 0;
  for (auto it = fs::recursive_directory_iterator(XH_SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const std::string leaf = path.filename().string();
    if (it->is_directory()) {
      if (leaf == "tests" || leaf == "fuzz" || leaf == "art" || leaf == "build" || leaf[0] == '.')
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = path.extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t end = text.find(".png\""); end != std::string::npos; end = text.find(".png\"", end + 1)) {
      size_t begin = end;
      while (begin > 0 && text[begin - 1] != '"' && text[begin - 1] != '/' && text[begin - 1] != '\n') --begin;
      if (begin == 0 || begin == end || text[begin - 1] == '\n') continue;  // not a name: ".png" alone
      const std::string name = text.substr(begin, end + 4 - begin);
      ++found;
      const size_t placeholder = name.find('%');
      if (placeholder == std::string::npos) {
        EXPECT_TRUE(rows.count(name)) << name << " in " << path;
      } else {
        const std::string prefix = name.substr(0, placeholder);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; }))
            << name << " in " << path;
      }
    }
  }
  EXPECT_GT(found, 0u);
}

TEST(Drawn, ContactSheetsShowEveryImageOfTheirGroupByName) {
  const artgen::Manifest m = artgen::parseManifest(
      "@group a /a\n"
      "one.png 20x20 background\n"
      "two.png 10x40 film frames=4 labels=on,off,on,off\n"
      "@group b /b\n"
      "three.png 6x18 font glyph=6x9 chars=01\n");
  std::vector<artgen::Raster> pictures;
  for (const auto& e : m.entries) pictures.push_back(artgen::render(e));
  const artgen::Raster sheet = artgen::contactSheet(m, "a", pictures);
  EXPECT_EQ(sheet.texts(), (std::vector<std::string>{"one.png", "two.png"}));
  EXPECT_GE(sheet.height(), 20 + 8);

  for (const auto& group : manifest().groups) {
    SCOPED_TRACE(group.name);
    std::ifstream in(std::string(XH_ART_DIR) + "/contact_" + group.name + ".png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    art::PngImage image;
    ASSERT_TRUE(art::decodePng(bytes, image));
    EXPECT_EQ(image.width, 1200);
  }
}

}  // namespace drawn_test
