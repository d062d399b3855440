#!/usr/bin/env python3
"""Card histories for bench/rescue.sh: sparse card images written file by
file as a camera writes them, first fit into the holes deleted files left,
with the file system's tables kept as the camera keeps them.

  card_history.py fat32 LAYOUT IMAGE FILES   a 4 GiB FAT32 card (partition at 4 MiB, 32 KiB clusters)
  card_history.py exfat IMAGE FILES          a 64 GiB exFAT card (128 KiB clusters), 30 photos spread over it
  card_history.py busy IMAGE FILES           an 8 GiB FAT32 card: 3,000 JPEGs, 330 photos, 30 re-shot into holes
  card_history.py flood IMAGE FILES          400 MB of a photo's first sector every 8 KiB, two photos among them
  card_history.py verify IMAGE OUTDIR [LOG]  photos on the card, byte-identical, unsure, lost and why, and the
                                             outputs whose label claims bytes they do not have

LAYOUT is one of the layouts below. FILES holds SDIM0001.X3F to
SDIM0036.X3F (SD14-like), DP2_0001.X3F to DP2_0015.X3F (DP2-like, laid out
as the DP2 lays its sections) and MEMO.WAV; the busy card makes its own
photos with MAKE_X3F (the path of bench/make_x3f). IMAGE.photos lists the
photos whose bytes are on the card at the end, each with the place of its
first byte, its pieces, its size and its SHA-256.
"""
import hashlib
import os
import random
import struct
import subprocess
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
    """A FAT32 file system from offset to size on the image (made anew
    unless image_size is 0): two FATs, the root folder at cluster 2,
    first-fit."""

    def __init__(self, path, size=4 << 30, offset=4 << 20, cluster=32 << 10, image_size=None):
        self.path, self.size, self.offset, self.cluster = path, size, offset, cluster
        self.reserved = 32
        sectors = (size - offset) // SECTOR
        self.clusters = (sectors - self.reserved) * SECTOR // (cluster + 8)
        self.fat_sectors = (self.clusters + 2) * 4 // SECTOR + 1
        self.data = offset + (self.reserved + 2 * self.fat_sectors) * SECTOR
        self.clusters = (offset + sectors * SECTOR - self.data) // cluster
        self.fat = bytearray((self.clusters + 2) * 4)
        struct.pack_into("<II", self.fat, 0, 0x0FFFFFF8, 0x0FFFFFFF)
        self.lowest_free = 2
        self.owner = {}  # cluster: the name of the file last written there
        self.folders = {}  # path: (chain, bytearray of entries)
        if image_size != 0:
            with open(path, "wb") as f:
                f.truncate(image_size or size)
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
        chain, c = [], self.lowest_free
        while len(chain) < count:
            if c >= self.clusters + 2:
                raise RuntimeError("the card is full")
            if self.free(c):
                chain.append(c)
                struct.pack_into("<I", self.fat, c * 4, 0x0FFFFFFF)
            c += 1
        for a, b in zip(chain, chain[1:]):
            struct.pack_into("<I", self.fat, a * 4, b)
        while self.lowest_free < self.clusters + 2 and not self.free(self.lowest_free):
            self.lowest_free += 1
        return chain

    def chain(self, first):
        out, c = [], first
        while 2 <= c < 0x0FFFFFF8:
            out.append(c)
            c = self.next(c)
        return out

    def write_bytes(self, chain, data):
        i = 0
        while i < len(chain):
            run = 1
            while i + run < len(chain) and chain[i + run] == chain[i] + run:
                run += 1
            self.f.seek(self.at(chain[i]))
            self.f.write(data[i * self.cluster:(i + run) * self.cluster])
            i += run

    def mkdir(self, parent, name):
        path = parent.rstrip("/") + "/" + name
        chain = self.allocate(self.cluster)
        self.folders[path] = [chain, bytearray()]
        self.add_entry(path, entry(".", 0x10, chain[0], 0) + entry("..", 0x10, 0, 0))
        self.add_entry(parent, entry(name, 0x10, chain[0], 0))
        for c in chain:
            self.owner[c] = path

    def add_entry(self, folder, entries):
        """Entries added to the folder; a full folder grows by a cluster, first fit, as a file system grows it."""
        chain, listed = self.folders[folder]
        listed += entries
        while len(listed) > len(chain) * self.cluster:
            more = self.allocate(self.cluster)
            struct.pack_into("<I", self.fat, chain[-1] * 4, more[0])
            chain += more
            self.owner[more[0]] = folder

    def write(self, folder, name, data):
        chain = self.allocate(len(data))
        self.write_bytes(chain, data)
        for c in chain:
            self.owner[c] = name
        self.add_entry(folder, entry(name, 0x20, chain[0], len(data)))
        return chain

    def delete(self, folder, name):
        entries = self.folders[folder][1]
        for at in range(0, len(entries), 32):
            if entries[at:at + 11] == short_name(name):
                first = struct.unpack_from("<H", entries, at + 26)[0] | \
                    struct.unpack_from("<H", entries, at + 20)[0] << 16
                for c in self.chain(first):
                    struct.pack_into("<I", self.fat, c * 4, 0)
                    self.lowest_free = min(self.lowest_free, c)
                entries[at] = 0xE5
                return
        raise KeyError(name)

    def close(self, partition_table=True):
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
        self.f.close()
        if partition_table:
            write_mbr(self.path, [(self.offset, self.size)])


def write_mbr(path, partitions):
    """An MBR partition table: a FAT32 (LBA) partition for each (start, end)."""
    mbr = bytearray(SECTOR)
    for i, (start, end) in enumerate(partitions):
        struct.pack_into("<B3sB3sII", mbr, 446 + 16 * i, 0, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff", start // SECTOR,
                         (end - start) // SECTOR)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "r+b") as f:
        f.write(mbr)


def write_gpt(path, partitions):
    """A GPT partition table, made by sfdisk: a basic data partition for each (start, end)."""
    script = "label: gpt\n" + "".join("start=%d, size=%d, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n" %
                                       (start // SECTOR, (end - start) // SECTOR) for start, end in partitions)
    subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", "-q", path], input=script.encode(), check=True,
                   stdout=subprocess.DEVNULL)


def load(files, name):
    with open(os.path.join(files, name), "rb") as f:
        return f.read()


def photo(i):
    return "SDIM%04d.X3F" % i


def facts(data):
    """A photo's size, its digest and that of its bytes from 4 KiB on (what
    a header lent to it leaves as it was)."""
    return "%d %s %s" % (len(data), hashlib.sha256(data).hexdigest(), hashlib.sha256(data[4096:]).hexdigest())


def photo_line(name, place, pieces, data):
    """A line of IMAGE.photos: the photo's name, the place of its first byte, its pieces, and its facts."""
    return "%s %d %d %s\n" % (name, place, pieces, data if isinstance(data, str) else facts(data))


class Photos:
    """The photos a history leaves on a card: their chains, and their bytes' sizes and digests."""

    def __init__(self):
        self.cards = []  # (card, {name: chain})
        self.data = {}   # name: its facts
        self.deleted = set()

    def add(self, card, name, chain, data):
        for c, chains in self.cards:
            if c is card:
                chains[name] = chain
                break
        else:
            self.cards.append((card, {name: chain}))
        self.data[name] = facts(data)

    def remove(self, name):
        """A photo deleted: its bytes stay on the card until other files take its clusters."""
        self.deleted.add(name)

    def save(self, image, overwritten=()):
        """Writes IMAGE.photos: each photo written whose clusters no later
        file took and none of whose bytes lie in the overwritten (start, end)
        ranges."""
        with open(image + ".photos", "w") as f:
            for card, chains in self.cards:
                for name, chain in sorted(chains.items()):
                    places = [(card.at(c), card.at(c) + card.cluster) for c in chain]
                    if any(a < e and s < b for a, b in places for s, e in overwritten) or \
                            any(card.owner.get(c) != name for c in chain):
                        continue
                    pieces = 1 + sum(b != a + 1 for a, b in zip(chain, chain[1:]))
                    f.write(photo_line(name, card.at(chain[0]), pieces, self.data[name]))


def jpeg_file(rng, size):
    """A JPEG file as cameras write them: the start of the stream and an Exif
    segment, entropy-coded data in which no 0xFF stands, and the end."""
    head = b"\xff\xd8\xff\xe1\x00\x1cExif\x00\x00II*\x00\x08\x00\x00\x00" + bytes(12) + \
        b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00"
    body = rng.randbytes(size - len(head) - 2).replace(b"\xff", b"\xfe")
    return head + body + b"\xff\xd9"


def dp2(i):
    return "DP2_%04d.X3F" % i


def play(layout, card, files, photos, names=None):
    """Plays one layout's history on card, in the folder /DCIM/100SIGMA;
    names maps the layout's photo numbers to file names (photo(i) unless told)."""
    name = names or photo
    card.mkdir("/", "DCIM")
    card.mkdir("/DCIM", "100SIGMA")
    d = "/DCIM/100SIGMA"

    def shoot(n):
        data = load(files, name(n))
        photos.add(card, name(n), card.write(d, name(n), data), data)

    def delete(n):
        card.delete(d, name(n))
        photos.remove(name(n))

    def jpeg(n, size):
        card.write(d, "IMG_%04d.JPG" % n, jpeg_file(random.Random(n), size))

    if layout == "e":
        # A sound memo in two pieces, and a photo shot after it around the
        # memo's pieces: the memo stays on the card.
        for i in range(1, 11):
            shoot(i)
        delete(3)
        delete(5)
        card.write(d, "TAG.TXT", b"x" * card.cluster)  # the first cluster of the hole
        card.write(d, "MEMO.WAV", load(files, "MEMO.WAV"))  # the rest of photo 3's hole, and the start of 5's
        card.delete(d, "TAG.TXT")
        shoot(31)  # the freed cluster, around the memo's pieces, into 5's hole and beyond
    elif layout == "f":
        # Stale entries: photos 3 and 5 deleted, their entries left, their
        # clusters taken by a text file and a larger photo.
        for i in range(1, 11):
            shoot(i)
        delete(3)
        delete(5)
        card.write(d, "NOTES.TXT", b"notes " * 20000)
        shoot(31)
    elif layout in ("g", "h"):
        # Delete an older photo, shoot a larger one: twice, or three times.
        for i in range(1, 13):
            shoot(i)
        rounds = [(3, 31), (6, 32)] + ([(9, 33)] if layout == "h" else [])
        for old, new in rounds:
            delete(old)
            shoot(new)
    elif layout == "i":
        # A card moved between two bodies: each one's photos shot into the
        # holes the other's deleted ones left.
        for i in range(1, 6):
            shoot(i)
            photos.add(card, dp2(i), card.write(d, dp2(i), load(files, dp2(i))), load(files, dp2(i)))
        delete(2)
        photos.add(card, dp2(6), card.write(d, dp2(6), load(files, dp2(6))), load(files, dp2(6)))
        card.delete(d, dp2(3))
        photos.remove(dp2(3))
        shoot(31)
    elif layout == "j":
        # A photo in two pieces, its first a hole of 512 KiB a JPEG left; then
        # delete an older photo and shoot a larger one, three times.
        shoot(1)
        jpeg(1, 512 << 10)
        for i in range(2, 13):
            shoot(i)
        card.delete(d, "IMG_0001.JPG")
        rounds = [(13, None), (3, 31), (6, 32), (9, 33)]
        for old, new in rounds:
            if new is None:
                shoot(old)  # into the JPEG's hole, and on past the last photo
            else:
                delete(old)
                shoot(new)
    elif layout == "format":
        # Twenty-four photos, a JPEG after every second; six photos and six
        # JPEGs deleted, and six larger photos shot into their holes, each
        # in pieces around the files that stay.
        for i in range(1, 25):
            shoot(i)
            if i % 2 == 0:
                jpeg(i, (2 + i % 3) << 20)
        for old in range(2, 25, 4):
            delete(old)
            card.delete(d, "IMG_%04d.JPG" % (old + 2))
        for new in range(31, 37):
            shoot(new)
    else:
        sys.exit("no layout " + layout)


def delete_all(card, photos):
    """Every photo on card deleted, as the user does when the card is full."""
    for c, chains in photos.cards:
        if c is card:
            for name in list(chains):
                if name not in photos.deleted:
                    card.delete("/DCIM/100SIGMA", name)
                    photos.remove(name)


def fat32(layout, image, files):
    """Writes the card and IMAGE.photos: the photos on it at the end."""
    photos = Photos()
    overwritten = []
    if layout in ("r", "s"):
        # Two partitions, each a card of its own: photos in pieces deleted on
        # the first, in pieces and live on the second.
        size = 4 << 30
        bounds = [(1 << 20, 2 << 30), (2 << 30, size - (1 << 20))]
        first = Fat32Card(image, size=bounds[0][1], offset=bounds[0][0], image_size=size)
        play("h", first, files, photos)
        delete_all(first, photos)
        first.close(partition_table=False)
        second = Fat32Card(image, size=bounds[1][1], offset=bounds[1][0], image_size=0)
        play("h", second, files, photos, names=lambda n: photo(n + 12 if n < 13 else n + 3))
        second.close(partition_table=False)
        if layout == "r":
            write_mbr(image, bounds)
        else:
            write_gpt(image, bounds)
        photos.save(image)
        return
    card = Fat32Card(image)
    if layout in ("k", "l"):
        # The DP2's layout, photos in pieces: live (k), or deleted (l).
        play("j", card, files, photos, names=lambda n: dp2(n if n < 31 else n - 17))
    elif layout in ("m", "n", "o", "p"):
        play("format", card, files, photos)
    else:
        play(layout, card, files, photos)
    if layout not in ("j", "k", "m", "n", "o", "p"):
        delete_all(card, photos)  # every photo deleted at the end
    card.close()
    if layout in ("m", "n", "o", "p"):
        overwritten = format_card(layout, image, card)
    photos.save(image, overwritten)


def format_card(how, image, card):
    """Formats the card's file system: (m) mkfs.fat again, (n) the FATs
    zeroed, (o) as cameras do, the FATs and the root folder zeroed, (p)
    mkfs.exfat. Returns the ranges of the card it wrote."""
    start, end = card.offset, card.size
    if how == "m":
        subprocess.run(["mkfs.vfat", "-F", "32", "-s", str(card.cluster // SECTOR), "-n", "CARD", "--offset",
                        str(start // SECTOR), image, str((end - start) // 1024)], check=True,
                       stdout=subprocess.DEVNULL)
        with open(image, "rb") as f:
            f.seek(start)
            boot = f.read(SECTOR)
        reserved, fats = struct.unpack_from("<HB", boot, 14)
        fat_sectors = struct.unpack_from("<I", boot, 36)[0]
        data = start + (reserved + fats * fat_sectors) * SECTOR
        return [(start, data + card.cluster)]
    if how == "p":
        scratch = image + ".exfat"
        with open(scratch, "wb") as f:
            f.truncate(end - start)
        subprocess.run(["mkfs.exfat", "-L", "CARD", scratch], check=True, stdout=subprocess.DEVNULL)
        with open(scratch, "rb") as f:
            boot = f.read(SECTOR)
            heap = struct.unpack_from("<I", boot, 88)[0] * SECTOR
            cluster = SECTOR << boot[109]
            f.seek(0)
            written = f.read(heap + 3 * cluster)  # the boot regions, the FAT, the bitmap, the up-case table, the root
        os.remove(scratch)
        with open(image, "r+b") as f:
            f.seek(start)
            f.write(written)
            f.seek(446 + 4)
            f.write(b"\x07")  # the partition's type: exFAT
        return [(start, start + len(written))]
    fats = (card.offset + card.reserved * SECTOR, card.data)
    with open(image, "r+b") as f:
        f.seek(fats[0])
        f.write(bytes(fats[1] - fats[0]))
        fat = bytearray(12)
        struct.pack_into("<III", fat, 0, 0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF)
        for copy in range(2):
            f.seek(fats[0] + copy * card.fat_sectors * SECTOR)
            f.write(fat if how == "o" else bytes(12))
        if how == "o":
            f.seek(card.at(2))
            f.write(bytes(card.cluster))
            return [fats, (card.at(2), card.at(3))]
    return [fats]


def busy(image, files, size=8 << 30):
    """An 8 GiB card in heavy use: 330 photos of 5 to 7 MB, each followed
    by nine JPEGs of 200 to 600 KB (and 30 more), then 30 photos and 300
    JPEGs deleted, 30 larger photos shot into their holes, each across
    several of them, and every photo deleted at the end. The photos are
    made here with MAKE_X3F, none kept: IMAGE.photos holds their digests."""
    make = os.environ.get("MAKE_X3F", "make_x3f")
    scratch = image + ".x3f"

    def made(n, megabytes):
        subprocess.run([make, scratch, "%dK" % (megabytes * 1024 + n * 7), "--seed", str(1000 + n)], check=True)
        with open(scratch, "rb") as f:
            return f.read()

    rng = random.Random(28)
    card = Fat32Card(image, size=size)
    card.mkdir("/", "DCIM")
    card.mkdir("/DCIM", "100SIGMA")
    d = "/DCIM/100SIGMA"
    photos = Photos()
    jpegs = 0

    def jpeg():
        nonlocal jpegs
        jpegs += 1
        card.write(d, "IMG_%04d.JPG" % jpegs, jpeg_file(rng, rng.randrange(200, 600) << 10))

    for n in range(1, 331):
        data = made(n, 5 + n % 3)
        photos.add(card, photo(n), card.write(d, photo(n), data), data)
        for _ in range(9 + (n % 11 == 0)):
            jpeg()
    for n in range(6, 331, 11):
        card.delete(d, photo(n))
        photos.remove(photo(n))
    for j in rng.sample(range(1, jpegs + 1), 300):
        card.delete(d, "IMG_%04d.JPG" % j)
    for n in range(331, 361):
        data = made(n, 8)
        photos.add(card, photo(n), card.write(d, photo(n), data), data)
    os.remove(scratch)
    delete_all(card, photos)
    card.close()
    photos.save(image)


def flood(image, files, size=400 << 20):
    """No file system: a real photo's first sector every 8 KiB, 51,200
    starts without an end, and two whole photos among them."""
    head = load(files, photo(1))[:SECTOR]
    with open(image, "wb") as f:
        f.truncate(size)
        for at in range(0, size, 8192):
            f.seek(at)
            f.write(head)
    with open(image, "r+b") as f, open(image + ".photos", "w") as out:
        for name, at in ((photo(2), 200 << 20), (photo(3), size - (32 << 20))):
            data = load(files, name)
            f.seek(at)
            f.write(data)
            f.write(bytes(-len(data) % 8192))  # the rest of its last 8 KiB, as a card's cluster
            out.write(photo_line(name, at, 1, data))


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
            out.write(photo_line(name, place, 1, load(files, name)))


def verify(image, folder, log=None):
    """Prints: photos on the card, byte-identical, labelled unsure, lost,
    outputs whose label claims bytes they do not have, X3F outputs; then a
    line for each photo lost (its name and what the rescue said at its
    place) and for each output so labelled. "whole" and "rebuilt" claim
    the photo's bytes, "header taken" its bytes past its header."""
    photos = []
    with open(image + ".photos") as f:
        for line in f:
            name, place, _, size, digest, tail = line.split()
            photos.append((name, int(place), int(size), digest, tail))
    said = {}  # what the rescue said of each output, by its name
    at = {}
    if log:
        with open(log) as f:
            for line in f:
                if line.startswith("0x") and ": " in line:
                    place, rest = line.split(": ", 1)
                    name, _, how = rest.strip().partition(" ")
                    said[name] = how
                    at[int(place, 16)] = rest.strip()
    outputs = {}
    wrong = []
    digests = {p[3] for p in photos}
    tails = {(p[2], p[4]) for p in photos}
    x3f = 0
    for root, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            digest = hashlib.sha256(data).hexdigest()
            outputs[digest] = name
            if not name.upper().endswith(".X3F"):
                continue
            x3f += 1
            how = said.get(name, "")
            exact = how.startswith("whole") or (how.startswith("rebuilt") and "unsure" not in how)
            if (exact and digest not in digests) or (how.startswith("header taken") and
                                                    (len(data), hashlib.sha256(data[4096:]).hexdigest()) not in tails):
                wrong.append("%s %s" % (name, how))
    identical = unsure = 0
    lost = []
    for name, place, _, digest, _ in photos:
        line = at.get(place, "no line")
        if digest in outputs:
            identical += 1
            unsure += "unsure" in line
        else:
            lost.append("%s: %s" % (name, line))
    print(len(photos), identical, unsure, len(lost), len(wrong), x3f)
    for item in lost:
        print("  lost", item)
    for item in wrong:
        print("  wrong", item)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "fat32":
        fat32(*args)
    elif command == "exfat":
        exfat(*args)
    elif command == "busy":
        busy(*args)
    elif command == "flood":
        flood(*args)
    elif command == "verify":
        verify(*args)
    else:
        sys.exit(__doc__)
