// The generated art against its manifest: sizes, determinism, the frame table and no test
// marks, glyph positions, transparency and the resource lists; and the PNG decoder on broken
// files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "fingerprint.h"
#include "manifest.h"
#include "outputs.h"
#include "png_write.h"
#include "render.h"
#include "xh/art/art.h"
#include "xh/art/frame_code.h"
#include "xh/art/png_image.h"
#include "xh/testing/file_size_limit.h"

namespace {

using namespace xh;

const artgen::Manifest& manifest() {
  static const artgen::Manifest m = artgen::loadManifest(XH_ART_MANIFEST);
  return m;
}

art::PngImage decoded(const std::string& name) {
  art::PngImage image;
  std::string error;
  EXPECT_TRUE(art::decodePng(art::pngData(name), image, &error)) << name << ": " << error;
  return image;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Art, TableHoldsEveryManifestImageAtItsListedSize) {
  const auto images = art::images();
  ASSERT_EQ(images.size(), manifest().entries.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const auto& entry = manifest().entries[i];
    const art::ImageInfo& info = images[i];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(info.name, entry.name);
    EXPECT_EQ(art::findImage(entry.name), &info);
    EXPECT_EQ(info.cellHeight(), entry.cellHeight());
    const art::PngImage image = decoded(entry.name);
    EXPECT_EQ(image.width, entry.width);
    EXPECT_EQ(image.height, entry.height);
  }
  EXPECT_EQ(art::findImage("no_such_image.png"), nullptr);
  EXPECT_TRUE(art::pngData("no_such_image.png").empty());
}

TEST(Art, LayoutsMatchWhatTheirControlsCompute) {
  struct Case {
    const char* name;
    int cellWidth, cellHeight, frames, columns, variants;
  };
  const Case cases[] = {
      {"klcs_knb.png", 13, 13, 101, 3, 1},       // small knob, normal/highlighted/disabled
      {"klcs_knb_mrp.png", 164, 92, 101, 3, 1},  // morph knob
      {"klcs_fon.png", 5, 11, 1, 3, 1},          // 21 glyphs of 5 x 11
      {"klcs_tsw.png", 117, 13, 9, 1, 1},        // 3 positions x normal, lit, disabled
      {"Grid.png", 504, 372, 9, 1, 1},           // one frame per zoom entry
      {"Slider.png", 164, 20, 127, 3, 1},        // type variants side by side
      {"LevelMeter.png", 156, 5, 51, 1, 3},      // type variants stacked, 255 rows each
      {"Font_para.png", 6, 9, 1, 1, 3},          // 225 rows per type
      {"xh_knob_wh.png", 28, 28, 121, 1, 1},     // the mixer's knob grid
      {"xh_btn_e.png", 21, 22, 4, 1, 1},         // four-frame button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const art::ImageInfo* info = art::findImage(c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cellWidth(), c.cellWidth);
    EXPECT_EQ(info->cellHeight(), c.cellHeight);
    EXPECT_EQ(info->frames, c.frames);
    EXPECT_EQ(info->columns, c.columns);
    EXPECT_EQ(info->variants, c.variants);
  }
  EXPECT_EQ(art::findImage("LevelMeter.png")->cellY(0, 1), 255);
  EXPECT_EQ(art::findImage("Font_para.png")->cellY(0, 2), 450);
  EXPECT_STREQ(art::findImage("xh_knob_wh.png")->qtPath, ":/images/xh_knob_wh.png");
  EXPECT_STREQ(art::findImage("MONO_klcs_bak.png")->qtPath, ":/Bitmap/DGM_KaleoFx/MONO_klcs_bak.png");
}

// The build ran the generator as its own process; drawing again here must give the same bytes.
TEST(Art, SecondRunWritesIdenticalFiles) {
  for (const auto& entry : manifest().entries) {
    SCOPED_TRACE(entry.name);
    const std::vector<uint8_t> again = artgen::encodePng(artgen::render(entry));
    const auto built = art::pngData(entry.name);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), built.begin(), built.end()));
    EXPECT_EQ(readFile(std::string(XH_ART_DIR) + "/png/" + entry.name), std::string(again.begin(), again.end()));
  }
}

// A written file that the disk does not take whole (here the file size limit) is an error,
// even when all of it waited in the stream's buffer until the close, and the file it was to
// replace is kept as it was, with nothing left beside it.
TEST(Art, AnOutputFileNotWrittenWholeIsAnError) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("xh_artgen_out_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "art_data.cpp").string();
  std::ofstream(path, std::ios::binary) << "old";
  xh::testing::FileSizeLimit limit(100);
  ASSERT_TRUE(limit.set());
  bool thrown = false;
  try {
    artgen::writeIfChanged(path, std::string(500, 'x'));
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  limit.lift();
  EXPECT_TRUE(thrown);
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(folder);
}

TEST(Art, FrameCodesAreDistinctAndNeverGrey) {
  std::set<std::tuple<int, int, int>> seen;
  for (int k = 0; k < art::kMaxCodedFrames; ++k) {
    const art::Rgb c = art::frameCode(k);
    EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << k;
    EXPECT_EQ(art::frameOfCode(c), k);
    EXPECT_FALSE(c.r == c.g && c.g == c.b) << k;
  }
  EXPECT_EQ(art::frameOfCode({128, 128, 128}), -1);
  EXPECT_EQ(art::frameOfCode({0, 0, 0}), -1);
}

// Reads a strip's cell (column c, frame k, variant v) of its decoded picture as if it were drawn
// over something else: the pixels that are not opaque read as an odd colour.
art::PixelReader overDrawn(const art::PngImage& image, const art::ImageInfo& info, int c, int k, int v) {
  return [&image, &info, c, k, v](int32_t x, int32_t y) {
    const art::Pixel p = image.at(info.cellX(c) + x, info.cellY(k, v) + y);
    return p.a == 255 ? p.rgb() : art::Rgb{1, 2, 3};
  };
}

TEST(Art, TheFrameTableTellsEveryFrameOfEveryStrip) {
  // The small knob's disabled column, frame 57, as the knob draws it: source x = 2 x 13,
  // y = 57 x 13; its centre at (6, 6) of the cell.
  const art::ImageInfo* small = art::findImage("klcs_knb.png");
  const art::PngImage knob = decoded(small->name);
  EXPECT_EQ(art::frameAround(*small, 2 * 13 + 6, 57 * 13 + 6, [&](int32_t x, int32_t y) { return knob.at(x, y).rgb(); }),
            57);

  int strips = 0;
  for (const art::ImageInfo& info : art::images()) {
    if (info.kind != art::Kind::FilmStrip) continue;
    SCOPED_TRACE(info.name);
    ++strips;
    const art::PngImage image = decoded(info.name);
    for (int v = 0; v < info.variants; ++v)
      for (int c = 0; c < info.columns; ++c)
        for (int k = 0; k < info.frames; ++k) {
          ASSERT_EQ(art::frameShown(info, overDrawn(image, info, c, k, v), c, v), k) << "column " << c << " variant " << v;
          // Frames differ across columns and variants too: a reader need not know the look.
          ASSERT_EQ(art::frameShown(info, overDrawn(image, info, c, k, v)), k) << "column " << c << " variant " << v;
        }
  }
  EXPECT_GT(strips, 50);
  // A cell that is no frame of the strip, and a picture that is no strip.
  const art::ImageInfo* meter = art::findImage("xh_lmt.png");
  EXPECT_EQ(art::frameShown(*meter, [](int32_t, int32_t) { return art::Rgb{1, 2, 3}; }), -1);
  EXPECT_EQ(art::frameShown(*art::findImage("xh_ln4_back.png"), [](int32_t, int32_t) { return art::Rgb{}; }), -1);
}

// Each variant of a background (the reverb's type bar and parameter box: Hall, Room, Plate) is
// told by the table, as a strip's frames are; nothing else answers.
TEST(Art, TheFrameTableTellsEveryVariantOfABackground) {
  int backgrounds = 0;
  for (const art::ImageInfo& info : art::images()) {
    if (info.kind != art::Kind::Background || info.variants < 2) continue;
    SCOPED_TRACE(info.name);
    ++backgrounds;
    const art::PngImage image = decoded(info.name);
    for (int v = 0; v < info.variants; ++v) {
      const int top = info.cellY(0, v);
      EXPECT_EQ(art::variantShown(info, [&](int32_t x, int32_t y) { return image.at(x, top + y).rgb(); }), v);
    }
    EXPECT_EQ(art::variantShown(info, [](int32_t, int32_t) { return art::Rgb{1, 2, 3}; }), -1);
  }
  EXPECT_EQ(backgrounds, 5);  // ParaBox_open, _close, _move, Type_open, Type_close
  const art::ImageInfo* page = art::findImage("xh_ln4_back.png");
  EXPECT_EQ(art::variantShown(*page, [](int32_t, int32_t) { return art::Rgb{}; }), -1);
  const art::ImageInfo* knob = art::findImage("xh_knob_wh.png");
  EXPECT_EQ(art::variantShown(*knob, [](int32_t, int32_t) { return art::Rgb{}; }), -1);
}

// A background shows only what stands for something on the panel: no band of any background
// (each variant) carries a chip in a variant's accent (amber Hall, cyan Room, yellow Plate,
// violet); only the lit LED column and the round icons' rings are drawn in the amber.
TEST(Art, NoBackgroundCarriesAVariantChip) {
  const art::Rgb accents[] = {{255, 158, 44}, {96, 196, 214}, {200, 200, 120}, {190, 130, 220}};
  for (const artgen::Entry& e : manifest().entries) {
    if (e.kind != artgen::Kind::Background || e.look == artgen::Look::Meter || e.alpha == artgen::Alpha::Disc)
      continue;
    SCOPED_TRACE(e.name);
    const art::ImageInfo* info = art::findImage(e.name);
    ASSERT_NE(info, nullptr);
    const art::PngImage image = decoded(e.name);
    for (int v = 0; v < info->variants; ++v) {
      int chip = 0;
      for (int y = 0; y < info->cellHeight(); ++y)
        for (int x = 0; x < info->width; ++x) {
          const art::Pixel p = image.at(x, info->cellY(0, v) + y);
          chip += p.a != 0 && std::find(std::begin(accents), std::end(accents), p.rgb()) != std::end(accents);
        }
      EXPECT_EQ(chip, 0) << "variant " << v;
    }
  }
}

// No pixel of a shipped picture is a test mark: no cell of any picture (frame, glyph or
// variant) has a frame code at its centre, and no pixel anywhere has its cell's own code.
TEST(Art, NoShippedPictureCarriesAMarkerPixel) {
  for (const art::ImageInfo& info : art::images()) {
    SCOPED_TRACE(info.name);
    const art::PngImage image = decoded(info.name);
    const int cells = info.kind == art::Kind::FilmStrip  ? info.frames
                      : info.kind == art::Kind::GlyphFont ? info.glyphCount()
                                                          : 1;
    for (int v = 0; v < info.variants; ++v)
      for (int c = 0; c < info.columns; ++c)
        for (int k = 0; k < cells; ++k) {
          const int x0 = info.cellX(c), y0 = info.cellY(k, v);
          const art::Pixel centre = image.at(x0 + info.cellWidth() / 2, y0 + info.cellHeight() / 2);
          EXPECT_TRUE(centre.a == 0 || art::frameOfCode(centre.rgb()) < 0)
              << "cell " << k << " column " << c << " variant " << v;
          int marked = 0;
          for (int y = 0; y < info.cellHeight(); ++y)
            for (int x = 0; x < info.cellWidth(); ++x) {
              const art::Pixel p = image.at(x0 + x, y0 + y);
              marked += p.a != 0 && p.rgb() == art::frameCode(k);
            }
          EXPECT_EQ(marked, 0) << "cell " << k << " column " << c << " variant " << v;
        }
  }
}

// Two frames no pixel tells apart are refused: the generator would have no table for them.
TEST(Art, FramesThatLookTheSameAreRefused) {
  const artgen::Manifest m = artgen::parseManifest("@group g /g\na.png 20x24 film frames=2 labels=X,X states=normal,normal\n");
  const artgen::Entry& e = m.entries.at(0);
  EXPECT_THROW(artgen::frameTable(e, artgen::render(e)), artgen::ManifestError);
  const artgen::Manifest lit = artgen::parseManifest("@group g /g\na.png 20x24 film frames=2 labels=X,X states=normal,lit\n");
  const artgen::FrameTable t = artgen::frameTable(lit.entries.at(0), artgen::render(lit.entries.at(0)));
  EXPECT_FALSE(t.probes.empty());
  ASSERT_EQ(t.cells.size(), 2u);
  EXPECT_NE(t.cells[0], t.cells[1]);
}

TEST(Art, ColumnsAndVariantsOfAStripLookDifferent) {
  const auto cellPixels = [](const art::PngImage& image, const art::ImageInfo& info, int k, int c, int v) {
    std::vector<uint8_t> out;
    for (int y = 0; y < info.cellHeight(); ++y)
      for (int x = 0; x < info.cellWidth(); ++x) {
        const art::Pixel p = image.at(info.cellX(c) + x, info.cellY(k, v) + y);
        out.insert(out.end(), {p.r, p.g, p.b, p.a});
      }
    return out;
  };
  const art::ImageInfo* knob = art::findImage("klcs_knb_drv.png");
  const art::PngImage knobImage = decoded(knob->name);
  EXPECT_NE(cellPixels(knobImage, *knob, 10, 0, 0), cellPixels(knobImage, *knob, 10, 1, 0));
  EXPECT_NE(cellPixels(knobImage, *knob, 10, 1, 0), cellPixels(knobImage, *knob, 10, 2, 0));
  const art::ImageInfo* zoom = art::findImage("Zoom_text.png");
  const art::PngImage zoomImage = decoded(zoom->name);
  EXPECT_NE(cellPixels(zoomImage, *zoom, 3, 0, 0), cellPixels(zoomImage, *zoom, 3, 0, 1));
  EXPECT_NE(cellPixels(zoomImage, *zoom, 3, 0, 1), cellPixels(zoomImage, *zoom, 3, 0, 2));
}

// Reads every glyph cell back and recognises it among the glyphs of the font's own string.
TEST(Art, GlyphFontsHoldTheirGlyphsWhereTheCodeLooksThemUp) {
  for (const auto& entry : manifest().entries) {
    if (entry.kind != artgen::Kind::Font) continue;
    SCOPED_TRACE(entry.name);
    const art::ImageInfo* info = art::findImage(entry.name);
    const art::PngImage image = decoded(entry.name);
    const artgen::BitmapFont* font = artgen::glyphFontFor(entry);
    ASSERT_NE(font, nullptr);
    const int gw = entry.glyphWidth, gh = entry.glyphHeight;

    std::vector<std::vector<bool>> shapes;  // ink mask of every glyph, drawn on its own
    for (char ch : entry.glyphs) {
      artgen::Raster r(gw, gh);
      r.text((gw - font->width) / 2, (gh - font->height) / 2, std::string_view(&ch, 1), *font, {255, 255, 255, 255});
      std::vector<bool> mask;
      for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) mask.push_back(r.at(x, y).a != 0);
      shapes.push_back(mask);
    }
    for (int v = 0; v < info->variants; ++v)
      for (int c = 0; c < info->columns; ++c)
        for (int i = 0; i < info->glyphCount(); ++i) {
          // A glyph font looks glyph i up at (column x glyph width, (variant x n + i) x glyph height).
          const int x0 = c * gw, y0 = (v * info->glyphCount() + i) * gh;
          ASSERT_EQ(info->cellX(c), x0);
          ASSERT_EQ(info->cellY(i, v), y0);
          std::vector<bool> mask;
          for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) mask.push_back(image.at(x0 + x, y0 + y).a != 0);
          std::string matches;
          for (size_t s = 0; s < shapes.size(); ++s)
            if (shapes[s] == mask) matches += entry.glyphs[s];
          ASSERT_EQ(matches, std::string(1, entry.glyphs[i])) << "glyph " << i << " column " << c << " variant " << v;
        }
  }
}

TEST(Art, TransparencyIsAlphaNeverAColourKey) {
  for (const auto& entry : manifest().entries) {
    SCOPED_TRACE(entry.name);
    const art::PngImage image = decoded(entry.name);
    std::set<int> alphas;
    for (size_t p = 3; p < image.rgba.size(); p += 4) alphas.insert(image.rgba[p]);
    switch (entry.alpha) {
      case artgen::Alpha::Opaque:  // glyph fonts: clear cells, opaque ink
        EXPECT_EQ(alphas, (entry.kind == artgen::Kind::Font ? std::set<int>{0, 255} : std::set<int>{255}));
        break;
      case artgen::Alpha::Disc:  // the cell's corner lies outside the disc
        EXPECT_EQ(image.at(0, 0).a, 0);
        EXPECT_EQ(image.at(entry.cellWidth() - 1, entry.cellHeight() - 1).a, 0);
        break;
      case artgen::Alpha::Frame:  // an overlay: clear in its middle band, opaque at its edge
        EXPECT_EQ(image.at(4, 4).a, 0);
        EXPECT_EQ(image.at(0, 0).a, 255);
        break;
      case artgen::Alpha::Half: EXPECT_TRUE(alphas.count(128)); break;
    }
  }
}

TEST(Art, ResourceListsNameEveryImageOfTheirGroup) {
  for (const auto& group : manifest().groups) {
    SCOPED_TRACE(group.name);
    const std::string rc = readFile(std::string(XH_ART_DIR) + "/art_" + group.name + ".rc");
    const std::string qrc = readFile(std::string(XH_ART_DIR) + "/art_" + group.name + ".qrc");
    EXPECT_NE(qrc.find("prefix=\"" + group.qtPrefix + "\""), std::string::npos);
    size_t inGroup = 0;
    for (const auto& entry : manifest().entries) {
      std::string upper = entry.name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const std::string rcLine = "\n" + upper + " PNG \"" + XH_ART_DIR + "/png/" + entry.name + "\"\n";
      const std::string qrcLine = "<file alias=\"" + entry.name + "\">png/" + entry.name + "</file>";
      const bool mine = entry.group == group.name;
      inGroup += mine;
      EXPECT_EQ(rc.find(rcLine) != std::string::npos, mine) << entry.name;
      EXPECT_EQ(qrc.find(qrcLine) != std::string::npos, mine) << entry.name;
    }
    EXPECT_GT(inGroup, 0u);
  }
}

TEST(PngDecoder, RefusesBrokenFiles) {
  const auto good = art::pngData("xh_box.png");
  ASSERT_FALSE(good.empty());
  const std::vector<uint8_t> bytes(good.begin(), good.end());
  // Offsets: signature 0..7, IHDR length 8, type 12, data 16..28 (interlace at 28), CRC 29.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error;
  };
  auto patched = [&](size_t at, uint8_t value) {
    auto b = bytes;
    b[at] = value;
    return b;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG file"},
      {"wrong signature", patched(1, 'Q'), "not a PNG file"},
      {"cut inside a chunk", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), "truncated chunk"},
      {"changed pixel data", patched(bytes.size() - 20, bytes[bytes.size() - 20] ^ 0x40), "chunk CRC mismatch"},
      {"changed header", patched(28, 1), "chunk CRC mismatch"},
      {"huge length", patched(8, 0x7f), "truncated chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    art::PngImage image;
    image.width = 5;
    std::string error;
    EXPECT_FALSE(art::decodePng(c.file, image, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgba.empty());
  }
}

TEST(PngDecoder, RefusesInterlacedAndOversizedHeadersWithValidCrc) {
  const auto good = art::pngData("xh_box.png");
  std::vector<uint8_t> bytes(good.begin(), good.end());
  auto withHeader = [&](size_t at, std::vector<uint8_t> value) {
    auto b = bytes;
    std::copy(value.begin(), value.end(), b.begin() + static_cast<long>(at));
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, b.data() + 12, 17));
    b[29] = static_cast<uint8_t>(crc >> 24);
    b[30] = static_cast<uint8_t>(crc >> 16);
    b[31] = static_cast<uint8_t>(crc >> 8);
    b[32] = static_cast<uint8_t>(crc);
    return b;
  };
  art::PngImage image;
  std::string error;
  EXPECT_FALSE(art::decodePng(withHeader(28, {1}), image, &error));
  EXPECT_EQ(error, "interlaced images are not supported");
  EXPECT_FALSE(art::decodePng(withHeader(16, {0, 1, 0, 0, 0, 1, 0, 0}), image, &error));
  EXPECT_EQ(error, "image size out of range");
  // 4096 x 4096 within the pixel limit, but far more than the small image's data can inflate to.
  EXPECT_FALSE(art::decodePng(withHeader(16, {0, 0, 0x10, 0, 0, 0, 0x10, 0}), image, &error));
  EXPECT_EQ(error, "corrupt image data");
  EXPECT_FALSE(art::decodePng(withHeader(24, {16}), image, &error));
  EXPECT_EQ(error, "only 8-bit samples are supported");
}

}  // namespace
