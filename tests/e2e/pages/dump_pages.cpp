// Writes every stored page, as the program reads it back, into a folder for the browser tests,
// with the security policy header that the local origin sends for the local page. The header is
// drawn with a known nonce, which the test server replaces by a fresh one for each request.
#include "orlu/app/package.hpp"

#include <cstdio>
#include <filesystem>
#include <framework/local_origin.hpp>
#include <fstream>

namespace {
constexpr std::uint64_t KNOWN_NONCE = 1234567890123456789ull;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_pages OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const orlu::app::StoredPages pages;
    for (const std::string_view path : pages.paths()) {
        const auto bytes = pages.get(path);
        if (!bytes) {
            std::fprintf(stderr, "dump_pages: %.*s does not decompress\n",
                         static_cast<int>(path.size()), path.data());
            return 1;
        }
        const std::filesystem::path file = out / std::filesystem::path(path.substr(1));
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
    }
    const auto response = framework::serve_stored_file(pages, orlu::app::SecurityPolicy::text,
                                                       "http://orlu.localhost/index.html",
                                                       [] { return KNOWN_NONCE; });
    const auto policy = response.header("Content-Security-Policy");
    if (!policy) {
        std::fprintf(stderr, "dump_pages: the local page has no security policy header\n");
        return 1;
    }
    std::ofstream header(out / "index-policy.txt", std::ios::binary);
    header << *policy << '\n' << KNOWN_NONCE << '\n';
    return header ? 0 : 1;
}
