// xh_artgen <manifest> <output folder>
//
// Draws every image of the manifest into <output>/png/ and writes the tables (the strips'
// frame table among them, art_frames.cpp), resource scripts, Qt resource collections and one
// contact sheet per group (contact_<group>.png) beside it; files whose content is unchanged
// are left alone. <output>/stamp is touched on every successful run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "xh/tool_args.h"

#include "contact.h"
#include "fingerprint.h"
#include "manifest.h"
#include "outputs.h"
#include "png_write.h"
#include "render.h"

namespace {

const xh::tool::Reporter kReport{"xh_artgen",
                                 "usage: xh_artgen <manifest> <output folder>\n"
                                 "  Draws the manifest's images and writes the tables and resource files beside them.\n"};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace xh::artgen;
  if (const auto code = kReport.takeNoOptions(argc, argv)) return *code;
  if (argc != 3) return kReport.badUsage("expected a manifest and an output folder");
  try {
    const Manifest manifest = loadManifest(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    fs::create_directories(out / "png");

    std::vector<std::vector<uint8_t>> pngs;
    std::vector<Raster> pictures;
    pngs.reserve(manifest.entries.size());
    pictures.reserve(manifest.entries.size());
    for (const Entry& e : manifest.entries) {
      pictures.push_back(render(e));
      pngs.push_back(encodePng(pictures.back()));
      writeIfChanged((out / "png" / e.name).string(), std::string(pngs.back().begin(), pngs.back().end()));
    }
    writeIfChanged((out / "art_info.cpp").string(), infoSource(manifest));
    writeIfChanged((out / "art_data.cpp").string(), dataSource(manifest, pngs));
    writeIfChanged((out / "art_frames.cpp").string(), framesSource(manifest, pictures));
    for (const Group& g : manifest.groups) {
      writeIfChanged((out / ("art_" + g.name + ".rc")).string(),
                     resourceScript(manifest, g.name, (out / "png").generic_string()));
      writeIfChanged((out / ("art_" + g.name + ".qrc")).string(), qtCollection(manifest, g.name));
      const std::vector<uint8_t> sheet = encodePng(contactSheet(manifest, g.name, pictures));
      writeIfChanged((out / ("contact_" + g.name + ".png")).string(), std::string(sheet.begin(), sheet.end()));
    }
    const fs::path stamp = out / "stamp";
    writeIfChanged(stamp.string(), "xh_artgen\n");
    fs::last_write_time(stamp, fs::file_time_type::clock::now());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xh_artgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
