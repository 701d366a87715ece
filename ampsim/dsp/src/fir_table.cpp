// FIR coefficient sets of the amp engines. Sets are numbered index + 10 a + 2 b; the engines
// use set 55, the 2:1 decimation low-pass (values to six significant digits).
#include <algorithm>
#include <iterator>

#include "ampsim/dsp/primitives.h"

namespace ampsim {

namespace {

struct FirSet {
    int number;
    double c[kFirTaps];
};

const FirSet kFirSets[] = {
    {55,
     {0.0220822,    0.104267,     0.247488,    0.364905,     0.332567,    0.129565,
      -0.0974219,   -0.164487,    -0.0498157,  0.0849432,    0.0891793,   -0.00956801,
      -0.0706502,   -0.0310389,   0.0349959,   0.0395883,    -0.00555797, -0.029853,
      -0.00962083,  0.0153516,    0.0123533,   -0.00444316,  -0.00847631, 6.08753e-05,
      0.00465271,   0.000979232,  -0.00223618, -0.000791918, 0.00102672,  0.000372172,
      -0.00056517,  0.000149216}},
};

}  // namespace

int LoadFirCoefficients(int index, int a, int b, double (&destination)[kFirTaps]) {
    const int number = index + 10 * a + 2 * b;
    for (const FirSet& set : kFirSets) {
        if (set.number == number) {
            std::copy(std::begin(set.c), std::end(set.c), destination);
            return 0;
        }
    }
    return 1;
}

}  // namespace ampsim
