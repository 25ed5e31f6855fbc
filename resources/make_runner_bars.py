#!/usr/bin/env python3
"""Draws the runner's two 120 x 40 name bars as 16-colour (4-bit) Windows bitmaps.

RunnerBusy.bmp: "TARVO" in bold italic cyan on black (the bar while a backup is due).
RunnerIdle.bmp: the same letters in blue on white (the box when nothing is due).

ImageMagick renders the letters once as a grey coverage mask; each picture then maps coverage
onto a palette of 16 steps from its background to its letter colour, so the edges stay smooth in
16 colours and both pictures have exactly the same letter shapes. Needs ImageMagick's `convert`
and the DejaVu fonts (Debian fonts-dejavu-extra). Run from anywhere; writes beside itself.
"""
import os
import struct
import subprocess
import sys

WIDTH, HEIGHT = 120, 40
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"
HERE = os.path.dirname(os.path.abspath(__file__))


def coverage_mask():
    pgm = subprocess.run(
        ["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:black", "-font", FONT, "-pointsize", "30",
         "-fill", "white", "-gravity", "center", "-annotate", "+0+0", "TARVO",
         "-colorspace", "Gray", "-depth", "8", "pgm:-"],
        check=True, capture_output=True).stdout
    # Binary PGM: "P5\n<w> <h>\n255\n" then one byte a pixel, top row first.
    parts = pgm.split(b"\n", 3)
    assert parts[0] == b"P5" and parts[1] == f"{WIDTH} {HEIGHT}".encode() and parts[2] == b"255"
    data = parts[3]
    assert len(data) == WIDTH * HEIGHT
    return data


def write_bmp4(path, mask, background, letters):
    # Palette entry k is k/15 of the way from the background to the letter colour.
    palette = b""
    for k in range(16):
        r, g, b = (round(bg + (fg - bg) * k / 15) for bg, fg in zip(background, letters))
        palette += bytes((b, g, r, 0))
    row_bytes = ((WIDTH * 4 + 31) // 32) * 4
    pixels = b""
    for y in range(HEIGHT - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray(row_bytes)
        for x in range(WIDTH):
            level = (mask[y * WIDTH + x] * 15 + 127) // 255
            row[x // 2] |= level << (4 if x % 2 == 0 else 0)
        pixels += bytes(row)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(pixels), 3780, 3780, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


def main():
    mask = coverage_mask()
    write_bmp4(os.path.join(HERE, "RunnerBusy.bmp"), mask, (0, 0, 0), (0, 255, 255))
    write_bmp4(os.path.join(HERE, "RunnerIdle.bmp"), mask, (255, 255, 255), (0, 0, 255))
    return 0


if __name__ == "__main__":
    sys.exit(main())
