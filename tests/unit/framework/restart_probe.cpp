// Started by the restart test: the first run starts itself again through the framework; the run
// it started writes down what it was started as.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <framework/process.hpp>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (std::getenv("FRAMEWORK_PROBE_AGAIN") != nullptr) {
        const std::string marker = argv[1];
        {
            std::ofstream out(marker + ".part");
            out << std::filesystem::canonical("/proc/self/exe").string() << '\n';
            for (int i = 1; i < argc; ++i)
                out << argv[i] << '\n';
        }
        std::filesystem::rename(marker + ".part", marker);
        return 0;
    }
    ::setenv("FRAMEWORK_PROBE_AGAIN", "1", 1);
    auto started = framework::process::start_again();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().text.c_str());
        return 1;
    }
    return 0;
}
