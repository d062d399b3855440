#!/usr/bin/env python3
"""Writes a picture with a photo's amount of detail as a PPM file on standard
output: gradients under a fine grain, the same bytes for the same arguments.
At quality 92 (cjpeg -quality 92) a 2640 by 1760 one makes a JPEG of about
1.7 MB, as a camera's full-size preview.

    make_photo.py WIDTH HEIGHT [SEED] > photo.ppm
"""
import random
import sys

width, height = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (width, height))
row = bytearray(width * 3)
for y in range(height):
    grain = rng.randbytes(width)
    for x in range(width):
        g = grain[x] >> 4
        level = x * 255 // width + y * 128 // height
        row[3 * x] = (level + g) & 255
        row[3 * x + 1] = (y * 255 // height + g) & 255
        row[3 * x + 2] = (255 - level + g) & 255
    out.write(row)
