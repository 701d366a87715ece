/*
 * Turns the text of an art manifest into groups and image entries, and stops at the first fault
 * with an error that carries its line number. loadManifest reads the bytes and hands them to
 * parseManifest, which goes through the lines once, tokenizes each and takes it as a group, a
 * decoration or an image by its first token. Order in the text matters: an image joins the latest
 * group and a decoration the latest image. An image's keys may come in any order, so they are
 * first gathered in an Entry and check then tests them against each other before the entry is
 * stored.
 */
#include "manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace xh::artgen {
namespace {

// Upper bound for the numbers read here. It keeps later arithmetic inside an int: x + w is at most
// 65534, and variants times frames at most 32767 * 32767 = 1073676289.
constexpr int kMaxSide = 32767;

// Changes ASCII letters only, so the result does not depend on the locale; validName has already
// refused other letters by the time a name gets here.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits a line into tokens at blanks; a double-quoted stretch (with \" and \\) belongs to
// its token and keeps its blanks; '#' at the start of a token ends the line.
std::vector<std::string> tokenize(std::string_view line, int lineNo) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // '#' is looked at only here, where a token would begin, so "a#b" keeps it, and so does a
    // token that opens with a quote.
    if (i >= line.size() || line[i] == '#') break;
    std::string token;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      // A quote may open in the middle of a token: key="a b" becomes the single token key=a b,
      // without the quotes.
      if (line[i] != '"') {
        token += line[i++];
        continue;
      }
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character leaves closed false, so it is reported as an
          // unterminated quote.
          if (i >= line.size()) break;
          c = line[i++];
          if (c != '"' && c != '\\') throw ManifestError(lineNo, "unknown escape \\" + std::string(1, c));
        }
        token += c;
      }
      if (!closed) throw ManifestError(lineNo, "unterminated quote");
    }
    // A pair of quotes with nothing between them still yields a token, an empty one; the callers
    // have to refuse it where a text is required.
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The whole string must be the number: from_chars takes no leading blank or '+', and stopping
// early, as at the 'a' of "12a", is refused. Empty and overflowing text fail through ec, and a
// negative number through lo.
int parseInt(const std::string& s, int lineNo, const char* what, int lo, int hi) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < lo || value > hi)
    throw ManifestError(lineNo, std::string("bad ") + what + " '" + s + "'");
  return value;
}

void parseSize(const std::string& s, int lineNo, const char* what, int& w, int& h) {
  // Splits at the first 'x', so "40x80" gives 40 and 80, while "40x80x2" leaves "80x2" for the
  // height, which parseInt refuses.
  const size_t x = s.find('x');
  try {
    // The empty message is never seen: the handler below replaces it, like those of parseInt, with
    // one that quotes the whole size and not just half of it.
    if (x == std::string::npos) throw ManifestError(lineNo, "");
    w = parseInt(s.substr(0, x), lineNo, what, 1, kMaxSide);
    h = parseInt(s.substr(x + 1), lineNo, what, 1, kMaxSide);
  } catch (const ManifestError&) {
    throw ManifestError(lineNo, std::string("bad ") + what + " '" + s + "'");
  }
}

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ',')) items.push_back(item);
  // getline reports no item after a final comma, so it is added here: "a,b," gives three items,
  // the last empty. Without it a count check would pass a list with a missing name. Empty text
  // gives an empty list.
  if (!s.empty() && s.back() == ',') items.emplace_back();
  return items;
}

// The shortest name is one letter and ".png", hence 5. The extension must be in lower case.
bool validName(const std::string& name) {
  // Also a valid bare resource name: a letter first, then letters, digits, '_', '.', '-'.
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
  if (!((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

// With lower case only, two groups cannot differ just by case; the generator builds output file
// names from these.
bool validGroup(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// An empty list counts as not given and passes, whatever the count.
void requireCount(const std::vector<std::string>& list, int count, const char* what, int lineNo) {
  if (!list.empty() && static_cast<int>(list.size()) != count)
    throw ManifestError(lineNo, std::string(what) + " lists " + std::to_string(list.size()) +
                                    " names for " + std::to_string(count));
}

// Tests the keys of one row against each other. parseInt has already bounded each number alone, so
// what remains is which keys fit the kind and whether the picture splits evenly into cells.
void check(const Entry& e) {
  const int n = e.line;
  if (e.kind != Kind::Film && (e.frames != 1 || !e.labels.empty() || !e.states.empty()))
    throw ManifestError(n, "frames, labels and states belong to film strips");
  const bool filmLook = e.look == Look::Dial || e.look == Look::HBar || e.look == Look::VBar || e.look == Look::Slider ||
                        e.look == Look::Selector;
  // Label and Box go with any kind. The five looks in filmLook need a film, the remaining ones a
  // background, so a font can have only Label or Box.
  if (e.look != Look::Label && e.look != Look::Box && (e.kind == Kind::Font || filmLook != (e.kind == Kind::Film)))
    throw ManifestError(n, "look does not fit the kind");
  if (e.kind != Kind::Font && (e.glyphWidth != 0 || !e.glyphs.empty()))
    throw ManifestError(n, "glyph and chars belong to glyph fonts");
  if (e.kind == Kind::Background && e.columns != 1) throw ManifestError(n, "a background has one column");
  if (e.open.any() &&
      (e.kind != Kind::Background || e.look != Look::Label || e.alpha != Alpha::Opaque))
    throw ManifestError(n, "open sides belong to plain opaque panels");
  // Comes before the tests that use the cell width, which would otherwise work with a rounded one.
  // It also refuses more columns than pixels: 5 % 10 is 5, not 0.
  if (e.width % e.columns != 0)
    throw ManifestError(n, "width " + std::to_string(e.width) + " does not split into " +
                               std::to_string(e.columns) + " columns");
  // A parsed dial x is at least 0, so a negative one means that the row has no dial key. For a
  // 64x128 film of 2 columns and 2 frames the cell is 32x64, and dial=2,2,20 reaches 22 both ways
  // and fits.
  if (e.dialX >= 0 && (e.look != Look::Dial || e.dialX + e.dialSide > e.cellWidth() ||
                       e.dialY + e.dialSide > e.cellHeight()))
    throw ManifestError(n, "dial square outside a dial's cell");
  // As with the dial, a negative x means no value key. The cell height used here may still be
  // rounded down; such a row is refused by the height test at the end.
  if (e.valueX >= 0 && (e.kind != Kind::Film || e.look != Look::Label || e.valueX + e.valueW > e.cellWidth() ||
                        e.valueY + e.valueH > e.cellHeight()))
    throw ManifestError(n, "value well outside a labelled film's cell");
  requireCount(e.columnNames, e.columns, "cnames", n);
  requireCount(e.variantNames, e.variants, "vnames", n);
  // Counts the cells stacked from top to bottom: variants for a background, times frames for a
  // film, times glyphs for a font.
  int rows = e.variants;
  if (e.kind == Kind::Film) {
    requireCount(e.labels, e.frames, "labels", n);
    if (!e.states.empty() && static_cast<int>(e.states.size()) != e.frames)
      throw ManifestError(n, "states lists " + std::to_string(e.states.size()) + " states for " +
                                 std::to_string(e.frames));
    rows *= e.frames;
  } else if (e.kind == Kind::Font) {
    if (e.glyphWidth == 0 || e.glyphs.empty()) throw ManifestError(n, "a glyph font needs glyph and chars");
    // Glyphs are compared byte by byte. Refusing repeats also limits them to 256, which keeps rows
    // at 8388352 or less in the multiplication below.
    std::set<char> seen;
    for (char c : e.glyphs)
      if (!seen.insert(c).second) throw ManifestError(n, std::string("glyph '") + c + "' listed twice");
    // Fonts must match exactly, not just divide evenly. A 12x15 font with glyph=6x5, chars=abc and
    // 2 columns has cells 12 / 2 = 6 wide and 3 rows of 5, which make 15.
    if (e.cellWidth() != e.glyphWidth)
      throw ManifestError(n, "width is not glyph width x columns");
    rows *= static_cast<int>(e.glyphs.size());
    // Up to 32767 variants of 256 glyphs of 32767 rows each: more than an int holds.
    if (e.height != int64_t(rows) * e.glyphHeight) throw ManifestError(n, "height is not glyph height x glyphs x variants");
  }
  // Also refuses a picture with fewer pixel rows than cells, since 5 % 10 is 5; so an accepted row
  // has cells at least one pixel high.
  if (e.height % rows != 0)
    throw ManifestError(n, "height " + std::to_string(e.height) + " does not split into " +
                               std::to_string(rows) + " cells");
}

// "<x>,<y>,<w>x<h>": a rectangle inside a picture or a cell.
void parsePlace(const std::string& place, int lineNo, const std::string& what, int& x, int& y, int& w, int& h) {
  // For "2,2,30x10" the commas are at 1 and 3. Without a first comma the second search starts at 0
  // and finds nothing either. A third comma ends up in the size and is refused there.
  const size_t c1 = place.find(','), c2 = place.find(',', c1 == std::string::npos ? 0 : c1 + 1);
  if (c1 == std::string::npos || c2 == std::string::npos)
    throw ManifestError(lineNo, "bad " + what + " place '" + place + "'");
  x = parseInt(place.substr(0, c1), lineNo, (what + " x").c_str(), 0, kMaxSide);
  y = parseInt(place.substr(c1 + 1, c2 - c1 - 1), lineNo, (what + " y").c_str(), 0, kMaxSide);
  parseSize(place.substr(c2 + 1), lineNo, (what + " size").c_str(), w, h);
}

// "+ <well|socket|groove|plate|caption> <x>,<y>,<w>x<h> [caption]", inside the background.
Decoration parseDecoration(const std::vector<std::string>& tokens, int lineNo, const Entry& owner) {
  // The "+" itself is counted, so three tokens have no caption and four have one. A caption with
  // blanks must be quoted to stay one token.
  if (tokens.size() < 3 || tokens.size() > 4)
    throw ManifestError(lineNo, "expected '+ <kind> <x>,<y>,<w>x<h> [caption]'");
  Decoration d;
  if (tokens[1] == "well") d.kind = DecorKind::Well;
  else if (tokens[1] == "socket") d.kind = DecorKind::Socket;
  else if (tokens[1] == "groove") d.kind = DecorKind::Groove;
  else if (tokens[1] == "plate") d.kind = DecorKind::Plate;
  else if (tokens[1] == "caption") d.kind = DecorKind::Caption;
  else throw ManifestError(lineNo, "unknown decoration '" + tokens[1] + "'");
  parsePlace(tokens[2], lineNo, "decoration", d.x, d.y, d.w, d.h);
  // Places are relative to one variant's cell, not to the whole picture: a 20x10 background with 2
  // variants has cells 5 high, so a well at 1,1,4x4 just fits. The owner has passed check, so its
  // cell height is exact.
  if (d.x + d.w > owner.width || d.y + d.h > owner.cellHeight())
    throw ManifestError(lineNo, "decoration outside its background");
  if (tokens.size() == 4) d.caption = tokens[3];
  if (d.kind == DecorKind::Caption && d.caption.empty()) throw ManifestError(lineNo, "a caption needs its text");
  return d;
}

}  // namespace

// A font's cell height is given by its glyph key; other kinds divide the picture's height, and
// only a film counts its frames. Until check has passed, the quotient may be rounded down or 0.
int Entry::cellHeight() const {
  if (kind == Kind::Font) return glyphHeight;
  return height / (variants * (kind == Kind::Film ? frames : 1));
}

// The line number is put into the text here, so throwers pass the bare message; line_ keeps it as
// a number too.
ManifestError::ManifestError(int line, const std::string& message)
    : std::runtime_error("manifest line " + std::to_string(line) + ": " + message), line_(line) {}

Manifest parseManifest(std::string_view text) {
  Manifest m;
  // One set for the whole manifest, so the same name in two groups is refused as well.
  std::set<std::string> names;  // lower case: Windows resource names ignore case
  int lineNo = 0;
  size_t pos = 0;
  // With <= a text that ends in a newline has one more, empty line, and an empty text has one and
  // gives an empty manifest. The last line sets pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const auto tokens = tokenize(line, lineNo);
    if (tokens.empty()) continue;

    if (tokens[0] == "@group") {
      if (tokens.size() != 3 || !validGroup(tokens[1]) || tokens[2].empty() || tokens[2][0] != '/')
        throw ManifestError(lineNo, "expected '@group <name> /<qt prefix>'");
      for (const Group& g : m.groups)
        if (g.name == tokens[1]) throw ManifestError(lineNo, "group " + tokens[1] + " declared twice");
      m.groups.push_back({tokens[1], tokens[2]});
      continue;
    }

    if (tokens[0] == "+") {
      if (m.entries.empty() || m.entries.back().kind != Kind::Background)
        throw ManifestError(lineNo, "a decoration follows a background row");
      // The background was checked and stored when its own row was read, so its size and variants
      // are final here.
      m.entries.back().decorations.push_back(parseDecoration(tokens, lineNo, m.entries.back()));
      continue;
    }

    if (m.groups.empty()) throw ManifestError(lineNo, "image before the first @group");
    if (tokens.size() < 3) throw ManifestError(lineNo, "expected '<name> <width>x<height> <kind>'");
    Entry e;
    e.line = lineNo;
    e.group = m.groups.back().name;
    e.name = tokens[0];
    if (!validName(e.name)) throw ManifestError(lineNo, "bad image name '" + e.name + "'");
    // The lower-case form is only the key: K.png and k.png clash, while the entry keeps its own
    // spelling.
    if (!names.insert(lower(e.name)).second) throw ManifestError(lineNo, e.name + " listed twice");
    parseSize(tokens[1], lineNo, "size", e.width, e.height);
    if (tokens[2] == "background") e.kind = Kind::Background;
    else if (tokens[2] == "film") e.kind = Kind::Film;
    else if (tokens[2] == "font") e.kind = Kind::Font;
    else throw ManifestError(lineNo, "unknown kind '" + tokens[2] + "'");

    // Refusing a repeated key keeps a later value from silently replacing an earlier one. The bare
    // word chosen is not recorded here and may be repeated.
    std::set<std::string> keys;
    for (size_t t = 3; t < tokens.size(); ++t) {
      const std::string& tok = tokens[t];
      if (tok == "chosen") {
        e.chosen = true;
        continue;
      }
      // Only the first '=' separates, so a value may contain more of them: chars==+ gives the
      // glyphs '=' and '+'.
      const size_t eq = tok.find('=');
      if (eq == std::string::npos) throw ManifestError(lineNo, "expected key=value, got '" + tok + "'");
      const std::string key = tok.substr(0, eq), value = tok.substr(eq + 1);
      if (!keys.insert(key).second) throw ManifestError(lineNo, "key " + key + " given twice");
      if (key == "frames") e.frames = parseInt(value, lineNo, "frames", 1, kMaxSide);
      else if (key == "columns") e.columns = parseInt(value, lineNo, "columns", 1, kMaxSide);
      else if (key == "variants") e.variants = parseInt(value, lineNo, "variants", 1, kMaxSide);
      else if (key == "labels") e.labels = splitList(value);
      else if (key == "states") {
        for (const std::string& state : splitList(value)) {
          static const char* const kStates[] = {"normal", "lit", "pressed", "disabled"};
          const auto* found = std::find(std::begin(kStates), std::end(kStates), state);
          if (found == std::end(kStates)) throw ManifestError(lineNo, "unknown state '" + state + "'");
          // A state is stored as its position in kStates, so normal,lit becomes 0, 1. Reordering
          // the table would change the stored numbers.
          e.states.push_back(static_cast<int>(found - std::begin(kStates)));
        }
      }
      else if (key == "cnames") e.columnNames = splitList(value);
      else if (key == "vnames") e.variantNames = splitList(value);
      else if (key == "chars") e.glyphs = value;
      else if (key == "dial") {
        const auto parts = splitList(value);
        if (parts.size() != 3) throw ManifestError(lineNo, "expected dial=<x>,<y>,<side>");
        e.dialX = parseInt(parts[0], lineNo, "dial x", 0, kMaxSide);
        e.dialY = parseInt(parts[1], lineNo, "dial y", 0, kMaxSide);
        // The position may be 0 but the side must be at least 1. Whether the square fits is left
        // to check, since columns or frames may follow later in the row.
        e.dialSide = parseInt(parts[2], lineNo, "dial side", 1, kMaxSide);
      }
      else if (key == "value") parsePlace(value, lineNo, "value", e.valueX, e.valueY, e.valueW, e.valueH);
      else if (key == "glyph") parseSize(value, lineNo, "glyph size", e.glyphWidth, e.glyphHeight);
      else if (key == "look") {
        if (value == "label") e.look = Look::Label;
        else if (value == "dial") e.look = Look::Dial;
        else if (value == "hbar") e.look = Look::HBar;
        else if (value == "vbar") e.look = Look::VBar;
        else if (value == "slider") e.look = Look::Slider;
        else if (value == "selector") e.look = Look::Selector;
        else if (value == "well") e.look = Look::Well;
        else if (value == "cap") e.look = Look::Cap;
        else if (value == "redcap") e.look = Look::RedCap;
        else if (value == "meter") e.look = Look::Meter;
        else if (value == "box") e.look = Look::Box;
        else throw ManifestError(lineNo, "unknown look '" + value + "'");
      } else if (key == "open") {
        // Sides add up in whatever order they are listed. An empty item, as after the comma in
        // "left,", is refused as an unknown side.
        for (const std::string& side : splitList(value)) {
          if (side == "left") e.open.left = true;
          else if (side == "right") e.open.right = true;
          else if (side == "top") e.open.top = true;
          else if (side == "bottom") e.open.bottom = true;
          else throw ManifestError(lineNo, "unknown open side '" + side + "'");
        }
      } else if (key == "alpha") {
        if (value == "opaque") e.alpha = Alpha::Opaque;
        else if (value == "disc") e.alpha = Alpha::Disc;
        else if (value == "frame") e.alpha = Alpha::Frame;
        else if (value == "half") e.alpha = Alpha::Half;
        else throw ManifestError(lineNo, "unknown alpha '" + value + "'");
      } else {
        throw ManifestError(lineNo, "unknown key '" + key + "'");
      }
    }
    // Must wait until the last key is read, because the cell size depends on columns, frames and
    // variants. A row that fails never reaches m.entries.
    check(e);
    m.entries.push_back(std::move(e));
  }
  return m;
}

Manifest loadManifest(const std::string& path) {
  // Binary mode leaves line ends as they are; tokenize treats the '\r' of a CRLF as a blank.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // A read that fails (a folder opens but cannot be read) leaves the stream bad.
  std::string text;
  // The last block is usually short: read then fails, but gcount still tells how many bytes came,
  // and they are appended. The next read gets 0 bytes and ends the loop.
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
  // Reaching the end of the file sets the eof and fail bits but not bad, so a normal end passes
  // this test.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return parseManifest(text);
}

}  // namespace xh::artgen
