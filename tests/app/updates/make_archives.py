#!/usr/bin/env python3
"""Writes the zip fixtures of the package extraction tests.

    make_archives.py <folder> <outside folder> [program name ...]

<outside folder> is where a hostile archive tries to write; after extraction it must still be
empty. Every archive is <folder>/<name>.zip. Each program name gives a package
<folder>/<program name>.zip holding that program, a shell script that leaves "<its path>.ran"
when it runs, and a readme.
"""
import os
import struct
import sys
import zipfile
import warnings
import zlib

warnings.simplefilter("ignore")  # the duplicate name is the point of one fixture

folder, outside = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


def archive(name, items):
    """items: (name, data) or (ZipInfo, data)."""
    with zipfile.ZipFile(os.path.join(folder, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for item, data in items:
            z.writestr(item, data)


def symlink(name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = 0o120777 << 16
    return info, target


def raw_zip(name, entry, data, crc, size):
    """One deflated item whose header declares `crc` and `size`, whatever `data` inflates to."""
    entry = entry.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(entry), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0314, 20, 0, 8, 0, 0x21, crc, len(data), size,
                          len(entry), 0, 0, 0, 0, 0o100644 << 16, 0)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central) + len(entry), len(local) + len(entry) + len(data), 0)
    with open(os.path.join(folder, name + ".zip"), "wb") as f:
        f.write(local + entry + data + central + entry + end)


def zeros_deflated(gib_sixteenths):
    """A raw deflate stream of gib_sixteenths * 64 MiB of zeros, built from one compressed
    64 MiB piece repeated (a full flush makes each piece independent of the one before)."""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = co.compress(bytes(64 << 20)) + co.flush(zlib.Z_FULL_FLUSH)
    return piece * gib_sixteenths + b"\x03\x00"  # an empty final block ends the stream


program = b'#!/bin/sh\ntouch "$0.ran"\n'
archive("good", [("KeyloftSetup-2.1.3", program), ("readme.txt", b"notes"), ("data/", b""),
                 ("data/sub/table.bin", bytes(range(256))), ("./dot/./file", b"dot")])
archive("backslash_folders", [("dir\\file.txt", b"windows")])
archive("spaces", [("spaces.txt", b" " * 100000)])  # compresses far past 100:1 but is small
archive("empty", [])
archive("dotdot", [("ok.txt", b"fine"), ("../escaped.txt", b"evil")])
archive("dotdot_deep", [("a/b/../../../escaped.txt", b"evil")])
archive("dotdot_backslash", [("..\\escaped.txt", b"evil")])
archive("absolute", [(os.path.join(outside, "absolute.txt"), b"evil")])
archive("absolute_backslash", [("\\escaped.txt", b"evil")])
archive("drive", [("C:\\escaped.txt", b"evil")])
archive("drive_relative", [("c:escaped.txt", b"evil")])
archive("symlink", [symlink("link", outside), ("link/through.txt", b"evil")])
archive("case", [("Setup.bin", b"one"), ("setup.bin", b"two")])
archive("duplicate", [("same.txt", b"one"), ("same.txt", b"two")])
archive("file_then_folder", [("a", b"file"), ("a/b", b"below")])
archive("staging", [(".staging/x", b"mine")])
archive("ratio", [("zeros.bin", bytes(4 << 20))])
# Names: the longest and deepest accepted (1024 bytes, 32 components), one byte longer, one
# component deeper, and a small archive whose one name is 64 KB of "a/" (the costly kind).
archive("name_longest", [(("d" * 254 + "/") * 4 + "f" * 4, b"long")])
archive("name_deepest", [("a/" * 31 + "f", b"deep")])
archive("name_too_long", [(("d" * 254 + "/") * 4 + "f" * 5, b"long")])
archive("name_too_deep", [("a/" * 32 + "f", b"deep")])
archive("name_hostile", [("a/" * 32767, b"")])
archive("items_10001", [("%d" % i, b"") for i in range(10001)])
with open(os.path.join(folder, "notzip.zip"), "wb") as f:
    f.write(b"<html>this is not an archive</html>\n")
good = open(os.path.join(folder, "good.zip"), "rb").read()
with open(os.path.join(folder, "truncated.zip"), "wb") as f:
    f.write(good[: len(good) // 2])
# The data of the first item damaged: the CRC no longer matches.
damaged = bytearray(good)
damaged[30 + len("KeyloftSetup-2.1.3") + 2] ^= 0xFF
with open(os.path.join(folder, "damaged.zip"), "wb") as f:
    f.write(bytes(damaged))

bomb = zeros_deflated(160)  # 10 GiB of zeros
raw_zip("bomb_declared", "bomb.bin", bomb, 0, 0xFFFFFFFE)
raw_zip("bomb_lying", "bomb.bin", bomb, 0, 1 << 20)

for name in sys.argv[3:]:
    archive(name, [(name, program), ("readme.txt", b"notes")])
