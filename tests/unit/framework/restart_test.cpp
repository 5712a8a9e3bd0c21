#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RealRestart, StartsTheSameExecutableWithTheSameArguments) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("framework-restart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto marker = (folder / "second-run").string();
    std::vector<std::string> args = {RESTART_PROBE, marker, "two words", "--flag", ""};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::unsetenv("FRAMEWORK_PROBE_AGAIN");

    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, RESTART_PROBE, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The second run is not our child; wait a bounded while for its note.
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(read_lines(marker),
              (std::vector<std::string>{std::filesystem::canonical(RESTART_PROBE).string(), marker,
                                        "two words", "--flag", ""}));
    std::filesystem::remove_all(folder);
}

} // namespace
