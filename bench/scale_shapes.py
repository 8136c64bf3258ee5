#!/usr/bin/env python3
"""Archives of N entries in shapes that once made a reader hold their whole directory.

  scale_shapes.py junk|order|wrap IN.zip OUT.zip
  scale_shapes.py names N OUT.zip

junk:  IN with one byte before it and its offsets left as they were, as a file with a stub
       before the archive is; readers find the directory one byte further and shift every offset.
order: IN with its central records in a shuffled order (a fixed seed), the entries' bytes, their
       offsets and the end records as they were (the directory has the same size and count).
wrap:  IN without its Zip64 end records: one end record whose counts are the real count modulo
       65,536, as writers without Zip64 left archives of more entries than 16 bits hold.
names: N stored entries of a few bytes, each name 200 bytes of which 90 are Cyrillic letters
       in code page 866, without the UTF-8 flag, made by MS-DOS (version made by 0x0014: host
       0, version 2.0), in folders of 1,000: "<folder of 100 bytes>/<file of 99 bytes>". Each
       part has at most 77 non-ASCII bytes, so it fits in 255 bytes of UTF-8 whatever charset a
       reader decodes it in. Zip64 end records once N needs them.

Every output is written to OUT.tmp and renamed, so a cut run leaves no half archive behind.
"""
import os
import random
import shutil
import struct
import sys
import tempfile
import zlib

EOCD = 0x06054B50
ZIP64_EOCD = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
CENTRAL = 0x02014B50
LOCAL = 0x04034B50
CHUNK = 1 << 22


def end_records(f):
    """(directory offset, size, count, where the end records begin) of an archive written
    front to back with nothing after its end record but the comment."""
    size = f.seek(0, os.SEEK_END)
    tail_len = min(size, 22 + 65535)
    f.seek(size - tail_len)
    tail = f.read(tail_len)
    p = tail.rfind(struct.pack("<I", EOCD))
    if p < 0:
        sys.exit("no end record")
    eocd_at = size - tail_len + p
    _, _, _, _, count, cd_size, cd_offset, _ = struct.unpack_from("<IHHHHIIH", tail, p)
    start = eocd_at
    if p >= 20 and struct.unpack_from("<I", tail, p - 20)[0] == ZIP64_LOCATOR:
        _, _, z64_at, _ = struct.unpack_from("<IIQI", tail, p - 20)
        f.seek(z64_at)
        z64 = f.read(56)
        if struct.unpack_from("<I", z64)[0] != ZIP64_EOCD:
            sys.exit("no Zip64 end record where the locator says")
        count, _, cd_size, cd_offset = struct.unpack_from("<QQQQ", z64, 24)
        start = z64_at
    return cd_offset, cd_size, count, start


def copy_range(src, dst, begin, end):
    src.seek(begin)
    left = end - begin
    while left:
        block = src.read(min(left, CHUNK))
        if not block:
            sys.exit("archive shorter than its records say")
        dst.write(block)
        left -= len(block)


def junk(src, dst):
    dst.write(b"\x00")
    shutil.copyfileobj(src, dst, CHUNK)


def order(src, dst):
    cd_offset, cd_size, count, _ = end_records(src)
    src.seek(cd_offset)
    directory = src.read(cd_size)
    records = []
    p = 0
    while p < len(directory):
        if struct.unpack_from("<I", directory, p)[0] != CENTRAL:
            sys.exit(f"no central record at {cd_offset + p}")
        n, m, k = struct.unpack_from("<HHH", directory, p + 28)
        records.append(directory[p:p + 46 + n + m + k])
        p += 46 + n + m + k
    if len(records) != count:
        sys.exit(f"{len(records)} central records, the end records say {count}")
    random.Random(1).shuffle(records)
    copy_range(src, dst, 0, cd_offset)
    for record in records:
        dst.write(record)
    # The same records in another order: size, count and offset stay as the end records say.
    src.seek(cd_offset + cd_size)
    shutil.copyfileobj(src, dst, CHUNK)


def wrap(src, dst):
    cd_offset, cd_size, count, _ = end_records(src)
    if cd_offset + cd_size > 0xFFFFFFFF:
        sys.exit("the directory lies past 4 GiB: no end record without Zip64 can point at it")
    copy_range(src, dst, 0, cd_offset + cd_size)
    dst.write(struct.pack("<IHHHHIIH", EOCD, 0, 0, count & 0xFFFF, count & 0xFFFF, cd_size,
                          cd_offset, 0))


def cp866_part(text, serial, length):
    """`text` in code page 866, then `serial`, cut or padded with '_' to `length` bytes."""
    head = text.encode("cp866")
    tail = serial.encode("ascii")
    room = length - len(tail)
    return (head[:room] + b"_" * max(0, room - len(head)) + tail)[:length]


def names(n, dst):
    # 1 January 2024, 12:00, in MS-DOS form.
    dos_time = 12 << 11
    dos_date = (2024 - 1980) << 9 | 1 << 5 | 1
    # The central records wait in a temporary file while the entries are written.
    spill = tempfile.TemporaryFile(dir=os.path.dirname(os.path.abspath(dst.name)))
    central = bytearray()
    folder = b""
    offset = 0
    for i in range(n):
        if i % 1000 == 0:
            folder = cp866_part("Архив документов отдела продаж и поставок за отчётный год ",
                                f"{i // 1000:04}", 100)
        file = cp866_part("Отчёт о продажах по северному региону за квартал ",
                          f"{i % 1000:03}.txt", 99)
        name = folder + b"/" + file
        assert len(name) == 200
        data = f"{i}\n".encode("ascii")
        crc = zlib.crc32(data)
        local = struct.pack("<IHHHHHIIIHH", LOCAL, 10, 0, 0, dos_time, dos_date, crc, len(data),
                            len(data), len(name), 0)
        dst.write(local + name + data)
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 0x0014, 10, 0, 0, dos_time,
                               dos_date, crc, len(data), len(data), len(name), 0, 0, 0, 0,
                               0x20, offset) + name
        offset += len(local) + len(name) + len(data)
        if len(central) >= CHUNK:
            spill.write(central)
            central.clear()
    spill.write(central)
    cd_size = spill.tell()
    spill.seek(0)
    shutil.copyfileobj(spill, dst, CHUNK)
    if n > 0xFFFF:
        z64_at = dst.tell()
        dst.write(struct.pack("<IQHHIIQQQQ", ZIP64_EOCD, 44, 45, 45, 0, 0, n, n, cd_size,
                              offset))
        dst.write(struct.pack("<IIQI", ZIP64_LOCATOR, 0, z64_at, 1))
    count16 = min(n, 0xFFFF)
    dst.write(struct.pack("<IHHHHIIH", EOCD, 0, 0, count16, count16, cd_size, offset, 0))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    shape, source, out = sys.argv[1:]
    tmp = out + ".tmp"
    with open(tmp, "wb") as dst:
        if shape == "names":
            names(int(source), dst)
        elif shape in ("junk", "order", "wrap"):
            with open(source, "rb") as src:
                {"junk": junk, "order": order, "wrap": wrap}[shape](src, dst)
        else:
            sys.exit(__doc__)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
