#include "fingerprint.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <tuple>

namespace xh::artgen {
namespace {

uint32_t packed(Rgba c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

FrameTable frameTable(const Entry& e, const Raster& picture) {
  FrameTable table;
  const int cw = e.cellWidth(), ch = e.cellHeight();
  const int cellCount = e.variants * e.columns * e.frames;
  auto origin = [&](int cell) {
    const int k = cell % e.frames, c = cell / e.frames % e.columns, v = cell / (e.frames * e.columns);
    return Probe{c * cw, (v * e.frames + k) * ch};
  };
  // What the table tells apart: a strip's frames, a background's variants.
  const bool byVariant = e.kind == Kind::Background;
  auto frameOf = [&](int cell) { return byVariant ? cell / (e.frames * e.columns) : cell % e.frames; };

  // Candidates: opaque in every cell, nearest the centre first (where readers look).
  std::vector<Probe> candidates;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      bool opaque = true;
      for (int cell = 0; cell < cellCount && opaque; ++cell) {
        const Probe o = origin(cell);
        opaque = picture.at(o.x + x, o.y + y).a == 255;
      }
      if (opaque) candidates.push_back({x, y});
    }
  const auto distance = [&](const Probe& p) {
    const int dx = p.x - cw / 2, dy = p.y - ch / 2;
    return dx * dx + dy * dy;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Probe& a, const Probe& b) { return distance(a) < distance(b); });

  // Until every two cells of different frames differ at some probe: take a pair that does
  // not yet, and of the probes nearest the centre that tell it apart the one that splits the
  // cells into the most fingerprints.
  constexpr size_t kTried = 48;
  const auto colourAt = [&](int cell, const Probe& p) {
    const Probe o = origin(cell);
    return packed(picture.at(o.x + p.x, o.y + p.y));
  };
  std::vector<int> group(cellCount, 0);  // cells with equal fingerprints so far share a group
  const auto regroup = [&](const Probe& p) {
    std::vector<std::tuple<int, uint32_t, int>> keys;
    for (int cell = 0; cell < cellCount; ++cell) keys.emplace_back(group[cell], colourAt(cell, p), cell);
    std::sort(keys.begin(), keys.end());
    std::vector<int> out(cellCount);
    int id = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i == 0 || std::get<0>(keys[i]) != std::get<0>(keys[i - 1]) || std::get<1>(keys[i]) != std::get<1>(keys[i - 1])) ++id;
      out[std::get<2>(keys[i])] = id;
    }
    return std::make_pair(out, id + 1);
  };
  for (;;) {
    // A pair of cells of different frames that share a fingerprint.
    std::vector<std::pair<int, int>> byGroup;
    for (int cell = 0; cell < cellCount; ++cell) byGroup.emplace_back(group[cell], cell);
    std::sort(byGroup.begin(), byGroup.end());
    int a = -1, b = -1;
    for (size_t i = 0; i < byGroup.size() && a < 0;) {
      size_t j = i;
      while (j < byGroup.size() && byGroup[j].first == byGroup[i].first) ++j;
      for (size_t q = i + 1; q < j; ++q)
        if (frameOf(byGroup[q].second) != frameOf(byGroup[i].second)) {
          a = byGroup[i].second, b = byGroup[q].second;
          break;
        }
      i = j;
    }
    if (a < 0) break;
    size_t best = candidates.size(), tried = 0;
    int bestCount = -1;
    std::vector<int> bestGroup;
    for (size_t i = 0; i < candidates.size() && tried < kTried; ++i) {
      if (colourAt(a, candidates[i]) == colourAt(b, candidates[i])) continue;
      ++tried;
      auto [g, count] = regroup(candidates[i]);
      if (count > bestCount) best = i, bestCount = count, bestGroup = std::move(g);
    }
    if (best == candidates.size())
      throw ManifestError(e.line, e.name + (byVariant ? ": variants " : ": frames ") + std::to_string(frameOf(a)) +
                                      " and " + std::to_string(frameOf(b)) + " look the same");
    table.probes.push_back(candidates[best]);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    group = std::move(bestGroup);
  }
  for (int cell = 0; cell < cellCount; ++cell) {
    const Probe o = origin(cell);
    std::vector<Rgba> colours;
    for (const Probe& p : table.probes) colours.push_back(picture.at(o.x + p.x, o.y + p.y));
    table.cells.push_back(std::move(colours));
  }
  return table;
}

std::string framesSource(const Manifest& m, const std::vector<Raster>& pictures) {
  std::ostringstream out;
  out << "// Generated from art/manifest by xh_artgen. Do not edit.\n"
      << "#include \"xh/art/art.h\"\n\nnamespace xh::art::detail {\n\n"
      << "extern const FrameTableEntry kFrameTables[];\nextern const std::size_t kFrameTableCount;\n\n"
      << "namespace {\n\n";
  std::vector<std::tuple<std::string, size_t, size_t>> rows;
  for (size_t i = 0; i < m.entries.size(); ++i) {
    const Entry& e = m.entries[i];
    if (e.kind != Kind::Film && !(e.kind == Kind::Background && e.variants > 1)) continue;
    const FrameTable t = frameTable(e, pictures[i]);
    rows.emplace_back(e.name, i, t.probes.size());
    if (t.probes.empty()) continue;  // one frame (or variant): nothing to tell apart
    out << "// " << e.name << "\nconst int32_t kProbes" << i << "[] = {";
    for (const Probe& p : t.probes) out << p.x << ", " << p.y << ", ";
    out << "};\nconst uint8_t kColours" << i << "[] = {";
    size_t n = 0;
    for (const auto& cell : t.cells)
      for (const Rgba& c : cell) {
        out << (n++ % 16 == 0 ? "\n    " : " ") << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ",";
      }
    out << "\n};\n\n";
  }
  out << "}  // namespace\n\nconst FrameTableEntry kFrameTables[] = {\n";
  for (const auto& [name, i, probes] : rows) {
    const std::string index = std::to_string(i);
    out << "    {\"" << name << "\", " << probes << ", " << (probes ? "kProbes" + index : "nullptr") << ", "
        << (probes ? "kColours" + index : "nullptr") << "},\n";
  }
  out << "};\n\nconst std::size_t kFrameTableCount = " << rows.size() << ";\n\n}  // namespace xh::art::detail\n";
  return out.str();
}

}  // namespace xh::artgen
