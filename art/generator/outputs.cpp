#include "outputs.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "xhplat/replacing_file.h"

namespace xh::artgen {
namespace {

const Group& groupOf(const Manifest& m, const std::string& name) {
  for (const Group& g : m.groups)
    if (g.name == name) return g;
  throw std::invalid_argument("no art group " + name);
}

// A C++ string literal holding `bytes`; octal escapes are always three digits, so a digit
// after one is never taken into it.
void literal(std::ostringstream& out, const uint8_t* bytes, size_t n, size_t lineLength) {
  out << '"';
  size_t column = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      ++column;
    } else {
      out << '\\' << static_cast<char>('0' + (b >> 6)) << static_cast<char>('0' + ((b >> 3) & 7))
          << static_cast<char>('0' + (b & 7));
      column += 4;
    }
    if (column >= lineLength && i + 1 < n) {
      out << "\"\n    \"";
      column = 0;
    }
  }
  out << '"';
}

std::string quoted(const std::string& s) {
  std::ostringstream out;
  literal(out, reinterpret_cast<const uint8_t*>(s.data()), s.size(), SIZE_MAX);
  return out.str();
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Film: return "Kind::FilmStrip";
    case Kind::Font: return "Kind::GlyphFont";
    default: return "Kind::Background";
  }
}

constexpr const char* kBanner = "// Generated from art/manifest by xh_artgen. Do not edit.\n";

}  // namespace

std::string infoSource(const Manifest& m) {
  std::ostringstream out;
  out << kBanner << "#include \"xh/art/art.h\"\n\nnamespace xh::art::detail {\n\n"
      << "extern const ImageInfo kImages[];\nextern const std::size_t kImageCount;\n\n"
      << "const ImageInfo kImages[] = {\n";
  for (const Entry& e : m.entries) {
    out << "    {" << quoted(e.name) << ", " << quoted(e.group) << ", "
        << quoted(":" + groupOf(m, e.group).qtPrefix + "/" + e.name) << ", " << e.width << ", "
        << e.height << ", " << kindName(e.kind) << ", " << e.frames << ", " << e.columns << ", "
        << e.variants << ", " << e.glyphWidth << ", " << e.glyphHeight << ", " << quoted(e.glyphs)
        << ", " << (e.chosen ? "true" : "false") << "},\n";
  }
  out << "};\n\nconst std::size_t kImageCount = " << m.entries.size() << ";\n\n}  // namespace xh::art::detail\n";
  return out.str();
}

std::string dataSource(const Manifest& m, const std::vector<std::vector<uint8_t>>& pngs) {
  if (pngs.size() != m.entries.size()) throw std::invalid_argument("one PNG per manifest row");
  std::ostringstream out;
  out << kBanner << "#include \"xh/art/art.h\"\n\nnamespace xh::art::detail {\n\n"
      << "extern const PngBytes kPngs[];\nextern const std::size_t kPngCount;\n\nnamespace {\n\n";
  for (size_t i = 0; i < pngs.size(); ++i) {
    out << "// " << m.entries[i].name << "\nconst char kPng" << i << "[] =\n    ";
    literal(out, pngs[i].data(), pngs[i].size(), 96);
    out << ";\n\n";
  }
  out << "}  // namespace\n\nconst PngBytes kPngs[] = {\n";
  for (size_t i = 0; i < pngs.size(); ++i)
    out << "    {" << quoted(m.entries[i].name) << ", kPng" << i << ", " << pngs[i].size() << "},\n";
  out << "};\n\nconst std::size_t kPngCount = " << pngs.size() << ";\n\n}  // namespace xh::art::detail\n";
  return out.str();
}

std::string resourceScript(const Manifest& m, const std::string& group, const std::string& pngDir) {
  groupOf(m, group);
  std::ostringstream out;
  out << "/* Generated from art/manifest by xh_artgen. Do not edit. */\n";
  // Resource names are stored upper case, as Windows looks them up regardless of case. They
  // stay unquoted: the resource compiler joins a quoted name to the file name before it.
  for (const Entry& e : m.entries)
    if (e.group == group) out << upper(e.name) << " PNG " << quoted(pngDir + "/" + e.name) << "\n";
  return out.str();
}

std::string qtCollection(const Manifest& m, const std::string& group) {
  const Group& g = groupOf(m, group);
  std::ostringstream out;
  out << "<!DOCTYPE RCC>\n<!-- Generated from art/manifest by xh_artgen. Do not edit. -->\n"
      << "<RCC version=\"1.0\">\n<qresource prefix=\"" << g.qtPrefix << "\">\n";
  for (const Entry& e : m.entries)
    if (e.group == group) out << "  <file alias=\"" << e.name << "\">png/" << e.name << "</file>\n";
  out << "</qresource>\n</RCC>\n";
  return out.str();
}

void writeIfChanged(const std::string& path, const std::string& content) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == content) return;
    }
  }
  // Written beside and put in place only when whole: a failed write keeps the old file.
  xhplat::ReplacingFile out(path);
  std::string error;
  if (!out.open(error)) throw std::runtime_error(error);
  if (std::fwrite(content.data(), 1, content.size(), out.file()) != content.size())
    throw std::runtime_error("cannot write " + out.name());
  if (!out.commit(error)) throw std::runtime_error(error);
}

}  // namespace xh::artgen
