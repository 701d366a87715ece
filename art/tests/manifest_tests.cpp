// Parsing the art manifest: well-formed rows with every key and decoration, and the rows it
// refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "manifest.h"

namespace {

using namespace xh::artgen;

// One manifest with every feature is parsed once and then checked row by row. Lines count from 1
// and include comments and blanks, while entries count only image rows: seven here, since the two
// "+" lines go into panel.png's decorations instead.
TEST(Manifest, ReadsRowsWithTheirGroupLayoutAndQuotedValues) {
  const Manifest m = parseManifest(
      "# comment\n"
      "@group small /Bitmap/Small\n"
      "knob.png   20x606 film frames=101 columns=2 look=dial alpha=disc cnames=N,H   # trailing\n"
      "\n"
      "@group other /images\n"
      "font.png   12x27  font glyph=6x9 columns=2 chars=\"0 \\\"\"\n"
      "caps.png   30x40  film frames=2 variants=2 labels=\"Room Size,Room Size\" vnames=a,b chosen\n"
      "back.png   10x6   background variants=3 alpha=half\n"
      "panel.png  60x40  background\n"
      "+ socket 2,3,20x20\n"
      "+ caption 0,30,60x10 \"LOW FREQ\"   # under the knob\n"
      "cap.png    16x30  background look=redcap\n"
      "wide.png   164x184 film frames=2 look=dial dial=42,0,80\n");
  // ASSERT rather than EXPECT for the sizes: a short list ends the test here, before the indexing
  // below could run past its end.
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].qtPrefix, "/Bitmap/Small");
  ASSERT_EQ(m.entries.size(), 7u);

  const Entry& knob = m.entries[0];
  EXPECT_EQ(knob.group, "small");
  EXPECT_EQ(knob.kind, Kind::Film);
  EXPECT_EQ(knob.look, Look::Dial);
  EXPECT_EQ(knob.alpha, Alpha::Disc);
  // Width splits over columns and height over frames: 20 / 2 = 10 and 606 / 101 = 6.
  EXPECT_EQ(knob.cellWidth(), 10);
  EXPECT_EQ(knob.cellHeight(), 6);
  EXPECT_EQ(knob.line, 3);

  const Entry& font = m.entries[1];
  EXPECT_EQ(font.group, "other");
  // After C++ unescaping the row reads chars="0 \"", so a quoted value keeps its space and an
  // escaped quote does not end it. That makes three glyphs, which is why the picture is 3 x 9 = 27
  // high and, with two columns, 2 x 6 = 12 wide.
  EXPECT_EQ(font.glyphs, "0 \"");
  EXPECT_EQ(font.cellHeight(), 9);

  const Entry& caps = m.entries[2];
  // Labels may repeat, unlike the characters of a font; only their number has to match the frames.
  // The quotes span the whole list, and the comma still separates the names inside them.
  EXPECT_EQ(caps.labels, (std::vector<std::string>{"Room Size", "Room Size"}));
  // Variants stack below one another, each with all its frames: 40 / (2 variants x 2 frames) = 10.
  EXPECT_EQ(caps.cellHeight(), 10);
  // A bare word without "=" sets this flag; a row that leaves it out, like the knob's, keeps it
  // false.
  EXPECT_TRUE(caps.chosen);
  EXPECT_FALSE(knob.chosen);

  // A background has no frames, so its variants alone divide the height: 6 / 3 = 2.
  EXPECT_EQ(m.entries[3].cellHeight(), 2);

  const Entry& panel = m.entries[4];
  ASSERT_EQ(panel.decorations.size(), 2u);
  EXPECT_EQ(panel.decorations[0].kind, DecorKind::Socket);
  EXPECT_EQ(panel.decorations[0].x, 2);
  EXPECT_EQ(panel.decorations[0].y, 3);
  EXPECT_EQ(panel.decorations[0].w, 20);
  EXPECT_EQ(panel.decorations[0].h, 20);
  EXPECT_EQ(panel.decorations[1].kind, DecorKind::Caption);
  // The quotes are removed, and the remark after the closing quote is not part of the caption.
  EXPECT_EQ(panel.decorations[1].caption, "LOW FREQ");
  EXPECT_EQ(m.entries[5].look, Look::RedCap);
  // Decorations stay with the row above them: cap.png follows the decorated panel and must start
  // with none.
  EXPECT_TRUE(m.entries[5].decorations.empty());
  // dial=42,0,80 gives x, y and one side length, as the dial is a square. It fits the cell of 164
  // x 92 (184 / 2).
  EXPECT_EQ(m.entries[6].dialX, 42);
  EXPECT_EQ(m.entries[6].dialSide, 80);
}

// Each row has one fault and is otherwise meant to pass, so the message shows which check refused
// it. For example, chars="00" comes with a height of 18 = 2 x 9, leaving only the repeated glyph
// to complain about.
TEST(Manifest, RefusesRowsThatCannotBeDrawnAsListed) {
  struct Case {
    const char* row;
    const char* message;
  };
  // Places are checked against one cell, not the whole picture. In a 40x20 film of two frames the
  // cell is 40 x 10, so value=30,0,11x10 ends at 41, one pixel too wide, and value=0,1,10x10 ends
  // at row 11, one too low, though the picture has 20 rows. A dial or value on a row of the wrong
  // kind or look gives the same message as one that does not fit.
  const Case cases[] = {
      {"a.png 10x10 film frames=3", "does not split into 3 cells"},
      {"a.png 10x12 film frames=3 columns=3", "does not split into 3 columns"},
      {"a.png 10x12 film frames=2 labels=x", "labels lists 1 names for 2"},
      {"a.png 6x18 font glyph=6x9 chars=\"00\"", "listed twice"},
      {"a.png 6x20 font glyph=6x9 chars=01", "height is not glyph height"},
      {"a.png 12x18 font glyph=6x9 chars=01", "width is not glyph width"},
      {"a.png 6x18 font chars=01", "needs glyph and chars"},
      {"a.png 10x10 background frames=2", "belong to film strips"},
      {"a.png 10x10 background chars=x", "belong to glyph fonts"},
      {"a.png 10x10 picture", "unknown kind 'picture'"},
      {"a.png 10x10 film look=spiral", "unknown look"},
      {"a.png 10x10 film alpha=colourkey", "unknown alpha"},
      {"a.png 10x10 film speed=2", "unknown key 'speed'"},
      {"a.png 10x10 film frames=2 frames=2", "given twice"},
      {"a.png 10x0 background", "bad size '10x0'"},
      {"a.png tenxten background", "bad size"},
      {"a.png 10x10 film frames=-1", "bad frames '-1'"},
      {"a.bmp 10x10 background", "bad image name"},
      {"1a.png 10x10 background", "bad image name"},
      {"a.png 10x10", "expected '<name>"},
      {"a.png 10x10 film labels=\"open", "unterminated quote"},
      {"a.png 10x10 background stray", "expected key=value"},
      {"a.png 10x10 background look=dial", "look does not fit the kind"},
      {"a.png 10x10 film look=cap", "look does not fit the kind"},
      {"a.png 6x9 font glyph=6x9 chars=0 look=well", "look does not fit the kind"},
      {"a.png 10x20 film frames=2 look=dial dial=2,0,9", "dial square outside"},
      {"a.png 10x10 film dial=0,0,5", "dial square outside"},
      {"a.png 10x10 film look=dial dial=1,2", "expected dial="},
      {"a.png 40x20 film frames=2 value=30,0,11x10", "value well outside"},
      {"a.png 40x20 film frames=2 value=0,1,10x10", "value well outside"},
      {"a.png 40x10 film look=dial value=0,0,10x10", "value well outside"},
      {"a.png 40x10 background value=0,0,10x10", "value well outside"},
      {"a.png 40x10 film value=0,0", "bad value place"},
      {"a.png 10x20 film frames=2 states=normal", "states lists 1 states for 2"},
      {"a.png 10x20 film frames=2 states=normal,dim", "unknown state 'dim'"},
      {"a.png 10x10 background states=lit", "belong to film strips"},
      {"a.png 10x20 film frames=2 open=left", "open sides belong to plain opaque panels"},
      {"a.png 10x10 background open=left,middle", "unknown open side 'middle'"},
      {"a.png 10x10 background look=well open=top,bottom", "open sides belong to plain opaque panels"},
      {"a.png 10x10 background alpha=disc open=right", "open sides belong to plain opaque panels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    try {
      parseManifest(std::string("@group g /g\n") + c.row + "\n");
      // A non-fatal failure, so the remaining rows are still tried; the trace above names the row
      // that was accepted.
      ADD_FAILURE() << "accepted";
    } catch (const ManifestError& e) {
      EXPECT_EQ(e.line(), 2);
      // Only a fragment has to occur in the message, so its wording around the fragment may change
      // freely.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// These cases need several lines, so each carries its whole text and the line the error must name:
// the offending line, not the earlier one it conflicts with.
TEST(Manifest, RefusesBadStructure) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // A decoration must fit one variant. In a 10x20 background with two variants each is 10 high, so
  // a well at y 5 with height 6 ends at 11 and is refused although the picture goes on to 20.
  const Case cases[] = {
      {"a.png 10x10 background\n", 1, "before the first @group"},
      {"@group g\n", 1, "expected '@group"},
      {"@group G /g\n", 1, "expected '@group"},
      {"@group g /g\n@group g /h\n", 2, "declared twice"},
      // Windows finds resources regardless of case, so names may not differ by case only.
      {"@group g /g\na.png 1x1 background\n@group h /h\nA.PNG 1x1 background\n", 4, "bad image name"},
      {"@group g /g\nab.png 1x1 background\n@group h /h\nAB.png 1x1 background\n", 4, "listed twice"},
      // Decorations belong to the background row above them and stay inside one variant.
      {"@group g /g\n+ well 0,0,1x1\n", 2, "a decoration follows a background row"},
      {"@group g /g\na.png 10x10 film\n+ well 0,0,1x1\n", 3, "a decoration follows a background row"},
      {"@group g /g\na.png 10x10 background\n+ well 5,5,6x5\n", 3, "outside its background"},
      {"@group g /g\na.png 10x20 background variants=2\n+ well 0,5,5x6\n", 3, "outside its background"},
      {"@group g /g\na.png 10x10 background\n+ knob 0,0,5x5\n", 3, "unknown decoration 'knob'"},
      {"@group g /g\na.png 10x10 background\n+ caption 0,0,5x5\n", 3, "a caption needs its text"},
      {"@group g /g\na.png 10x10 background\n+ well\n", 3, "expected '+ <kind>"},
      {"@group g /g\na.png 10x10 background\n+ well 0;0,5x5\n", 3, "bad decoration place"},
      {"@group g /g\na.png 10x10 background\n+ well 0,0,5y5\n", 3, "bad decoration size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseManifest(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ManifestError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A folder named as the manifest opens but cannot be read: an error, not an empty manifest.
TEST(Manifest, AFolderIsNoManifest) {
  // The process id keeps test runs going on at the same time from sharing, and removing, one
  // another's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("xh_artgen_manifest_" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);
  // EXPECT_THROW does not end the test when it fails, so the folder is removed below either way.
  EXPECT_THROW(loadManifest(folder.string()), std::runtime_error);
  std::filesystem::remove(folder);
}

}  // namespace
