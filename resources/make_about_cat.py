#!/usr/bin/env python3
"""Draws AboutCat.bmp, the picture of the settings program's About box: a white cat sitting on a
red cushion before a blue wall, 216 x 162 pixels, 16 colours (4-bit), uncompressed.

Pure Python, no other tools: every pixel is classified by a few geometric shapes (ellipses,
triangles, curves), then an outline is laid where the cat meets the rest. Run from anywhere;
writes beside itself. To look at it: `convert AboutCat.bmp AboutCat.png`.
"""
import math
import os
import struct

WIDTH, HEIGHT = 216, 162
HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = [
    (0, 0, 0),        # 0 pupils
    (90, 90, 100),    # 1 outline, whiskers, mouth
    (150, 150, 160),  # 2 deep shade
    (212, 214, 222),  # 3 shade of the fur
    (255, 255, 255),  # 4 fur
    (240, 150, 170),  # 5 nose, inner ears
    (60, 170, 90),    # 6 iris
    (150, 220, 120),  # 7 iris, lit part
    (70, 110, 180),   # 8 wall, top
    (100, 140, 200),  # 9 wall
    (135, 170, 220),  # 10 wall, bottom
    (190, 40, 50),    # 11 cushion
    (130, 20, 35),    # 12 cushion shade
    (120, 80, 45),    # 13 floor
    (250, 220, 120),  # 14 cushion tassels
    (255, 205, 215),  # 15 blush
]

CAT = {2, 3, 4}  # fur colours, for the outline


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width


def background(x, y):
    if in_ellipse(x, y, 108, 140, 96, 18):
        if in_ellipse(x - 3, y, 18, 140, 3, 3) or in_ellipse(x + 3, y, 198, 140, 3, 3):
            return 14  # tassels at the corners
        return 12 if y > 145 else 11
    if y >= 136:
        return 13
    return 8 if y < 40 else (9 if y < 88 else 10)


def whisker(x, y):
    for (a, b) in [((92, 70), (54, 63)), ((92, 73), (52, 74)), ((92, 76), (56, 85)),
                   ((124, 70), (162, 63)), ((124, 73), (164, 74)), ((124, 76), (160, 85))]:
        if near_segment(x, y, a, b, 0.55):
            return True
    return False


def tail(x, y):
    # A curl around the right side of the body, as a thick arc.
    r = math.hypot(x - 150, y - 118)
    ang = math.atan2(y - 118, x - 150)
    return 22 <= r <= 31 and -1.9 <= ang <= 0.9


def cat(x, y):
    """The fur colour at (x, y), or None outside the cat. Features drawn on top come later."""
    body = in_ellipse(x, y, 108, 112, 44, 36)
    head = in_ellipse(x, y, 108, 58, 38, 32)
    ear_l = in_triangle(x, y, (74, 44), (80, 10), (100, 32))
    ear_r = in_triangle(x, y, (142, 44), (136, 10), (116, 32))
    paw_l = in_ellipse(x, y, 92, 142, 12, 7)
    paw_r = in_ellipse(x, y, 124, 142, 12, 7)
    if not (body or head or ear_l or ear_r or paw_l or paw_r or tail(x, y)):
        return None
    # Light from the upper left: the parts far from it lie in shade, softly rounded.
    if body and not head:
        d = math.hypot(x - 84, y - 88)
        return 2 if d > 66 else (3 if d > 52 else 4)
    if tail(x, y) and not body:
        return 3
    if head and math.hypot(x - 92, y - 42) > 44:
        return 3
    return 4


def features(x, y):
    """Eyes, nose, mouth, whiskers, inner ears; None where the fur shows."""
    if in_triangle(x, y, (80, 38), (83, 17), (96, 32)) or in_triangle(x, y, (136, 38), (133, 17),
                                                                        (120, 32)):
        return 5
    for cx in (94, 122):
        if in_ellipse(x, y, cx, 56, 8, 6):
            if in_ellipse(x, y, cx, 56, 1.6, 5.5):
                return 0
            if in_ellipse(x, y, cx - 3, 53, 2, 1.6):
                return 4
            return 7 if y < 55 else 6
        if in_ellipse(x, y, cx, 56, 9, 7):
            return 1
    if in_triangle(x, y, (104, 66), (112, 66), (108, 71)):
        return 5
    if near_segment(x, y, (108, 71), (108, 74), 0.6):
        return 1
    if near_segment(x, y, (108, 74), (102, 77), 0.6) or near_segment(x, y, (108, 74), (114, 77),
                                                                     0.6):
        return 1
    if whisker(x, y):
        return 1
    if in_ellipse(x, y, 86, 68, 6, 3) or in_ellipse(x, y, 130, 68, 6, 3):
        return 15
    # Toes.
    for tx in (88, 96, 120, 128):
        if near_segment(x, y, (tx, 140), (tx, 147), 0.5):
            return 3
    return None


def draw():
    fur = [[cat(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            colour = fur[y][x]
            if colour is None:
                row.append(1 if whisker(x, y) else background(x, y))
                continue
            edge = any(
                not (0 <= x + dx < WIDTH and 0 <= y + dy < HEIGHT) or fur[y + dy][x + dx] is None
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            feature = features(x, y)
            row.append(1 if edge else (feature if feature is not None else colour))
        pixels.append(row)
    return pixels


def write_bmp4(path, pixels):
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    row_bytes = ((WIDTH * 4 + 31) // 32) * 4
    data = b""
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        row = bytearray(row_bytes)
        for x in range(WIDTH):
            row[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        data += bytes(row)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(data), 3780, 3780, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


if __name__ == "__main__":
    write_bmp4(os.path.join(HERE, "AboutCat.bmp"), draw())
