"""The stored-pages generator on pages of the test's own: nonce markers, script hashes, the
perfect hash and the download address."""

import base64
import hashlib
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ.get("ORLU_STORED_PAGES_TOOL",
                      os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools",
                                   "stored_pages.py"))

tool_module = importlib.util.spec_from_file_location("stored_pages", TOOL)
stored_pages = importlib.util.module_from_spec(tool_module)
tool_module.loader.exec_module(stored_pages)


def csp_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text).digest()).decode() + "'"


class Generator(unittest.TestCase):
    def run_tool(self, files):
        with tempfile.TemporaryDirectory() as folder:
            arguments = []
            for path, data in files.items():
                source = os.path.join(folder, path.strip("/").replace("/", "_"))
                with open(source, "wb") as f:
                    f.write(data)
                arguments.append(f"{path}={source}")
            output = os.path.join(folder, "out.cpp")
            subprocess.run([sys.executable, TOOL, "--output", output, "--download-address",
                            "dl.example/certifications/lockway", "--style-nonce-marker", "MARK"]
                           + arguments, check=True)
            with open(output, encoding="ascii") as f:
                return f.read()

    def test_every_style_element_gets_the_marker_and_inline_scripts_are_hashed(self):
        page = (b"<html><head><style>a{}</style><STYLE media=\"x\">b{}</STYLE></head>"
                b"<body>@ORLU_DOWNLOAD_ADDRESS@<script>run()\r\n</script>"
                b"<script src=\"x.js\"></script></body></html>")
        marked = stored_pages.prepare_html(page, b"MARK", "dl.example/certifications/lockway")
        self.assertIn(b'<style nonce="MARK">a{}', marked)
        self.assertIn(b'<style media="x" nonce="MARK">b{}', marked)
        self.assertIn(b"<body>dl.example/certifications/lockway<script>", marked)
        generated = self.run_tool({"/page.html": page, "/b.js": b"b()\r\n", "/a.js": b"a()\r\n"})
        self.assertIn(csp_hash(b"run()\n"), generated)
        # Global hashes keep the order the scripts were given in, over the LF form.
        self.assertIn("script_hashes[] = {\"%s\", \"%s\"}" % (csp_hash(b"b()\n"),
                                                             csp_hash(b"a()\n")), generated)
        self.assertNotIn(csp_hash(b"b()\r\n"), generated)

    def test_a_page_without_inline_scripts_has_an_empty_list(self):
        generated = self.run_tool({"/index.html": b"<style>x{}</style>", "/a.js": b""})
        self.assertIn('{"/index.html", {}},', generated)

    def test_the_seed_puts_every_path_in_a_slot_of_its_own(self):
        keys = [p.encode() for p in ("/index.html", "/briefing.js", "/not-loading.js",
                                     "/fonts/InterVariable.woff2",
                                     "/fonts/PlusJakartaSansVariable.woff2")]
        seed, order = stored_pages.perfect_hash(keys)
        self.assertEqual(sorted(order), sorted(keys))
        for index, key in enumerate(order):
            self.assertEqual(stored_pages.fnv1a(seed, key) % len(keys), index)

    def test_a_style_element_that_has_a_nonce_already_is_refused(self):
        with self.assertRaises(SystemExit):
            stored_pages.prepare_html(b'<style nonce="x"></style>', b"MARK", "h/p")

    def test_the_streams_decompress_to_the_prepared_bytes(self):
        data = b"x" * 10000 + bytes(range(256))
        stream = stored_pages._encoder()(data)
        brotli = brotli_decoder()
        if brotli is None:
            self.skipTest("no Brotli decoder for the check")
        self.assertEqual(brotli(stream), data)


def brotli_decoder():
    import ctypes
    import ctypes.util
    name = ctypes.util.find_library("brotlidec") or "libbrotlidec.so.1"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.BrotliDecoderDecompress.restype = ctypes.c_int
    lib.BrotliDecoderDecompress.argtypes = [ctypes.c_size_t, ctypes.c_char_p,
                                            ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p]

    def decompress(stream):
        size = ctypes.c_size_t(1 << 20)
        out = ctypes.create_string_buffer(size.value)
        if lib.BrotliDecoderDecompress(len(stream), stream, ctypes.byref(size), out) != 1:
            return None
        return out.raw[:size.value]

    return decompress


if __name__ == "__main__":
    unittest.main()
