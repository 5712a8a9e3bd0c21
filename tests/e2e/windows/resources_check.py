#!/usr/bin/env python3
"""Checks orlu.exe's resources from the file: the icon group 32512 whose icons are all present,
the manifest exactly as the source has it, and the version block's strings.

Usage: resources_check.py ORLU_EXE MANIFEST"""

import struct
import sys

sys.dont_write_bytecode = True
from pe_resources import RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION, resources  # noqa: E402

VERSION_STRINGS = {
    "CompanyName": "Kestrova",
    "FileDescription": "Kestrova Lockway",
    "FileVersion": "1.0.2",
    "ProductName": "Kestrova Lockway",
    "ProductVersion": "1.0.2",
}


def utf16_strings(block):
    """Every NUL-ended UTF-16 text of the version block, in order."""
    text = block.decode("utf-16-le", "replace")
    return [part for part in text.split("\0") if part]


def main():
    exe, manifest_path = sys.argv[1], sys.argv[2]
    found = resources(exe)
    failures = []

    groups = found.get((RT_GROUP_ICON, 32512), [])
    if len(groups) != 1:
        failures.append(f"icon group 32512: {len(groups)} found")
    else:
        group = groups[0]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        if (reserved, kind) != (0, 1) or count == 0:
            failures.append(f"icon group 32512 is not an icon directory ({reserved}, {kind}, {count})")
        for index in range(count):
            icon_id = struct.unpack_from("<H", group, 6 + index * 14 + 12)[0]
            if (RT_ICON, icon_id) not in found:
                failures.append(f"icon {icon_id} of group 32512 is missing")

    with open(manifest_path, "rb") as source:
        manifest = source.read()
    built = found.get((RT_MANIFEST, 1), [])
    if len(manifest) != 334:
        failures.append(f"the source manifest is {len(manifest)} bytes, not 334")
    if built != [manifest]:
        sizes = [len(item) for item in built]
        failures.append(f"manifest 1 is not the source's 334 bytes (found sizes {sizes})")

    versions = found.get((RT_VERSION, 1), [])
    if len(versions) != 1:
        failures.append(f"version block 1: {len(versions)} found")
    else:
        strings = utf16_strings(versions[0])
        for key, value in VERSION_STRINGS.items():
            # Each key comes after its entry's three header words, which read as characters.
            at = [i for i, text in enumerate(strings[:-1]) if text.endswith(key)]
            if not at or strings[at[0] + 1] != value:
                failures.append(f"version string {key} is not {value!r}")
        # The fixed part: signature, then file version 1.0.2.0 as two 32-bit halves.
        signature = versions[0].find(struct.pack("<I", 0xFEEF04BD))
        if signature < 0:
            failures.append("the version block has no fixed part")
        else:
            ms, ls = struct.unpack_from("<II", versions[0], signature + 8)
            if (ms, ls) != ((1 << 16) | 0, (2 << 16) | 0):
                failures.append(f"the file version is {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")

    for failure in failures:
        print(f"resources: {failure}", file=sys.stderr)
    if not failures:
        print(f"resources: {exe} has icon group 32512, the 334-byte manifest and the version block")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
