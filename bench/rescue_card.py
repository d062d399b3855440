#!/usr/bin/env python3
"""Helpers of bench/rescue.sh: the card's partition table, where a file's
clusters lie, where an X3F file's sections are, a JPEG-like file, and the
check of what a rescue wrote against the originals.

  rescue_card.py mbr IMAGE START_SECTOR
  rescue_card.py data-start IMAGE PARTITION_OFFSET      the card offset of cluster 2, and the cluster size
  rescue_card.py section X3F KIND                       offset of the first section of that type (IMA2, CAMF, PROP)
  rescue_card.py jpeg OUTPUT SIZE SEED
  rescue_card.py check ORIGINALS OUTPUTS DAMAGED...     one line of counts (see below)
"""
import hashlib
import os
import random
import struct
import subprocess
import sys


def mbr(image, start):
    size = os.path.getsize(image)
    sectors = size // 512 - start
    entry = struct.pack("<B3sB3sII", 0x00, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff", start, sectors)
    with open(image, "r+b") as f:
        f.seek(446)
        f.write(entry + bytes(48) + b"\x55\xaa")


def data_start(image, offset):
    with open(image, "rb") as f:
        f.seek(offset)
        boot = f.read(512)
    bytes_per_sector, sectors_per_cluster, reserved, fats = struct.unpack_from("<HBHB", boot, 11)
    fat_sectors = struct.unpack_from("<I", boot, 36)[0]
    first = offset + (reserved + fats * fat_sectors) * bytes_per_sector
    print(first, bytes_per_sector * sectors_per_cluster)


def directory(path):
    with open(path, "rb") as f:
        data = f.read()
    pointer = struct.unpack_from("<I", data, len(data) - 4)[0]
    count = struct.unpack_from("<I", data, pointer + 8)[0]
    return [struct.unpack_from("<II4s", data, pointer + 12 + 12 * i) for i in range(count)]


def section(path, kind):
    for offset, length, type_ in directory(path):
        if type_ == kind.encode():
            print(offset)
            return
    sys.exit("no %s section in %s" % (kind, path))


def jpeg(output, size, seed):
    rng = random.Random(int(seed))
    head = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    body = rng.randbytes(int(size) - len(head) - 2)
    with open(output, "wb") as f:
        f.write(head + body + b"\xff\xd9")


def readable(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).returncode == 0


def preview_of(path):
    out = subprocess.run(["exiftool", "-b", "-JpgFromRaw", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
    return out if out[:2] == b"\xff\xd8" else b""


def check(originals, outputs, damaged):
    """Prints: found identical identical-of-intact dcraw exiftool previews damaged-ok named letter
    found       X3F files among the outputs
    identical   outputs byte-identical to an original (each original once)
    intact      of those, originals not in DAMAGED
    dcraw       outputs that dcraw -i reads
    exiftool    outputs whose preview exiftool -JpgFromRaw extracts
    previews    JPEG outputs that are the preview of a damaged original, whole or its end
    damaged-ok  damaged originals with an output that exiftool reads, or a preview
    named       originals whose output (byte-identical, or the damaged one's) has their name
    letter      of the others, those whose output has their name but for the first letter"""
    by_hash = {}
    ids = {}
    for name in sorted(os.listdir(originals)):
        if name.upper().endswith(".X3F"):
            with open(os.path.join(originals, name), "rb") as f:
                data = f.read()
            by_hash[hashlib.sha256(data).hexdigest()] = name
            ids[data[8:24]] = name
    x3f, jpgs = [], []
    for root, _, names in os.walk(outputs):
        for name in names:
            path = os.path.join(root, name)
            (x3f if name.upper().endswith(".X3F") else jpgs if name.upper().endswith(".JPG") else []).append(path)
    identical, intact = set(), set()
    dcraw = exif = 0
    ok = set()
    named, letter = set(), set()
    by_rest = {name[1:].upper(): name for name in by_hash.values()}
    for path in x3f:
        with open(path, "rb") as f:
            data = f.read()
        base = os.path.basename(path)
        name = by_hash.get(hashlib.sha256(data).hexdigest())
        if name:
            identical.add(name)
            if name not in damaged:
                intact.add(name)
        # A damaged photo is known by its name where it kept one (its
        # header may be another photo's), else by the identifier in its header.
        owner = name or (by_rest.get(base[1:].upper()) if by_rest.get(base[1:].upper()) in damaged else None) \
            or ids.get(data[8:24])
        if owner and base == owner:
            named.add(owner)
        elif owner and base[1:] == owner[1:]:
            letter.add(owner)
        if readable(["dcraw", "-i", path]):
            dcraw += 1
        if preview_of(path):
            exif += 1
            if owner in damaged:
                ok.add(owner)
    previews = 0
    for name in damaged:
        original = preview_of(os.path.join(originals, name))
        for path in jpgs:
            with open(path, "rb") as f:
                data = f.read()
            if original and data[:2] == b"\xff\xd8" and data[-65536:] == original[-65536:]:
                previews += 1
                ok.add(name)
    print(len(x3f), len(identical), len(intact), dcraw, exif, previews, len(ok), len(named), len(letter - named))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "mbr":
        mbr(args[0], int(args[1]))
    elif command == "data-start":
        data_start(args[0], int(args[1]))
    elif command == "section":
        section(args[0], args[1])
    elif command == "jpeg":
        jpeg(*args)
    elif command == "check":
        check(args[0], args[1], set(args[2:]))
    else:
        sys.exit(__doc__)
