#!/usr/bin/env python3
"""Card histories for bench/rescue.sh: sparse card images written file by
file as a camera writes them, first fit into the holes deleted files left,
with the file system's tables kept as the camera keeps them.

  card_history.py fat32 LAYOUT IMAGE FILES   a 4 GiB FAT32 card (partition at 4 MiB, 32 KiB clusters)
  card_history.py exfat IMAGE FILES          a 64 GiB exFAT card (128 KiB clusters), 30 photos spread over it
  card_history.py verify IMAGE FILES OUTDIR [LOG]
                                             photos on the card, byte-identical, unsure, lost and why

LAYOUT is one of the layouts below. FILES holds SDIM0001.X3F to
SDIM0033.X3F (SD14-like), DP2_0001.X3F to DP2_0010.X3F (DP2-like) and
MEMO.WAV; IMAGE.photos lists the photos whose bytes are on the card at the
end, each with the place of its first byte.
"""
import os
import struct
import sys

SECTOR = 512


def short_name(name):
    base, _, ext = name.upper().partition(".")
    return (base.ljust(8)[:8] + ext.ljust(3)[:3]).encode()


def entry(name, attributes, cluster, size):
    e = bytearray(32)
    e[0:11] = short_name(name) if name not in (".", "..") else name.encode().ljust(11)
    e[11] = attributes
    struct.pack_into("<HI", e, 26, cluster & 0xFFFF, size)
    struct.pack_into("<H", e, 20, cluster >> 16)
    return e


class Fat32Card:
    """A FAT32 card: two FATs, the root folder at cluster 2, first-fit."""

    def __init__(self, path, size=4 << 30, offset=4 << 20, cluster=32 << 10):
        self.path, self.size, self.offset, self.cluster = path, size, offset, cluster
        self.reserved = 32
        sectors = (size - offset) // SECTOR
        self.clusters = (sectors - self.reserved) * SECTOR // (cluster + 8)
        self.fat_sectors = (self.clusters + 2) * 4 // SECTOR + 1
        self.data = offset + (self.reserved + 2 * self.fat_sectors) * SECTOR
        self.clusters = (offset + sectors * SECTOR - self.data) // cluster
        self.fat = bytearray((self.clusters + 2) * 4)
        struct.pack_into("<II", self.fat, 0, 0x0FFFFFF8, 0x0FFFFFFF)
        self.folders = {}  # path: (first cluster, bytearray of entries)
        with open(path, "wb") as f:
            f.truncate(size)
        self.f = open(path, "r+b")
        self.folders["/"] = [self.allocate(cluster), bytearray()]

    def at(self, cluster):
        return self.data + (cluster - 2) * self.cluster

    def next(self, cluster):
        return struct.unpack_from("<I", self.fat, cluster * 4)[0]

    def free(self, cluster):
        return self.next(cluster) == 0

    def allocate(self, size):
        """First fit: the lowest free clusters, chained."""
        count = max(1, (size + self.cluster - 1) // self.cluster)
        chain, c = [], 2
        while len(chain) < count:
            if self.free(c):
                chain.append(c)
                struct.pack_into("<I", self.fat, c * 4, 0x0FFFFFFF)
            c += 1
        for a, b in zip(chain, chain[1:]):
            struct.pack_into("<I", self.fat, a * 4, b)
        return chain

    def chain(self, first):
        out, c = [], first
        while 2 <= c < 0x0FFFFFF8:
            out.append(c)
            c = self.next(c)
        return out

    def write_bytes(self, chain, data):
        for i, c in enumerate(chain):
            self.f.seek(self.at(c))
            self.f.write(data[i * self.cluster:(i + 1) * self.cluster])

    def mkdir(self, parent, name):
        chain = self.allocate(self.cluster)
        self.folders[parent.rstrip("/") + "/" + name] = [chain, bytearray()]
        folder = self.folders[parent.rstrip("/") + "/" + name]
        folder[1] += entry(".", 0x10, chain[0], 0) + entry("..", 0x10, 0, 0)
        self.folders[parent][1] += entry(name, 0x10, chain[0], 0)

    def write(self, folder, name, data):
        chain = self.allocate(len(data))
        self.write_bytes(chain, data)
        self.folders[folder][1] += entry(name, 0x20, chain[0], len(data))
        return chain

    def delete(self, folder, name):
        entries = self.folders[folder][1]
        for at in range(0, len(entries), 32):
            if entries[at:at + 11] == short_name(name):
                first = struct.unpack_from("<H", entries, at + 26)[0] | \
                    struct.unpack_from("<H", entries, at + 20)[0] << 16
                for c in self.chain(first):
                    struct.pack_into("<I", self.fat, c * 4, 0)
                entries[at] = 0xE5
                return
        raise KeyError(name)

    def close(self):
        for chain, entries in self.folders.values():
            self.write_bytes(chain, bytes(entries).ljust(len(chain) * self.cluster, b"\0"))
        boot = bytearray(SECTOR)
        boot[0:3] = b"\xeb\x58\x90"
        boot[3:11] = b"MSWIN4.1"
        struct.pack_into("<HBHBHHBHHHII", boot, 11, SECTOR, self.cluster // SECTOR, self.reserved, 2, 0, 0, 0xF8,
                         0, 63, 255, self.offset // SECTOR, (self.size - self.offset) // SECTOR)
        struct.pack_into("<IHHIHH", boot, 36, self.fat_sectors, 0, 0, 2, 1, 6)
        boot[66] = 0x29
        boot[71:82] = b"CARD       "
        boot[82:90] = b"FAT32   "
        boot[510:512] = b"\x55\xaa"
        info = bytearray(SECTOR)
        struct.pack_into("<I", info, 0, 0x41615252)
        struct.pack_into("<III", info, 484, 0x61417272, 0xFFFFFFFF, 0xFFFFFFFF)
        info[510:512] = b"\x55\xaa"
        for base in (0, 6):
            self.f.seek(self.offset + base * SECTOR)
            self.f.write(boot + info)
        for copy in range(2):
            self.f.seek(self.offset + (self.reserved + copy * self.fat_sectors) * SECTOR)
            self.f.write(self.fat)
        # The partition table: one FAT32 (LBA) partition.
        mbr = bytearray(SECTOR)
        struct.pack_into("<B3sB3sII", mbr, 446, 0, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff", self.offset // SECTOR,
                         (self.size - self.offset) // SECTOR)
        mbr[510:512] = b"\x55\xaa"
        self.f.seek(0)
        self.f.write(mbr)
        self.f.close()


def load(files, name):
    with open(os.path.join(files, name), "rb") as f:
        return f.read()


def photo(i):
    return "SDIM%04d.X3F" % i


def fat32(layout, image, files):
    """Writes the card; returns the photos on it at the end, with the place of their first byte."""
    card = Fat32Card(image)
    card.mkdir("/", "DCIM")
    card.mkdir("/DCIM", "100SIGMA")
    d = "/DCIM/100SIGMA"
    written = {}

    def shoot(name):
        written[name] = card.write(d, name, load(files, name))

    def delete(name):
        card.delete(d, name)
        written.pop(name, None)

    if layout == "e":
        # A sound memo in two pieces, and a photo shot after it around the
        # memo's pieces: the memo stays on the card, every photo is deleted.
        for i in range(1, 11):
            shoot(photo(i))
        delete(photo(3))
        delete(photo(5))
        card.write(d, "TAG.TXT", b"x" * card.cluster)  # the first cluster of the hole
        card.write(d, "MEMO.WAV", load(files, "MEMO.WAV"))  # the rest of photo 3's hole, and the start of 5's
        card.delete(d, "TAG.TXT")
        shoot(photo(31))  # the freed cluster, around the memo's pieces, into 5's hole and beyond
    elif layout == "f":
        # Stale entries: photos 3 and 5 deleted, their entries left, their
        # clusters taken by a text file and a larger photo.
        for i in range(1, 11):
            shoot(photo(i))
        delete(photo(3))
        delete(photo(5))
        card.write(d, "NOTES.TXT", b"notes " * 20000)
        shoot(photo(31))
    elif layout in ("g", "h"):
        # Delete an older photo, shoot a larger one: twice, or three times.
        for i in range(1, 13):
            shoot(photo(i))
        rounds = [(3, 31), (6, 32)] + ([(9, 33)] if layout == "h" else [])
        for old, new in rounds:
            delete(photo(old))
            shoot(photo(new))
    elif layout == "i":
        # A card moved between two bodies: each one's photos shot into the
        # holes the other's deleted ones left.
        for i in range(1, 6):
            shoot(photo(i))
            shoot("DP2_%04d.X3F" % i)
        delete(photo(2))
        shoot("DP2_0006.X3F")
        delete("DP2_0003.X3F")
        shoot(photo(31))
    else:
        sys.exit("no layout " + layout)
    pieces = {name: 1 + sum(b != a + 1 for a, b in zip(chain, chain[1:])) for name, chain in written.items()}
    on_card = {name: card.at(chain[0]) for name, chain in written.items()}
    for name in list(written):
        card.delete(d, name)  # every photo deleted at the end
    card.close()
    with open(image + ".photos", "w") as f:
        for name, at in sorted(on_card.items()):
            f.write("%s %d %d\n" % (name, at, pieces[name]))


def exfat(image, files, size=64 << 30, cluster=128 << 10):
    """A 64 GiB exFAT card, sparse: 30 photos spread over it, deleted."""
    heap = 32 << 20
    clusters = (size - heap) // cluster
    fat_offset, fat_length = 2048, ((clusters + 2) * 4 + SECTOR - 1) // SECTOR
    with open(image, "wb") as f:
        f.truncate(size)
    f = open(image, "r+b")

    def at(c):
        return heap + (c - 2) * cluster

    boot = bytearray(SECTOR)
    boot[0:3] = b"\xeb\x76\x90"
    boot[3:11] = b"EXFAT   "
    struct.pack_into("<QQIIIIIIHHBBBB", boot, 64, 0, size // SECTOR, fat_offset, fat_length, heap // SECTOR,
                     clusters, 4, 0x1234, 0x0100, 0, 9, 8, 1, 0x80)
    boot[510:512] = b"\x55\xaa"
    region = bytearray(11 * SECTOR)
    region[0:SECTOR] = boot
    for s in range(1, 9):
        region[s * SECTOR + 510:s * SECTOR + 512] = b"\x55\xaa"
    checksum = 0
    for i, byte in enumerate(region):
        if i in (106, 107, 112):
            continue
        checksum = ((checksum >> 1) | ((checksum & 1) << 31)) + byte & 0xFFFFFFFF
    region += struct.pack("<I", checksum) * (SECTOR // 4)
    f.seek(0)
    f.write(region)
    f.seek(12 * SECTOR)
    f.write(region)
    # Bitmap (cluster 2), up-case table (3), root (4), DCIM (5), 100SIGMA (6).
    fat = bytearray(7 * 4)
    struct.pack_into("<7I", fat, 0, 0xFFFFFFF8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    f.seek(fat_offset * SECTOR)
    f.write(fat)
    upcase = b"".join(struct.pack("<H", c - 32 if 97 <= c <= 122 else c) for c in range(128))

    def table_checksum(data):
        s = 0
        for byte in data:
            s = ((s >> 1) | ((s & 1) << 31)) + byte & 0xFFFFFFFF
        return s

    def entry_set(name, first, length, folder, in_use):
        names = (len(name) + 14) // 15
        s = bytearray(32 * (2 + names))
        s[0], s[1] = 0x85, 1 + names
        struct.pack_into("<H", s, 4, 0x10 if folder else 0x20)
        s[32], s[33], s[35] = 0xC0, 0x03, len(name)
        struct.pack_into("<QIIQ", s, 40, length, 0, first, length)
        for i, ch in enumerate(name):
            s[32 * (2 + i // 15)] = 0xC1
            struct.pack_into("<H", s, 32 * (2 + i // 15) + 2 + 2 * (i % 15), ord(ch))
        total = 0
        for i, byte in enumerate(s):
            if i not in (2, 3):
                total = ((total >> 1) | ((total & 1) << 15)) + byte & 0xFFFF
        struct.pack_into("<H", s, 2, total)
        if not in_use:
            for i in range(0, len(s), 32):
                s[i] &= 0x7F
        return s

    root = bytearray()
    label = bytearray(32)
    label[0] = 0x83
    root += label
    bitmap_entry = bytearray(32)
    bitmap_entry[0] = 0x81
    struct.pack_into("<IQ", bitmap_entry, 20, 2, (clusters + 7) // 8)
    root += bitmap_entry
    upcase_entry = bytearray(32)
    upcase_entry[0] = 0x82
    struct.pack_into("<IIQ", upcase_entry, 4, table_checksum(upcase), 3, len(upcase))
    root += upcase_entry + entry_set("DCIM", 5, cluster, True, True)
    dcim = entry_set("100SIGMA", 6, cluster, True, True)
    folder = bytearray()
    places = {}
    used = [2, 3, 4, 5, 6]
    for i in range(1, 31):
        data = load(files, photo(i))
        # Spread over the card, each on a cluster of its own: most of the
        # card is never written, as on a card used for a few outings.
        first = 7 + (i - 1) * ((clusters - 7) // 30)
        f.seek(at(first))
        f.write(data)
        places[photo(i)] = at(first)
        folder += entry_set(photo(i), first, len(data), False, False)
    bitmap = bytearray((clusters + 7) // 8)
    for c in used:
        bitmap[(c - 2) // 8] |= 1 << ((c - 2) % 8)
    for c, data in ((2, bitmap), (3, upcase), (4, root), (5, dcim), (6, folder)):
        f.seek(at(c))
        f.write(bytes(data))
    f.close()
    with open(image + ".photos", "w") as out:
        for name, place in sorted(places.items()):
            out.write("%s %d 1\n" % (name, place))


def verify(image, files, folder, log=None):
    """Prints: on the card, byte-identical, unsure, lost; then a line for each photo lost: its name and what the rescue said at its place."""
    import hashlib
    photos = []
    with open(image + ".photos") as f:
        for line in f:
            name, place, _ = line.split()
            photos.append((name, int(place)))
    outputs = {}
    for root, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                outputs[hashlib.sha256(f.read()).hexdigest()] = name
    said = {}
    if log:
        with open(log) as f:
            for line in f:
                if line.startswith("0x") and ": " in line:
                    place, rest = line.split(": ", 1)
                    said[int(place, 16)] = rest.strip()
    identical = unsure = 0
    lost = []
    for name, place in photos:
        digest = hashlib.sha256(load(files, name)).hexdigest()
        line = said.get(place, "no line")
        if digest in outputs:
            identical += 1
            unsure += "unsure" in line
        else:
            lost.append("%s: %s" % (name, line))
    print(len(photos), identical, unsure, len(lost))
    for item in lost:
        print("  lost", item)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "fat32":
        fat32(*args)
    elif command == "exfat":
        exfat(*args)
    elif command == "verify":
        verify(*args)
    else:
        sys.exit(__doc__)
