#!/usr/bin/env python3
"""Writes reverb/src/type_tables.cpp: the per-type tables of the reverb calculator.

Every delay is laid out once at the type's reference Room Size (Hall 30, Room 19, Plate 15)
and scaled per Room Size row by the room factor of CalcReverbTime (0.965 a step below the
reference, 1.035 a step above). Since the reverb time scales by the same factor, a gain that
gives a decay of T seconds over a delay of L keeps doing so at every Room Size, so the
reverb-time rows depend on the Reverb Time index alone:

  loop feedback   f = 10^(-3 L / T)      L = the four loop stages (delay + nested all-passes)
  tap-group return  10^(-3 d / T), at most 0.6, d = the group's return tap
  tap-sum gains     A * 10^(-3 t / T), t = the tap's delay, signs alternating

Each gain is designed for the time divided by a per-type factor fitted by rendering impulses
through the calculator and register machine and measuring T30 at 1 kHz (see kTimeFit).
Rows the calculator's documentation quotes (Hall rows 0) are kept word for word; the
generator checks that every delay stays inside its memory region at Room Size 31.

Usage: gen_reverb_tables.py OUTPUT.cpp
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "python"))
from xh_tool_args import Parser  # noqa: E402

REVERB_TIMES = ([0.3 + 0.1 * i for i in range(48)] + [5.5 + 0.5 * i for i in range(10)] +
                [11.0 + i for i in range(10)] + [25.0, 30.0])
assert len(REVERB_TIMES) == 70
REFERENCE_SIZE = {0: 30, 1: 19, 2: 15}
NAMES = {0: "Hall", 1: "Room", 2: "Plate"}
# Measured T30 over designed time, fitted by rendering impulses through the calculator and
# register machine (Room Sizes 0, 16, 31; times 0.5 s to 20 s; 1 kHz octave) and averaging:
# the diffusion and the all-passes stretch the decay a little beyond the loop's own. Every
# gain below is designed for the time divided by it.
kTimeFit = {0: 1.34, 1: 1.42, 2: 1.37}
# Largest all-pass coefficient of each loop stage: an all-pass inside a loop stretches the
# decay of the frequencies it delays most, so the loop keeps them small.
kAllpass = [0.3, 0.25, 0.28, 0.31, 0.24, 0.26]


def room_factor(t, size):
    d = REFERENCE_SIZE[t] - size
    return 0.965 ** d if d > 0 else 1.035 ** (-d)


def clamp16(v):
    return max(-32768, min(32767, int(round(v))))


# Stage delays at the reference size, 10-microsecond units: stages 1..5 (left diffusion,
# early feedback, tap-sum all-pass), 6..9 left loop, 10..14 right diffusion/early/tap sum,
# 15..18 right loop.
STAGES = {
    1: [180, 310, 450, 520, 890, 5100, 6900, 4300, 1100, 197, 331, 479, 557, 937, 5400, 6500, 4600, 1250],
    2: [120, 210, 330, 430, 700, 6300, 8100, 5900, 1500, 131, 227, 349, 461, 743, 6700, 7700, 6100, 1650],
}
HALL_STAGE_ROW0 = [100, 168, 0, 295, 517, 5456, 7272, 5152, 907]
HALL_STAGE_REST = [313, 521, 0, 911, 1601, 16811, 20567, 14477, 3011]

# Tap tables at the reference size: words 0..3 early taps, then the tap group.
TAPS = {
    1: ([1100, 1700, 2300, 2900, 600, 1300, 2000, 2800, 3700, 4700, 5800, 7000, 8400, 10000, 11800, 13800],
        [1300, 1900, 2600, 3300, 700, 1450, 2250, 3050, 4000, 5050, 6200, 7450, 8900, 10500, 12300, 14400]),
    2: ([300, 500, 900, 1400, 400, 900, 1500, 2200, 3000, 3900, 4900, 6000, 7200, 8500, 9900, 11400],
        [350, 550, 1000, 1500, 430, 960, 1600, 2350, 3200, 4150, 5200, 6350, 7600, 9000, 10500, 12100]),
}
HALL_E1_ROW0 = [1431, 2014, 2159, 889, 671, 1324]
HALL_E2_ROW0 = [2134, 3374, 2023, 1361, 834, 1687]
HALL_E1_REST = [5400, 7300, 9100, 12400, 14900, 17800, 21200, 25300, 29800, 34900, 40100]
HALL_E2_REST = [6100, 8300, 10300, 13100, 16100, 19300, 22900, 26900, 31700, 36800, 42300]

HALL_DECAY_ROW0 = [-3980, 21298, 5898, 3276, 4915, -5941, 20643, 6553, 3276, 4915]
HALL_S_ROW0 = [0, 0, 16302, -655, -16367, 999, 15892, -327, 16384, 0,
               -1638, 1638, 16367, -1359, -16367, 737, 15892, -1638, 16384, 0, -16, -16]

# Initial registers: index, then the Hall, Room and Plate values.
INITIAL = [
    (0, 32767, 32767, 32767), (1, 32767, 32767, 32767), (2, 32767, 32767, 32767), (3, 32767, 32767, 32767),
    (46, 16384, 3276, 16384), (47, 16384, 16384, 16384), (48, 11468, 9830, 11468),
    (49, -10649, -6553, -9011), (50, 8192, 9830, 8192), (51, 16384, 16384, 16384),
    (52, 8192, 14745, 8192), (53, -10649, -8192, -9011), (54, 16384, 4915, 16384),
    (55, 16384, 8192, 12287), (56, 0, 8192, 16384), (57, 0, 24575, 7208), (58, 0, -8192, -12288),
    (59, 16384, 3276, 16384), (60, 16384, 16384, 16384), (61, 11468, 9830, 11468),
    (62, -11141, -6553, -9011), (63, 8192, 9830, 8192), (64, 16384, 16384, 16384),
    (65, 8192, 14745, 8192), (66, -11141, -8192, -9011), (67, 16384, 4915, 16384),
    (68, 16384, 8192, 12287), (69, 0, 8192, 16384), (70, 0, 24575, 7208), (71, 0, -8192, -12288),
    (80, -8192, -8192, -8192), (81, 8192, 8192, 16384), (82, 24576, 24576, 13106), (83, 8192, 6553, 6553),
    (84, -3276, -8192, -8192), (85, 13107, 8192, 16384), (86, 19660, 24576, 13106), (87, 3276, 6553, 6553),
    (128, 32767, 32767, 0), (133, 32767, 32767, 0),
    (164, 24575, 24575, 26213), (165, 32767, 32767, 32767), (166, 24575, 24575, 26213),
    (167, 24575, 24575, 26213), (168, 24575, 24575, 26213), (169, 25558, 32767, 32767),
    (170, 24575, 24575, 26213), (171, 24575, 24575, 26213), (172, 0, 0, 4096), (173, 8192, 8192, 6144),
    (174, 0, 0, 4096), (175, 8192, 8192, 6144), (176, 19660, 19660, 19660), (177, 13107, 13107, 13107),
    (178, 19660, 19660, 19660), (179, 13107, 13107, 13107),
]
assert len(INITIAL) == 56


def scaled_rows(t, base, row0=None):
    rows = []
    for size in range(32):
        f = room_factor(t, size)
        rows.append([int(round(v * f)) for v in base])
    if row0 is not None:
        rows[0][:len(row0)] = row0
    return rows


def stage_rows(t):
    if t == 0:
        f0 = room_factor(0, 0)
        base = [v / f0 for v in HALL_STAGE_ROW0] + HALL_STAGE_REST
        return scaled_rows(0, base, HALL_STAGE_ROW0), base
    return scaled_rows(t, STAGES[t]), STAGES[t]


def tap_rows(t):
    if t == 0:
        f0 = room_factor(0, 0)
        b1 = [v / f0 for v in HALL_E1_ROW0] + HALL_E1_REST
        b2 = [v / f0 for v in HALL_E2_ROW0] + HALL_E2_REST
        return scaled_rows(0, b1, HALL_E1_ROW0), scaled_rows(0, b2, HALL_E2_ROW0), b1, b2
    b1, b2 = TAPS[t]
    return scaled_rows(t, b1), scaled_rows(t, b2), b1, b2


def decay_rows(t):
    # Later and more even early reflections as Decay grows.
    start = HALL_DECAY_ROW0 if t == 0 else (
        [-1000, 21298, 5898, 3276, 4915, -1400, 20643, 6553, 3276, 4915] if t == 1 else
        [-300, 21298, 5898, 3276, 4915, -400, 20643, 6553, 3276, 4915])
    end = ([3000, 8000, 12000, 14000, 16000, 2500, 8500, 12500, 14500, 15500] if t == 0 else
           [2000, 8000, 12000, 14000, 16000, 2200, 8500, 12500, 14500, 15500] if t == 1 else
           [1500, 8000, 12000, 14000, 16000, 1600, 8500, 12500, 14500, 15500])
    return [[clamp16(a + (b - a) * d / 63) for a, b in zip(start, end)] for d in range(64)]


def q_rows(t, b1, b2):
    # Tap behind each Q word: kL, then left taps E1[4], E1[5], ... (see the calculator).
    # None stands for the direct early signal (no delay).
    left = [None, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]
    right = [None, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]
    width = 28 if t == 0 else 26
    rows = []
    for T in REVERB_TIMES:
        T /= kTimeFit[t]
        row = []
        for side, taps in ((b1, left), (b2, right)):
            for n, k in enumerate(taps):
                if k is None:
                    row.append(clamp16(0.5 * 32768))
                    continue
                w = 0.35 * 10 ** (-3 * taps_seconds(side[k]) / T)
                row.append(clamp16((1 if n % 2 else -1) * w * 32768))
        if t == 0:
            row.append(clamp16(0.35 * 10 ** (-3 * taps_seconds(b1[16]) / T) * 32768))
            row.append(clamp16(-0.35 * 10 ** (-3 * taps_seconds(b2[16]) / T) * 32768))
        assert len(row) == width
        rows.append(row)
    return rows


def taps_seconds(units):
    return units * 1e-5


def s_rows(t, stages, b1, b2):
    left_loop = sum(stages[5:9]) * 1e-5
    right_loop = sum(stages[14:18]) * 1e-5
    rows = []
    for T in REVERB_TIMES:
        T /= kTimeFit[t]
        fl = 10 ** (-3 * left_loop / T)
        fr = 10 ** (-3 * right_loop / T)
        tl = min(0.6, 10 ** (-3 * taps_seconds(b1[9]) / T))
        tr = min(0.6, 10 ** (-3 * taps_seconds(b2[9]) / T))
        # All-pass stages as (g, b) = (-k/2, k/2) in Q15, k limited so that each stage's own
        # recirculation decays no slower than the loop.
        def allpass(kmax, delay_units):
            k = min(kmax, 10 ** (-3 * delay_units * 1e-5 / T))
            return [-clamp16(k * 16384), clamp16(k * 16384)]
        row = ([0, -655, -8192, clamp16(16384 * fl)] +
               allpass(kAllpass[0], stages[6] + stages[7]) + allpass(kAllpass[1], stages[7]) + allpass(kAllpass[2], stages[8]) +
               [-1638, 1638, -8192, clamp16(16384 * fr)] +
               allpass(kAllpass[3], stages[15] + stages[16]) + allpass(kAllpass[4], stages[16]) + allpass(kAllpass[5], stages[17]) +
               [clamp16(-32768 * tl), clamp16(-32768 * tr)])
        rows.append(row)
    if t == 0:
        rows[0] = list(HALL_S_ROW0)
    return rows


def check_regions(t, stages, e1, e2, decay):
    """Every pair inside its region at the largest room, in 10-microsecond units."""
    r = {100: 10000, 300: 30000, 350: 35000, 500: 50000, 650: 65000, 700: 70000}
    row = stages[31]
    for k, v in enumerate(row):
        region = r[300] if k in (5, 6, 7, 8, 14, 15, 16, 17) else r[100]
        assert v < region, (NAMES[t], "stage", k, v)
    l, rr = e1[31], e2[31]
    dmax0 = max(d[0] for d in decay)
    dmax5 = max(d[5] for d in decay)
    pre = 20000  # longest initial delay
    if t == 0:
        assert pre + l[0] + dmax0 + l[1] + l[2] < r[650]
        assert pre + rr[0] + dmax5 + rr[1] + rr[2] < r[700]
    elif t == 1:
        assert pre + sum(l[:4]) + dmax0 < r[650]
        assert pre + sum(rr[:4]) + dmax5 < r[650]
    else:
        assert pre + l[0] + dmax0 + l[1] < r[300] and max(l[2], l[3]) < r[300]
        assert pre + rr[0] + dmax5 + rr[1] < r[350] and max(rr[2], rr[3]) < r[350]
    assert max(l[4:]) < r[500] and max(rr[4:]) < r[500]


def emit_rows(out, ctype, name, rows):
    out.append(f"const {ctype} {name}[{len(rows)}][{len(rows[0])}] = {{")
    for row in rows:
        out.append("    {" + ", ".join(str(v) for v in row) + "},")
    out.append("};")


def main():
    parser = Parser(description="Writes the reverb's per-type tables as C++.")
    parser.add_argument("path", metavar="OUT.cpp")
    path = parser.parse_args().path
    out = ["// Generated by reverb/tools/gen_reverb_tables.py; do not edit. Delays are laid out at",
           "// each type's reference Room Size and scaled per row by the room factor of the reverb",
           "// time (0.965 or 1.035 a step); reverb-time rows set loop feedback 10^(-3 L / T), the",
           "// tap-group return and the tap-sum gains for a decay of T at every Room Size. Gains are",
           "// designed for T divided by a per-type factor (Hall %.2f, Room %.2f, Plate %.2f) fitted by" % (
               kTimeFit[0], kTimeFit[1], kTimeFit[2]),
           "// rendering impulses and measuring T30 at 1 kHz. Hall rows 0 are the documented ones.",
           '#include "xhreverb/type_tables.h"', "", "namespace xhreverb {", "namespace {", ""]
    for t in (0, 1, 2):
        stages, sbase = stage_rows(t)
        e1, e2, b1, b2 = tap_rows(t)
        decay = decay_rows(t)
        check_regions(t, stages, e1, e2, decay)
        n = NAMES[t]
        emit_rows(out, "uint16_t", f"k{n}StageDelays", stages)
        emit_rows(out, "uint16_t", f"k{n}TapsLeft", e1)
        emit_rows(out, "uint16_t", f"k{n}TapsRight", e2)
        emit_rows(out, "int16_t", f"k{n}Decay", decay)
        emit_rows(out, "int16_t", f"k{n}TimeQ", q_rows(t, b1, b2))
        emit_rows(out, "int16_t", f"k{n}TimeS", s_rows(t, sbase, b1, b2))
        emit_rows(out, "int16_t", f"k{n}Initial", [[i, v[t]] for i, *v in INITIAL])
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const ReverbTypeTables kReverbTypeTables[3] = {")
    for t in (0, 1, 2):
        n = NAMES[t]
        w = 17 if t == 0 else 16
        q = 28 if t == 0 else 26
        out.append(f"    {{k{n}StageDelays[0], k{n}TapsLeft[0], k{n}TapsRight[0], {w}, k{n}Decay[0], "
                   f"k{n}TimeQ[0], {q}, k{n}TimeS[0], k{n}Initial[0]}},")
    out.append("};")
    out.append("")
    out.append("}  // namespace xhreverb")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
