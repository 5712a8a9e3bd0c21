#!/usr/bin/env python3
"""Builds the stored local pages into C++ static data.

Each input file becomes one Brotli stream, found at run time through a minimal perfect hash whose
seed is searched here. HTML pages get the style nonce marker in every style element and the
download address in place of its placeholder before they are compressed, so the script hashes and
the served bytes are computed over the final text.

Usage: stored_pages.py --output FILE.cpp --download-address TEXT --style-nonce-marker TEXT
                       PATH=SOURCE...
PATH is the served path ("/index.html"); scripts are hashed in the order they are given.
"""

import argparse
import base64
import ctypes
import ctypes.util
import hashlib
import html
import os
import re
import sys

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK64 = (1 << 64) - 1
MAX_SEED = 1_000_000

DOWNLOAD_PLACEHOLDER = b"@ORLU_DOWNLOAD_ADDRESS@"
STYLE_OPEN = re.compile(rb"<style(?=[\s>])([^>]*)>", re.IGNORECASE)
INLINE_SCRIPT = re.compile(rb"<script(?![^>]*\bsrc\s*=)[^>]*>(.*?)</script\s*>",
                           re.IGNORECASE | re.DOTALL)


def fnv1a(seed, data):
    h = FNV_OFFSET ^ seed
    for byte in data:
        h ^= byte
        h = (h * FNV_PRIME) & MASK64
    return h


def perfect_hash(keys):
    """The first seed for which every key lands in a slot of its own among len(keys) slots."""
    count = len(keys)
    for seed in range(MAX_SEED):
        slots = {fnv1a(seed, key) % count for key in keys}
        if len(slots) == count:
            order = [None] * count
            for key in keys:
                order[fnv1a(seed, key) % count] = key
            return seed, order
    raise SystemExit("stored_pages: no perfect hash seed below %d" % MAX_SEED)


def script_hash(text):
    """The CSP source of a script: SHA-256 over its text with every CR LF turned into LF."""
    digest = hashlib.sha256(text.replace(b"\r\n", b"\n")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def _encoder():
    try:
        import brotli  # Debian's python3-brotli

        return lambda data: brotli.compress(data, quality=11)
    except ImportError:
        pass
    name = ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1"
    lib = ctypes.CDLL(name)
    lib.BrotliEncoderMaxCompressedSize.restype = ctypes.c_size_t
    lib.BrotliEncoderMaxCompressedSize.argtypes = [ctypes.c_size_t]
    lib.BrotliEncoderCompress.restype = ctypes.c_int
    lib.BrotliEncoderCompress.argtypes = [
        ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_size_t, ctypes.c_char_p,
        ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p]

    def compress(data):
        size = ctypes.c_size_t(lib.BrotliEncoderMaxCompressedSize(len(data)) or len(data) + 1024)
        out = ctypes.create_string_buffer(size.value)
        # quality 11, window 22, generic mode
        if not lib.BrotliEncoderCompress(11, 22, 0, len(data), data, ctypes.byref(size), out):
            raise SystemExit("stored_pages: Brotli compression failed")
        return out.raw[:size.value]

    return compress


def prepare_html(data, marker, download_address):
    if DOWNLOAD_PLACEHOLDER in data:
        data = data.replace(DOWNLOAD_PLACEHOLDER,
                            html.escape(download_address, quote=True).encode("utf-8"))

    def add_nonce(match):
        attributes = match.group(1)
        if re.search(rb"\bnonce\s*=", attributes, re.IGNORECASE):
            raise SystemExit("stored_pages: a style element already has a nonce")
        return b"<style" + attributes + b' nonce="' + marker + b'">'

    return STYLE_OPEN.sub(add_nonce, data)


def c_string(text):
    out = ['"']
    for ch in text.encode("utf-8"):
        if ch in (0x22, 0x5C):
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F and ch != 0x3F:  # '?' would risk a trigraph warning
            out.append(chr(ch))
        else:
            out.append("\\%03o" % ch)
    out.append('"')
    return "".join(out)


def c_bytes(data):
    lines = []
    for start in range(0, len(data), 24):
        lines.append("    " + ",".join(str(b) for b in data[start:start + 24]) + ",")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("--download-address", required=True)
    parser.add_argument("--style-nonce-marker", required=True)
    parser.add_argument("files", nargs="+", metavar="PATH=SOURCE")
    args = parser.parse_args()

    marker = args.style_nonce_marker.encode("utf-8")
    compress = _encoder()
    pages = {}
    script_hashes = []
    page_hashes = []
    for item in args.files:
        path, sep, source = item.partition("=")
        if not sep or not path.startswith("/") or path in pages:
            raise SystemExit("stored_pages: bad or repeated entry %r" % item)
        with open(source, "rb") as f:
            data = f.read()
        if path.endswith(".html"):
            data = prepare_html(data, marker, args.download_address)
            page_hashes.append((path, [script_hash(m) for m in INLINE_SCRIPT.findall(data)]))
        elif path.endswith(".js"):
            script_hashes.append(script_hash(data))
        pages[path] = compress(data)

    keys = [p.encode("utf-8") for p in pages]
    seed, order = perfect_hash(keys)

    out = []
    out.append("// Generated by tools/stored_pages.py; do not edit.")
    out.append('#include "package_data.hpp"')
    out.append("")
    out.append("namespace orlu::app::package_data {")
    out.append("namespace {")
    for index, key in enumerate(order):
        out.append("const unsigned char stream_%d[] = {" % index)
        out.append(c_bytes(pages[key.decode("utf-8")]))
        out.append("};")
    for index, (path, hashes) in enumerate(page_hashes):
        if hashes:
            out.append("const ScriptHash page_hashes_%d[] = {%s};"
                       % (index, ", ".join(c_string(h) for h in hashes)))
    out.append("const ScriptHash script_hashes[] = {%s};"
               % ", ".join(c_string(h) for h in script_hashes))
    out.append("const StoredPage slots[] = {")
    for index, key in enumerate(order):
        out.append("    {%s, {stream_%d, sizeof stream_%d}}," % (c_string(key.decode("utf-8")),
                                                              index, index))
    out.append("};")
    out.append("const PageScriptHashes page_hashes[] = {")
    for index, (path, hashes) in enumerate(page_hashes):
        span = "{page_hashes_%d}" % index if hashes else "{}"
        out.append("    {%s, %s}," % (c_string(path), span))
    out.append("};")
    out.append("} // namespace")
    out.append("")
    out.append("const StoredPageTables TABLES{%dull, slots, script_hashes, page_hashes};" % seed)
    out.append("")
    out.append("} // namespace orlu::app::package_data")
    text = "\n".join(out) + "\n"

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
