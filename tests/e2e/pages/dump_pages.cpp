// Writes every stored page, as the program reads it back, into a folder for the browser tests,
// with the script hashes that the page's security policy allows.
#include "orlu/app/package.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_pages OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const orlu::app::StoredPages pages;
    for (const std::string_view path : pages.entries()) {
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
    std::ofstream hashes(out / "script-hashes.txt", std::ios::binary);
    for (const std::string_view hash : pages.script_hashes("/index.html"))
        hashes << hash << '\n';
    return hashes ? 0 : 1;
}
