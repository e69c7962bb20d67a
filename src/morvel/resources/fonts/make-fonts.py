#!/usr/bin/env python3
"""Writes the program's font files from the Montserrat TTFs (SIL OFL 1.1).

Usage: make-fonts.py PACKAGE_DIR
PACKAGE_DIR is the unpacked npm package "@expo-google-fonts/montserrat"
(npm pack @expo-google-fonts/montserrat && tar xzf *.tgz; PACKAGE_DIR=package).

Each face gets a family name of its own ("MontserratBold", "MontserratLight", ...) so that
style sheets and QFont can select a weight by family. Only the naming table changes; the
outlines are the upstream ones. The package has no "Hairline" weight: Thin (100) stands in.
"""
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# output file -> (source face, family name)
FACES = {
    "Montserrat-Bold.ttf": ("700Bold/Montserrat_700Bold.ttf", "MontserratBold"),
    "Montserrat-Bold-KVt.ttf": ("700Bold/Montserrat_700Bold.ttf", "Montserrat Bold KVt"),
    "Montserrat-Regular.ttf": ("400Regular/Montserrat_400Regular.ttf", "MontserratRegular"),
    "Montserrat-Light.ttf": ("300Light/Montserrat_300Light.ttf", "MontserratLight"),
    "Montserrat-Hairline.ttf": ("100Thin/Montserrat_100Thin.ttf", "MontserratHairline"),
    "Montserrat-Black.ttf": ("900Black/Montserrat_900Black.ttf", "MontserratBlack"),
}

# Name ids rewritten: family, subfamily, unique id, full name, PostScript name,
# typographic family/subfamily and the variation names (dropped).
REPLACED_IDS = {1, 2, 3, 4, 6, 16, 17, 21, 22, 25}


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def rename_table(name_table, family):
    fmt, count, string_offset = struct.unpack(">HHH", name_table[:6])
    records = []
    for i in range(count):
        rec = struct.unpack(">HHHHHH", name_table[6 + 12 * i:18 + 12 * i])
        platform, encoding, language, name_id, length, offset = rec
        if name_id in REPLACED_IDS:
            continue
        raw = name_table[string_offset + offset:string_offset + offset + length]
        records.append((platform, encoding, language, name_id, raw))
    postscript = family.replace(" ", "") + "-Regular"
    values = {1: family, 2: "Regular", 3: postscript, 4: family, 6: postscript}
    for name_id, text in values.items():
        records.append((3, 1, 0x409, name_id, text.encode("utf-16-be")))
        records.append((1, 0, 0, name_id, text.encode("latin-1")))
    records.sort(key=lambda r: r[:4])
    storage = b""
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    for platform, encoding, language, name_id, raw in records:
        header += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(raw), len(storage))
        storage += raw
    return header + storage


def rewrite(source, target, family):
    with open(source, "rb") as f:
        font = f.read()
    sfnt_version, num_tables = struct.unpack(">IH", font[:6])
    tables = {}
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = font[offset:offset + length]
    tables[b"name"] = rename_table(tables[b"name"], family)
    head = bytearray(tables[b"head"])
    head[8:12] = b"\0\0\0\0"
    tables[b"head"] = bytes(head)

    entry_selector = max(num_tables.bit_length() - 1, 0)
    search_range = (1 << entry_selector) * 16
    out = struct.pack(">IHHHH", sfnt_version, num_tables, search_range, entry_selector,
                      num_tables * 16 - search_range)
    offset = 12 + 16 * num_tables
    directory, body = b"", b""
    for tag in sorted(tables):
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = bytearray(out + directory + body)
    head_offset = whole.find(b"head", 12, offset)
    head_start = struct.unpack(">I", whole[head_offset + 8:head_offset + 12])[0]
    adjustment = (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF
    whole[head_start + 8:head_start + 12] = struct.pack(">I", adjustment)
    with open(target, "wb") as f:
        f.write(whole)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    package = sys.argv[1]
    for target, (source, family) in FACES.items():
        rewrite(os.path.join(package, source), os.path.join(HERE, target), family)
    shutil.copyfile(os.path.join(package, "LICENSE_FONT"), os.path.join(HERE, "OFL.txt"))


if __name__ == "__main__":
    main()
