#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the test data and
a few hand-made cases. Run from anywhere; it replaces the files it writes and leaves others."""
import hashlib
import pathlib
import random
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
CORPUS = ROOT / "fuzz" / "corpus"


def u16(value):
    return struct.pack("<H", value)


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def hex_file(path):
    return bytes(int(word, 16) for word in path.read_text().split())


def tables():
    """Every table file of the test data, once each, by name."""
    seen = {}
    for path in sorted(DATA.rglob("*.tbl")):
        data = path.read_bytes()
        digest = hashlib.sha1(data).hexdigest()
        if digest not in seen:
            seen[digest] = (path.relative_to(DATA).as_posix().replace("/", "_"), data)
    return list(seen.values())


HAND_TABLES = {
    "utf16le.tbl": "\ufeff41=A\r\n42=\u3042\r\n*=0A\r\n/=00\r\n".encode("utf-16-le"),
    "utf16be.tbl": "\ufeff41=A\r\n8140=\u3000\r\n".encode("utf-16-be"),
    "utf8_mark.tbl": b"\xef\xbb\xbf41=\xc3\xa9\n42=b\n",
    "windows1252.tbl": b"41=\xe9\r\n42=\x80\r\n43=\x81\r\n",
    "shift_jis.tbl": b"41=\x82\xa0\r\n42=\x83A\r\n",
    "standard_form.tbl": b"@main\r\n8140=\xe3\x80\x80\r\n/FF=<end>\r\n*FE=\\n\r\n$80=label,2\r\n!81=00,0\r\n",
    "cr_lines.tbl": b"41=A\r42=B\r*=0a\r/=\r",
    "odd_keys.tbl": b"=\r\n==\r\n4a=j\r\n041=x\r\n A =a\r\nzz=q\r\nA=ten\r\n*=A\r\n/=1FF\r\n",
    "long_text.tbl": b"41=" + b"x" * 300 + b"\r\n42=" + b"\xe3\x81\x82" * 200 + b"\r\n",
    "escape_characters.tbl": b"01=<\r\n02=$\r\n03=E\r\n04=n\r\n05=d\r\n06=>\r\n07=e\r\n08=N\r\n09=D\r\n0A=4\r\n0B=1\r\n",
}


def table_corpus():
    for name, data in tables():
        write("table_fuzz", name, data)
    for name, data in HAND_TABLES.items():
        write("table_fuzz", name, data)
    write("table_fuzz", "empty", b"")


def script_insert_corpus():
    for case in sorted((DATA / "script" / "insert").iterdir()):
        table = (case / "table.tbl").read_bytes()
        script = (case / "script.txt").read_bytes()
        start, end = (int(float(word)) for word in (case / "range.txt").read_text().split()[:2])
        size = len(hex_file(case / "document.hex"))
        left = max(0, size - start)
        room = min(end - start, left, 0xFFFE)
        flags = 1 if left < end - start else 0
        write("script_insert_fuzz", case.name, u16(len(table)) + u16(room) + bytes([flags]) + table + script)
    ascii_table = (DATA / "realdata" / "ascii.tbl").read_bytes()
    hand = {
        "utf16_script": "\ufeffStart: 0 End: 4\r\n\r\nAB<$7F><End>".encode("utf-16-le"),
        "utf8_mark_script": b"\xef\xbb\xbfStart: 0 End: 4\r\n\r\nAB\r\n",
        "bad_mark": b"\xff\xfeStart",
        "other_case_end": b"Start: 0 End: 9\n\n<end><END><$4g><$",
        "doubled_cr": b"Start: 0 End: 9\r\r\n\r\r\nA\r\r\nB\rC\n",
    }
    for name, script in hand.items():
        write("script_insert_fuzz", name, u16(len(ascii_table)) + u16(0xFFFF) + b"\0" + ascii_table + script)


def offset_box_corpus():
    cases = [
        (1, 300, "10\n16"), (0, 300, "16\n22"), (1, 300, "1G\n10"), (0, 300, "abc\n4"), (2, 300, " 1e3 \n1000"),
        (0, 300, "-1.5e3\n2.5"), (1, 300, "&h10\n20"), (1, 300, "4a\n04A"), (0, 9, "9007199254740991\n9007199254740993"),
        (0, 9, "1e400\n1e308"), (0, 9, ".5\n0.5"), (1, 65535, "FFFF\nFFFFFFFFFFFFFFFF"), (0, 0, "0\n0"),
        (3, 100, "\t7\t\n"), (0, 100, "1e-320\n-0"),
    ]
    for i, (flags, size, text) in enumerate(cases):
        write("offset_box_fuzz", f"box_{i:02d}", bytes([flags]) + u16(size) + text.encode())


def round_trip_input(table, document, encoding, line_end, start, length, only_formed=0, ends_with_line_end=1):
    # The control bytes are read from the input's end, last byte first.
    control = u16(length) + u16(start) + bytes([only_formed, encoding, ends_with_line_end, line_end])
    return u16(len(table)) + table + document + control


# UTF-8, UTF-8 with its mark, one byte to a character (the UTF-16 choices, 2 and 3, come by
# mutation; a seed crashing today belongs in fuzz/regressions/ instead).
SEED_ENCODINGS = (0, 1, 4)


def round_trip_corpus():
    rom = (DATA / "realdata" / "accuracycoin.nes").read_bytes()
    chunk = rom[0x130:0x530]
    for i, (name, table) in enumerate(tables()):
        write("script_round_trip_fuzz", name, round_trip_input(table, chunk[: 256 + 64 * i], SEED_ENCODINGS[i % 3], i % 3, 0, 1000))
    for case in sorted((DATA / "script" / "dump").iterdir()):
        document = hex_file(case / "document.hex")
        write("script_round_trip_fuzz", "dump_" + case.name,
              round_trip_input((case / "table.tbl").read_bytes(), document, 0, 0, 0, len(document)))
    for i, (name, table) in enumerate(HAND_TABLES.items()):
        document = bytes(range(16)) * 4
        write("script_round_trip_fuzz", "hand_" + name, round_trip_input(table, document, SEED_ENCODINGS[i % 3], 0, 0, 64, i % 2))


def editor_input(table, document, row, events):
    head = (u16(0xFFFF) if table is None else u16(len(table)) + table) + u16(len(document)) + document
    return head + u16(row) + events


def editor_events(generator, count):
    out = bytearray()
    for _ in range(count):
        kind = generator.randrange(13)
        out.append(kind)
        if kind in (0, 1, 2, 6, 12):
            out += u16(generator.randrange(0, 0x400))
        elif kind in (3, 4, 5, 7, 10):
            out.append(generator.randrange(256))
        elif kind == 11:
            size = generator.randrange(0, 8)
            out += u16(generator.randrange(0, 0x400)) + bytes([size]) + bytes(generator.randrange(256) for _ in range(size))
    return bytes(out)


def table_save_input(table, edits):
    """edits: (operation, line, text) each; see table_save_fuzz.cpp."""
    out = u16(len(table)) + table
    for operation, line, text in edits:
        out += bytes([operation, line, len(text)]) + text
    return out


def table_save_corpus():
    for name, data in list(HAND_TABLES.items()) + [(n, d) for n, d in tables() if len(d) < 4096][:8]:
        write("table_save_fuzz", name, table_save_input(data, []))
        write("table_save_fuzz", "edited_" + name,
              table_save_input(data, [(1, 1, "E9=\u00e9".encode()), (3, 1, bytes([1])), (2, 0, b""), (4, 0, b"")]))
    # A Windows-1252 table that one added line makes valid Shift-JIS.
    write("table_save_fuzz", "windows1252_turns_shift_jis",
          table_save_input(b"41=A\r\nA2=\xa2\r\nA3=\xa3\r\n", [(1, 3, "E9=\u00e9\u20ac".encode())]))
    write("table_save_fuzz", "windows1252_turns_utf8",
          table_save_input(b"41=A\r\nE9=\xe9\r\n", [(0, 1, "C3=\u00c3\u00a9".encode())]))
    write("table_save_fuzz", "empty", b"")


def editor_corpus():
    generator = random.Random(20240611)
    rom = (DATA / "realdata" / "accuracycoin.nes").read_bytes()
    sources = [(name, table) for name, table in tables()[:6]] + [("no_table", None)]
    for i, (name, table) in enumerate(sources):
        document = rom[0x100 * i: 0x100 * i + 300 + 97 * i]
        write("editor_fuzz", name, editor_input(table, document, i, editor_events(generator, 60)))
    write("editor_fuzz", "empty_document", editor_input(None, b"", 0, editor_events(generator, 30)))
    write("editor_fuzz", "typing", editor_input(HAND_TABLES["odd_keys.tbl"], bytes(range(256)) * 3, 1,
                                                 bytes([1, 30, 0, 4, 4, 4, 1, 10, 0, 6, 0x83, 0, 8, 9, 5, 0x1D, 7, 0])))


def bps_number(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value == 0:
            out.append(0x80 | low)
            return bytes(out)
        out.append(low)
        value -= 1


def bps_patch(source, target, actions):
    """actions: (kind, length, offset or new bytes) as the BPS documentation lays them out."""
    body = b"BPS1" + bps_number(len(source)) + bps_number(len(target)) + bps_number(0)
    for kind, length, extra in actions:
        body += bps_number(((length - 1) << 2) | kind)
        if kind == 1:
            body += extra
        elif kind >= 2:
            body += bps_number((abs(extra) << 1) | (1 if extra < 0 else 0))
    body += struct.pack("<II", zlib.crc32(source), zlib.crc32(target))
    return body + struct.pack("<I", zlib.crc32(body))


def patch_input(flags, original, rest):
    return bytes([flags]) + u16(len(original)) + original + rest


def patch_corpus():
    source = b"ABCDEFGH" * 4
    target = b"EFGHABCDxyxyxyH"
    write("patch_apply_fuzz", "bps_every_action", patch_input(0, source, bps_patch(source, target, [
        (2, 4, 4), (2, 4, -8), (1, 2, b"xy"), (3, 4, 8), (2, 1, 3)])))
    edited = b"ABCDEFGH" * 2 + b"Hello!!!" + b"ABCDEFGH"
    write("patch_apply_fuzz", "bps_reads", patch_input(4, source, bps_patch(source, edited, [
        (0, 16, None), (1, 8, b"Hello!!!"), (0, 8, None)])))
    write("patch_apply_fuzz", "ips_records", patch_input(1, source,
          b"PATCH\x00\x00\x02\x00\x03xyz\x00\x00\x30\x00\x00\x00\x10\xeeEOF\x00\x00\x38"))
    write("patch_apply_fuzz", "round_trip_bps", patch_input(2, source, edited + b"tail"))
    write("patch_apply_fuzz", "round_trip_ips", patch_input(3, source, b"ABCD" + b"\0" * 20 + b"EFGH"))


def cartographer_input(per_block, table, image, commands):
    return bytes([per_block]) + u16(len(table)) + table + u16(len(image)) + image + commands


def cartographer_corpus():
    table = b"41=A\n42=B\n50=AB\n20= \nF0F1=<name>\n/FF=<end>\n*FE=<br>\n23=#\n2F=/\n"
    image = bytearray(b"\xee" * 0x80)
    image[0x10:0x18] = b"\x10\x80\x15\x80\x10\x80\xff\xff"
    image[0x20:0x2c] = b"\x41\x42\xff\x2f\x2f\xf0\xf1\x43\xfe\x23\xff\x07"
    block = (b"#BLOCK NAME: Menu\n#METHOD: %s\n#POINTER ENDIAN: %s\n#POINTER TABLE START: $10\n"
             b"#POINTER TABLE STOP: $17\n#POINTER SIZE: %d\n#POINTER SPACE: 0\n#BASE POINTER: $-7FF0\n"
             b"#STRINGS PER POINTER: %d\n#TABLE: t.tbl\n#COMMENTS: Yes\n#ATLAS PTRS: Yes\n#END BLOCK\n")
    raw = (b"#BLOCK NAME: Raw\n#TYPE: FIXED_STRING\n#STRING LENGTH: 3\n#METHOD: RAW\n#SCRIPT START: $20\n"
           b"#SCRIPT STOP: $2F\n#TABLE: t.tbl\n#END BLOCK\n")
    write("cartographer_round_trip_fuzz", "relative", cartographer_input(
        0, table, bytes(image), b"#GAME NAME: Seed\n" + block % (b"POINTER_RELATIVE", b"LITTLE", 2, 1)))
    write("cartographer_round_trip_fuzz", "pc_big_two_blocks", cartographer_input(
        1, table, bytes(image), block % (b"POINTER_RELATIVE_PC", b"BIG", 3, 2) + raw))
    # The switch at $2A leads to a table of the second file, named by #SUB TABLE.
    switching = b"@main\n" + table + b"!F0=,<@kana>:2\n%%\n@kana\n41=\xe3\x82\xa2\n42=\xe3\x82\xa4\n"
    switched = bytearray(image)
    switched[0x20:0x2c] = b"\x41\xf0\x41\x42\x42\xff\xf0\x42\x43\xff\x41\xff"
    write("cartographer_round_trip_fuzz", "sub_table", cartographer_input(
        0, switching, bytes(switched), b"#SUB TABLE: 1\n" + block % (b"POINTER_RELATIVE", b"LITTLE", 2, 1) + raw))
    write("cartographer_round_trip_fuzz", "simple_table", cartographer_input(
        0, b"41=A\n42=B\n/=FF\n", bytes(image), block % (b"POINTER", b"LITTLE", 4, 1) + raw))


if __name__ == "__main__":
    table_corpus()
    script_insert_corpus()
    offset_box_corpus()
    round_trip_corpus()
    editor_corpus()
    table_save_corpus()
    patch_corpus()
    cartographer_corpus()
