#!/usr/bin/env python3
"""Packs files into our ".qrb" bundle, and embeds files as a module's raw resources.

  qrbpack.py bundle OUT NAME=FILE...      writes a bundle (zlib where it is smaller)
  qrbpack.py embed OUT.cpp NAME=FILE...   writes the resource table a Linux module exports
  qrbpack.py rc OUT.rc NAME=FILE...       writes RCDATA lines for a Windows module
"""
import struct
import zlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "common", "python"))
from xh_tool_args import Parser  # noqa: E402

HEADER = b"XHQRB 1\n"


def items(args):
    out = []
    for arg in args:
        name, path = arg.split("=", 1)
        with open(path, "rb") as f:
            out.append((name, f.read()))
    return out


def bundle(entries):
    stored = []
    for name, data in entries:
        packed = zlib.compress(data, 9)
        stored.append((1, packed) if data and len(packed) < len(data) else (0, data))
    directory = len(HEADER) + 4 + sum(2 + len(n.encode()) + 1 + 16 for n, _ in entries)
    out = bytearray(HEADER) + struct.pack("<I", len(entries))
    offset = directory
    for (name, data), (method, raw) in zip(entries, stored):
        encoded = name.encode()
        out += struct.pack("<H", len(encoded)) + encoded
        out += struct.pack("<BIIII", method, offset, len(raw), len(data), zlib.crc32(data) & 0xFFFFFFFF)
        offset += len(raw)
    for _, raw in stored:
        out += raw
    return bytes(out)


def embed(entries):
    lines = ['#include "xhplat/comcall.h"', '#include "xhplat/process.h"', ""]
    for i, (_, data) in enumerate(entries):
        body = ",".join(str(b) for b in data) or "0"
        lines.append("static const uint8_t kResource%d[] = {%s};" % (i, body))
    lines.append('extern "C" XH_EXPORT const xhplat::ModuleResourceEntry xh_module_resources[] = {')
    for i, (name, data) in enumerate(entries):
        lines.append('    {u"%s", kResource%d, %d},' % (name, i, len(data)))
    lines.append("    {nullptr, nullptr, 0}};")
    return "\n".join(lines) + "\n"


def main():
    parser = Parser(description="Packs files into a bundle, a module's resource table or RCDATA lines.")
    parser.add_argument("mode", choices=("bundle", "embed", "rc"))
    parser.add_argument("out", metavar="OUT")
    parser.add_argument("items", metavar="NAME=FILE", nargs="*")
    args = parser.parse_args()
    for item in args.items:
        if "=" not in item:
            parser.error("not NAME=FILE: " + item)
    mode, out, rest = args.mode, args.out, args.items
    if mode == "bundle":
        with open(out, "wb") as f:
            f.write(bundle(items(rest)))
    elif mode == "embed":
        with open(out, "w") as f:
            f.write(embed(items(rest)))
    elif mode == "rc":
        with open(out, "w") as f:
            for arg in rest:
                name, path = arg.split("=", 1)
                f.write('%s RCDATA "%s"\n' % (name.upper(), path.replace("\\", "/")))


if __name__ == "__main__":
    main()
