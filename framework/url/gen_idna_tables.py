#!/usr/bin/env python3
"""Generates the IDNA tables of framework/url from the Unicode Character Database.

No packaged data file holds the UTS #46 mapping table, so it is derived here the way UTS #46
derives it: the NFKC_Casefold mapping, a base valid set of code points that NFKC_Casefold leaves
unchanged (minus controls, format characters, separators, unassigned and private code points
and a few fixed exceptions), and the four deviation characters. ASCII is taken as valid because
the URL host parser runs the mapping with UseSTD3ASCIIRules off and rejects forbidden
characters itself.

Also written: what NFC needs (canonical decompositions, combining classes, primary
compositions), general category Mark, Bidi classes, Joining types and the identifier
properties ID_Start and ID_Continue (names in URL patterns).

usage: gen_idna_tables.py <ucd-dir> <output-header>
"""
import sys
from pathlib import Path

MAX_CP = 0x10FFFF

# Status values shared with idna.cpp.
VALID, MAPPED, IGNORED, DISALLOWED, DEVIATION = range(5)

DEVIATIONS = {0x00DF, 0x03C2, 0x200C, 0x200D}
# Always disallowed although NFKC_Casefold leaves or removes them (fillers and the like).
FIXED_DISALLOWED = {0x1806, 0xFFFC, 0xFFFD, 0x17B4, 0x17B5, 0x115F, 0x1160, 0x3164, 0xFFA0}
# IDNA2008 exceptions that are DISALLOWED there.
IDNA2008_DISALLOWED = {0x0640, 0x07FA, 0x302E, 0x302F, 0x3031, 0x3032, 0x3033, 0x3034, 0x3035,
                       0x303B}
IDEOGRAPHIC_STOP = 0x3002

BIDI_CLASSES = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
                "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
JOINING_TYPES = ["U", "L", "R", "D", "T", "C"]


def data_lines(path):
    for raw in Path(path).read_text(encoding="utf-8").splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            yield [f.strip() for f in line.split(";")]


def cp_range(text):
    if ".." in text:
        lo, hi = (int(x, 16) for x in text.split(".."))
        return lo, hi
    cp = int(text, 16)
    return cp, cp


def read_unicode_data(path):
    """Returns per-code-point general category, ccc, bidi class and decomposition."""
    gc, ccc, bidi, decomp = {}, {}, {}, {}
    range_start = None
    for raw in Path(path).read_text(encoding="utf-8").splitlines():
        f = raw.split(";")
        cp = int(f[0], 16)
        name = f[1]
        if name.endswith(", First>"):
            range_start = cp
            continue
        cps = range(range_start, cp + 1) if name.endswith(", Last>") else (cp,)
        range_start = None
        for c in cps:
            gc[c] = f[2]
            if int(f[3]):
                ccc[c] = int(f[3])
            bidi[c] = f[4]
            if f[5] and not f[5].startswith("<"):
                decomp[c] = [int(x, 16) for x in f[5].split()]
    return gc, ccc, bidi, decomp


def read_derived_normalization(path):
    nfkc_cf, full_exclusion = {}, set()
    for f in data_lines(path):
        lo, hi = cp_range(f[0])
        if f[1] == "NFKC_CF":
            mapping = [int(x, 16) for x in f[2].split()] if len(f) > 2 and f[2] else []
            for c in range(lo, hi + 1):
                nfkc_cf[c] = mapping
        elif f[1] == "Full_Composition_Exclusion":
            full_exclusion.update(range(lo, hi + 1))
    return nfkc_cf, full_exclusion


def read_core_property(path, name):
    cps = {}
    for f in data_lines(path):
        if f[1] == name:
            lo, hi = cp_range(f[0])
            for c in range(lo, hi + 1):
                cps[c] = 1
    return cps


def read_joining_types(path, gc):
    jt = {}
    for c, cat in gc.items():
        if cat in ("Mn", "Me", "Cf"):
            jt[c] = "T"
    for f in data_lines(path):
        jt[int(f[0], 16)] = f[2]
    return jt


def build_idna(gc, nfkc_cf):
    def base_valid(c):
        if c < 0x80:
            return not 0x41 <= c <= 0x5A
        if c in FIXED_DISALLOWED or c in IDNA2008_DISALLOWED:
            return False
        cat = gc.get(c, "Cn")
        if cat[0] in "CZ":
            return False
        if 0x2FF0 <= c <= 0x2FFF:  # ideographic description characters
            return False
        return nfkc_cf.get(c, [c]) == [c]

    valid = bytearray(MAX_CP + 1)
    for c in range(MAX_CP + 1):
        if base_valid(c):
            valid[c] = 1

    entries = []  # (cp, status, mapping)
    for c in range(MAX_CP + 1):
        if c in DEVIATIONS:
            entries.append((c, DEVIATION, None))
        elif c == IDEOGRAPHIC_STOP:
            entries.append((c, MAPPED, (0x2E,)))
        elif valid[c]:
            entries.append((c, VALID, None))
        elif c in FIXED_DISALLOWED or c in IDNA2008_DISALLOWED or (0xD800 <= c <= 0xDFFF):
            entries.append((c, DISALLOWED, None))
        else:
            mapping = nfkc_cf.get(c)
            if mapping is None or gc.get(c, "Cn") in ("Cn", "Co", "Cs"):
                entries.append((c, DISALLOWED, None))
                continue
            mapping = tuple(0x2E if m == IDEOGRAPHIC_STOP else m for m in mapping)
            if not mapping:
                entries.append((c, IGNORED, None))
            elif all(valid[m] or m in DEVIATIONS or m == 0x2E for m in mapping):
                entries.append((c, MAPPED, mapping))
            else:
                entries.append((c, DISALLOWED, None))
    return entries


def compress(entries):
    """Merges runs of equal status (mapped code points stay single)."""
    runs = []
    for c, status, mapping in entries:
        if runs and status != MAPPED and runs[-1][2] == status and runs[-1][1] == c - 1:
            runs[-1][1] = c
        else:
            runs.append([c, c, status, mapping])
    return runs


def ranges_of(values, default):
    """Sorted (lo, hi, value) runs over all code points for a sparse dict."""
    runs = []
    for c in sorted(values):
        v = values[c]
        if v == default:
            continue
        if runs and runs[-1][1] == c - 1 and runs[-1][2] == v:
            runs[-1][1] = c
        else:
            runs.append([c, c, v])
    return runs


def main():
    ucd = Path(sys.argv[1])
    out = Path(sys.argv[2])
    gc, ccc, bidi, decomp = read_unicode_data(ucd / "UnicodeData.txt")
    nfkc_cf, full_exclusion = read_derived_normalization(ucd / "DerivedNormalizationProps.txt")
    jt = read_joining_types(ucd / "ArabicShaping.txt", gc)

    runs = compress(build_idna(gc, nfkc_cf))
    pool = []
    lines = []
    for lo, hi, status, mapping in runs:
        offset = len(pool)
        length = 0
        if mapping:
            pool.extend(mapping)
            length = len(mapping)
        lines.append(f"{{0x{lo:X}, 0x{hi:X}, {status}, {offset}, {length}}}")

    comps = []
    for c, d in decomp.items():
        if len(d) == 2 and c not in full_exclusion:
            comps.append((d[0], d[1], c))
    comps.sort()
    decomps = sorted(decomp.items())
    dpool = []
    dlines = []
    for c, d in decomps:
        dlines.append(f"{{0x{c:X}, {len(dpool)}, {len(d)}}}")
        dpool.extend(d)

    ccc_runs = ranges_of(ccc, 0)
    mark_runs = ranges_of({c: 1 for c, cat in gc.items() if cat[0] == "M"}, 0)
    # Unassigned code points default to L; they are disallowed for IDNA anyway.
    bidi_runs = ranges_of({c: BIDI_CLASSES.index(b) for c, b in bidi.items()}, 0)
    id_start_runs = ranges_of(read_core_property(ucd / "DerivedCoreProperties.txt", "ID_Start"), 0)
    id_continue_runs = ranges_of(
        read_core_property(ucd / "DerivedCoreProperties.txt", "ID_Continue"), 0)
    jt_runs = ranges_of({c: JOINING_TYPES.index(t) for c, t in jt.items()}, 0)

    def join(items, per_line=4):
        rows = []
        for i in range(0, len(items), per_line):
            rows.append("    " + ", ".join(items[i:i + per_line]) + ",")
        return "\n".join(rows)

    text = f"""// Generated by framework/url/gen_idna_tables.py from the Unicode Character Database.
#pragma once

#include <cstdint>

namespace hostkit::url::tables {{

struct IdnaRange {{
  char32_t first;
  char32_t last;
  std::uint8_t status;
  std::uint16_t mapping_offset;
  std::uint8_t mapping_length;
}};

inline constexpr IdnaRange IDNA_RANGES[] = {{
{join(lines)}
}};

inline constexpr char32_t IDNA_MAPPING_POOL[] = {{
{join([f"0x{c:X}" for c in pool], 10)}
}};

struct Decomposition {{
  char32_t code_point;
  std::uint16_t offset;
  std::uint8_t length;
}};

inline constexpr Decomposition DECOMPOSITIONS[] = {{
{join(dlines)}
}};

inline constexpr char32_t DECOMPOSITION_POOL[] = {{
{join([f"0x{c:X}" for c in dpool], 10)}
}};

struct Composition {{
  char32_t first;
  char32_t second;
  char32_t composed;
}};

inline constexpr Composition COMPOSITIONS[] = {{
{join([f"{{0x{a:X}, 0x{b:X}, 0x{c:X}}}" for a, b, c in comps])}
}};

struct ValueRange {{
  char32_t first;
  char32_t last;
  std::uint8_t value;
}};

inline constexpr ValueRange COMBINING_CLASSES[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in ccc_runs])}
}};

inline constexpr ValueRange MARKS[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in mark_runs])}
}};

// Values index BIDI_CLASS_NAMES order in idna.cpp; unlisted code points are L.
inline constexpr ValueRange BIDI_CLASSES[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in bidi_runs])}
}};

// Values: 1 L, 2 R, 3 D, 4 T, 5 C; unlisted code points are U.
inline constexpr ValueRange JOINING_TYPES[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in jt_runs])}
}};

// Identifier characters, for the names in URL patterns.
inline constexpr ValueRange ID_START[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in id_start_runs])}
}};

inline constexpr ValueRange ID_CONTINUE[] = {{
{join([f"{{0x{lo:X}, 0x{hi:X}, {v}}}" for lo, hi, v in id_continue_runs])}
}};

}}  // namespace hostkit::url::tables
"""
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
