/*
 * Gives the fuzz targets a start-up hook that does nothing in a normal run, or dumps the seeds as
 * numbered files and ends the process before fuzzing starts.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xh_fuzz.h"

// With XH_FUZZ_SEEDS_OUT set, the target writes its seeds into that folder and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("XH_FUZZ_SEEDS_OUT");
    if (dir == nullptr || *dir == '\0') return 0;
    int n = 0;
    for (const FuzzBytes& seed : XhFuzzSeeds()) {
        const std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A short write ends the run with status 1, just like a failed open.
        if (f == nullptr || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::fclose(f);
    }
    std::printf("%d seeds written\n", n);
    std::exit(0);
}
