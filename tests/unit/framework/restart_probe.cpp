// Started by the restart test: the first run starts itself again through the framework; the run
// it started writes down the arguments it was started with.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <framework/process.hpp>
#include <fstream>
#include <string>

namespace {

void mark_second_run() {
#ifdef _WIN32
    _putenv_s("FRAMEWORK_PROBE_AGAIN", "1");
#else
    ::setenv("FRAMEWORK_PROBE_AGAIN", "1", 1);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (std::getenv("FRAMEWORK_PROBE_AGAIN") != nullptr) {
        const std::string marker = argv[1];
        {
            std::ofstream out(marker + ".part");
            for (int i = 1; i < argc; ++i)
                out << argv[i] << '\n';
        }
        std::filesystem::rename(marker + ".part", marker);
        return 0;
    }
    mark_second_run();
    auto started = framework::process::start_again();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().text.c_str());
        return 1;
    }
    return 0;
}
