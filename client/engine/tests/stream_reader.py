#!/usr/bin/env python3
"""Independent reader of the ".264" stream container: checks the layout and prints what it holds:
a line "file <width> <height> <codec> <duration> <indexed key frames>", then one line per frame
"<V|A> <timestamp> <key flag> <payload length> <first 8 payload bytes in hex>".

Exit status 0 when the file is valid, 1 with a message on stderr otherwise.
"""
import struct
import sys

HEADER = 16
INDEX_ENTRIES = 25000
INDEX_BYTES = INDEX_ENTRIES * 8


def fail(msg):
    print(msg, file=sys.stderr)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if len(data) < HEADER + HEADER + INDEX_BYTES:
        fail("file too short")
    magic, width, height, codec = struct.unpack_from("<4sIII", data, 0)
    if magic != b"ZBVS":
        fail("bad file magic")
    trailer = len(data) - (HEADER + INDEX_BYTES)
    imagic, isize, duration, reserved = struct.unpack_from("<4sIII", data, trailer)
    if imagic != b"ZBFI" or isize != INDEX_BYTES or reserved != 0:
        fail("bad index header")
    frames = []
    pos = HEADER
    while pos < trailer:
        if pos + HEADER > trailer:
            fail("frame header runs into the index")
        fmagic, length, ts, key = struct.unpack_from("<4sIII", data, pos)
        if fmagic not in (b"ZBVF", b"ZBAF"):
            fail("bad frame magic at %d" % pos)
        if pos + HEADER + length > trailer:
            fail("frame payload runs into the index")
        payload = data[pos + HEADER:pos + HEADER + length]
        frames.append({"offset": pos, "video": fmagic == b"ZBVF", "ts": ts, "key": key,
                       "len": length, "id": payload[:8].hex()})
        pos += HEADER + length
    if not frames or not frames[0]["video"] or frames[0]["key"] != 1:
        fail("the file does not begin with a video key frame")
    first = frames[0]["ts"]
    videos = [f for f in frames if f["video"]]
    if duration != videos[-1]["ts"] - first:
        fail("duration %d does not match the last video frame" % duration)
    by_offset = {f["offset"]: f for f in frames}
    index = []
    for i in range(INDEX_ENTRIES):
        off, rel = struct.unpack_from("<II", data, trailer + HEADER + 8 * i)
        if off == 0 and rel == 0:
            break
        f = by_offset.get(off)
        if f is None or not f["video"] or f["key"] != 1 or f["ts"] - first != rel:
            fail("index entry %d does not name a key frame" % i)
        index.append(off)
    keys = [f["offset"] for f in frames if f["video"] and f["key"] == 1]
    if index != keys[:INDEX_ENTRIES]:
        fail("index does not list every key frame in order")
    print("file %d %d %d %d %d" % (width, height, codec, duration, len(index)))
    for f in frames:
        print("%s %d %d %d %s" % ("V" if f["video"] else "A", f["ts"], f["key"], f["len"], f["id"] or "-"))


if __name__ == "__main__":
    main(sys.argv[1])
