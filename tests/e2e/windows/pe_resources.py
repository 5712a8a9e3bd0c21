"""The resources of a PE file, read from its resource section: {(type, id): [bytes, ...]}.

Only what the suite needs: integer types and ids, every language of each."""

import struct


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for index in range(count):
        entry = table + index * 40
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from(
            "<IIII", data, entry + 8)
        yield name, virtual_address, max(virtual_size, raw_size), raw_pointer


def _entries(data, base, offset):
    named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
    for index in range(named + numbered):
        name, target = struct.unpack_from("<II", data, base + offset + 16 + index * 8)
        key = name if not name & 0x80000000 else None  # named entries are not needed here
        yield key, target


def resources(path):
    with open(path, "rb") as file:
        data = file.read()
    found = {}
    for name, virtual_address, _, raw_pointer in _sections(data):
        if name != ".rsrc":
            continue
        base = raw_pointer
        for type_id, type_target in _entries(data, base, 0):
            for res_id, id_target in _entries(data, base, type_target & 0x7FFFFFFF):
                for _, language_target in _entries(data, base, id_target & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", data, base + language_target)
                    start = raw_pointer + rva - virtual_address
                    found.setdefault((type_id, res_id), []).append(data[start:start + size])
    return found


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
