#!/usr/bin/env python3
"""Draws the renderer's icon pictures (white shapes on transparent black, 64 x 64) as PNG files.
Run from this folder; the pictures are committed, so the build does not need it."""
import math
import struct
import zlib

N = 64


def png(path, inside):
    rows = []
    for y in range(N):
        row = bytearray([0])
        for x in range(N):
            # 4 x 4 supersampling for soft edges
            hits = sum(inside((x + (i + 0.5) / 4) / N * 2 - 1, 1 - (y + (j + 0.5) / 4) / N * 2)
                       for i in range(4) for j in range(4))
            v = round(255 * hits / 16)
            row += bytes([v, v, v, v])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def diamond(w, h):
    return lambda x, y: abs(x) / w + abs(y) / h <= 1


def rays(r0, r1, width, count):
    def inside(x, y):
        r = math.hypot(x, y)
        if not r0 <= r <= r1:
            return False
        a = math.atan2(y, x) % (2 * math.pi / count)
        return min(a, 2 * math.pi / count - a) * r <= width
    return inside


cross = union(box(-0.8, -0.12, 0.8, 0.12), box(-0.12, -0.8, 0.12, 0.8))
pin_head = disc(0, 0.35, 0.45)
pin = union(pin_head, box(-0.08, -0.9, 0.08, 0.0))
icons = {
    "PinBoth2.png": union(minus(pin, disc(0, 0.35, 0.2)), disc(0, 0.35, 0.1)),
    "PinTrans2.png": minus(pin, box(-0.22, 0.28, 0.22, 0.42)),
    "PinRot2.png": minus(pin, disc(0, 0.35, 0.22)),
    "Joint.png": ring(0, 0, 0.6, 0.9),
    "Joint2.png": union(ring(0, 0, 0.6, 0.9), disc(0, 0, 0.25)),
    "TransformIcon.png": minus(diamond(0.9, 0.9), diamond(0.55, 0.55)),
    "Bone.png": diamond(0.9, 1.0),
    "TransLine.png": box(-0.35, -1.0, 0.35, 1.0),
    "Both.png": union(ring(0, 0, 0.65, 0.9), cross),
    "Trans.png": cross,
    "Rot.png": ring(0, 0, 0.55, 0.85),
    "Light.png": union(disc(0, 0, 0.4), rays(0.55, 0.95, 0.08, 8)),
    "LightDir.png": union(disc(0, 0.2, 0.4), box(-0.1, -0.95, 0.1, 0.0)),
    "Retarget.png": union(ring(0, 0, 0.5, 0.75), disc(0, 0, 0.2)),
    "Mirroring.png": union(box(-0.06, -0.95, 0.06, 0.95), diamond(0.3, 0.3)),
    "RollShutter.png": union(*[box(-0.9, y, 0.9, y + 0.2) for y in (-0.9, -0.4, 0.1, 0.6)]),
    "WeightPaintCursor.png": ring(0, 0, 0.8, 0.95),
}
for name, shape in icons.items():
    png(name, shape)
