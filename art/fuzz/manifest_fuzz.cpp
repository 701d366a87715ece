// The art manifest's text: rows checked against their layouts. A refusal is a ManifestError
// naming a line of the input; an accepted row's cells split its picture evenly.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "manifest.h"
#include "xh_fuzz.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    // Small rows of each kind, with a decoration, an escaped quote and a CRLF ending, give
    // mutation a start on both sides of the parser's branches.
    std::vector<FuzzBytes> seeds = TextSeeds({
        "@group klcs /images\nk.png 40x80 film frames=2 labels=a,b states=normal,lit look=label "
        "value=2,2,30x10\n",
        "@group g /x\nb.png 20x10 background variants=2 vnames=on,off open=left,top\n+ well 1,1,4x4\n"
        "+ caption 0,0,10x5 \"a \\\"b\\\"\"\n",
        "@group g /x\nf.png 12x15 font glyph=6x5 chars=abc columns=2 variants=1\n",
        "@group g /x\nd.png 64x128 film frames=2 columns=2 cnames=a,b look=dial dial=2,2,20 alpha=disc\r\n",
    });
    // The real manifest is the last seed; if it cannot be opened, the iterators yield nothing and
    // the seed is empty.
    std::ifstream in(XH_ART_MANIFEST, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Counting starts at 1 because parseManifest also counts the stretch after the last newline:
    // "a\n" has two lines in both places.
    int lines = 1;
    for (char c : text) lines += c == '\n';
    try {
        const xh::artgen::Manifest m = xh::artgen::parseManifest(text);
        for (const xh::artgen::Entry& e : m.entries) {
            // These repeat the parser's promises from outside. A cell height of 0 would mean more
            // rows than pixels had been accepted.
            if (e.line < 1 || e.line > lines || e.width % e.columns != 0 || e.cellHeight() < 1) std::abort();
            for (const xh::artgen::Decoration& d : e.decorations)
                if (d.x + d.w > e.width || d.y + d.h > e.cellHeight()) std::abort();
        }
    } catch (const xh::artgen::ManifestError& error) {
        if (error.line() < 1 || error.line() > lines) std::abort();
    }
    return 0;
}
