// The art manifest: one row per image the system loads by name (see art/manifest for the
// format). Parsing checks every row against its own layout, so a strip whose size does not
// divide into its frames is an error here, not a wrong picture later.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xh::artgen {

enum class Kind { Background, Film, Font };
// Film looks: Label (buttons, switches, captions), Dial, HBar/VBar (segmented meters), Slider,
// Selector (every position's label side by side, the frame's own one chosen).
// Background looks: Label (a plain panel), Well (recessed), Cap and RedCap (fader caps), Meter
// (a lit LED column), Box (a text box).
enum class Look { Label, Dial, HBar, VBar, Slider, Selector, Well, Cap, RedCap, Meter, Box };
enum class Alpha { Opaque, Disc, Frame, Half };

// Something drawn onto a background's panel: a recessed well, a round socket behind a knob, a
// fader groove, a raised plate or a caption, at a rectangle of the background (one "+ kind x,y,wxh [caption]" line each).
enum class DecorKind { Well, Socket, Groove, Plate, Caption };
struct Decoration {
  DecorKind kind = DecorKind::Well;
  int x = 0, y = 0, w = 0, h = 0;
  std::string caption;
};

// Sides of a panel: which ones it runs on past (a piece of a longer panel, drawn without an
// edge there).
struct Sides {
  bool left = false, right = false, top = false, bottom = false;
  bool any() const { return left || right || top || bottom; }
};

struct Entry {
  std::string name;   // file name, e.g. "klcs_knb.png"
  std::string group;  // resource group (one per deliverable family)
  int width = 0, height = 0;
  Kind kind = Kind::Background;
  int frames = 1;    // film: frames per variant
  int columns = 1;   // looks side by side
  int variants = 1;  // complete sets stacked vertically
  Look look = Look::Label;
  Alpha alpha = Alpha::Opaque;
  std::vector<std::string> labels;        // film: per frame
  std::vector<int> states;                // film: per frame, 0 normal, 1 lit, 2 pressed, 3 disabled
  std::vector<std::string> columnNames;   // per column
  std::vector<std::string> variantNames;  // per variant
  int glyphWidth = 0, glyphHeight = 0;    // font
  std::string glyphs;                     // font: glyph string
  bool chosen = false;                    // the size is ours
  int dialX = -1, dialY = 0, dialSide = 0;  // dial: the knob's square in the cell (-1: centred)
  int valueX = -1, valueY = 0, valueW = 0, valueH = 0;  // label film: the well its value is written in
  std::vector<Decoration> decorations;    // background: drawn on the panel in order
  Sides open;                              // background: the panel runs on past these sides
  int line = 0;                           // manifest line, for messages

  int cellWidth() const { return width / columns; }
  int cellHeight() const;  // frame height (film), glyph height (font), variant height
};

struct Group {
  std::string name;
  std::string qtPrefix;  // Qt resource folder, e.g. "/images"
};

struct Manifest {
  std::vector<Group> groups;
  std::vector<Entry> entries;  // in manifest order
};

class ManifestError : public std::runtime_error {
 public:
  ManifestError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Throws ManifestError naming the line for any malformed or inconsistent row.
Manifest parseManifest(std::string_view text);
Manifest loadManifest(const std::string& path);

}  // namespace xh::artgen
