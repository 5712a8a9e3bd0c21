#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs the probe with the arguments and answers its exit code.
std::optional<int> run_probe(const std::vector<std::string>& args) {
#ifdef _WIN32
    SetEnvironmentVariableA("FRAMEWORK_PROBE_AGAIN", nullptr);
    std::string command_line = "\"" RESTART_PROBE "\"";
    for (const auto& arg : args)
        command_line += " \"" + arg + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(RESTART_PROBE, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        return std::nullopt;
    WaitForSingleObject(info.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
#else
    ::unsetenv("FRAMEWORK_PROBE_AGAIN");
    std::vector<std::string> all = {RESTART_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, RESTART_PROBE, nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
#endif
}

TEST(RealRestart, StartsTheSameExecutableWithTheSameArguments) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("framework-restart-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const auto marker = (folder / "second-run").string();
    const std::vector<std::string> args = {marker, "two words", "--flag"};

    EXPECT_EQ(run_probe(args), 0);

    // The second run is not our child; wait a bounded while for its note.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(read_lines(marker), args);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
