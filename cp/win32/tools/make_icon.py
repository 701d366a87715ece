#!/usr/bin/env python3
"""Writes a placeholder .ico: 16x16 and 32x32 images of 32-bit colour, drawn deterministically.

    make_icon.py OUT.ico NUMBER

The picture is a disc in a colour taken from NUMBER, with NUMBER's bits as marks below the
centre line, so each icon can be told apart.
"""
import struct
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "common", "python"))
from xh_tool_args import Parser  # noqa: E402


def colour(number):
    # A stable, saturated colour per number.
    h = (number * 2654435761) & 0xFFFFFF
    return (0x40 + (h & 0x7F), 0x40 + ((h >> 8) & 0x7F), 0x40 + ((h >> 16) & 0x7F))


def image(size, number):
    r, g, b = colour(number)
    c = (size - 1) / 2.0
    rad = size / 2.0 - 0.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d2 = (x - c) ** 2 + (y - c) ** 2
            if d2 > rad * rad:
                row.append((0, 0, 0, 0))
            elif d2 > (rad - max(1, size // 16)) ** 2:
                row.append((32, 32, 32, 255))
            else:
                row.append((r, g, b, 255))
        rows.append(row)
    # The number's low bits as light marks on one row.
    cell = max(1, size // 16)
    y0 = size // 2 + cell
    for bit in range(8):
        if number >> bit & 1:
            x0 = size // 2 - 4 * cell + bit * cell
            for yy in range(y0, min(size, y0 + cell)):
                for xx in range(x0, x0 + cell):
                    if rows[yy][xx][3]:
                        rows[yy][xx] = (240, 240, 240, 255)
    return rows


def dib(size, number):
    rows = image(size, number)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(rows):  # bottom-up
        for (r, g, b, a) in row:
            xor += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(xor) + bytes(mask)


def main():
    parser = Parser(description="Writes a placeholder .ico for icon NUMBER.")
    parser.add_argument("out", metavar="OUT.ico")
    parser.add_argument("number", metavar="NUMBER", type=int)
    args = parser.parse_args()
    out, number = args.out, args.number
    images = [dib(s, number) for s in (16, 32)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip((16, 32), images):
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        data += img
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
