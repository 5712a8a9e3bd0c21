// write_integrity_event against its floor.
//
//   BM_WriteIntegrityEvent  the production path: the warn line formatted and written by the
//                           process's log sink to standard error and the log file, the event's
//                           line built and appended to the events file.
//   BM_RawThreeWritesFloor  its floor: a program making the same three write(2) calls of the same
//                           bytes (standard error, the log file, the events file) and nothing else.
//
// Run it with standard error sent where the shell's would go (for example 2>/dev/null); both
// benchmarks write to the same descriptor.

#include "orlu/app/events.hpp"
#include "orlu/app/log_file.hpp"
#include "orlu/base/log.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class NullWriter final : public orlu::log::Writer {
public:
    void write(std::string_view bytes) noexcept override { benchmark::DoNotOptimize(bytes.data()); }
};

// A fresh folder per run, removed afterwards: the files grow by every iteration.
class BenchFolder {
public:
    BenchFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("orlu-events-bench-" + std::to_string(::getpid()) + "-" +
                  std::to_string(s_count++))) {
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

const orlu::IntegrityEvent& sample_event() {
    static const orlu::IntegrityEvent event = orlu::event::NavigationBlocked{
        "https://www.example.com/search?q=answers+to+question+12&source=exam"};
    return event;
}

void install_logger(std::string_view filter) {
    static NullWriter writer;
    orlu::log::install(orlu::log::Filter::parse(filter), orlu::log::Style::Plain, writer);
}

void write_integrity_event_to_file(benchmark::State& state, std::string_view filter) {
    install_logger(filter);
    BenchFolder folder;
    const auto writer = orlu::app::open_events_writer(folder.path());
    for (auto _ : state)
        orlu::app::write_integrity_event(writer, sample_event());
    orlu::log::uninstall();
}

// The default filter admits warn lines for every target; the lines go to a writer that drops them.
void BM_WriteIntegrityEventToANullLogger(benchmark::State& state) {
    write_integrity_event_to_file(state, orlu::log::DEFAULT_FILTER);
}
BENCHMARK(BM_WriteIntegrityEventToANullLogger)->Repetitions(9)->ReportAggregatesOnly(true);

// As in production: a log sink writing to the process's standard error and the log file, and the
// events file. Each run has fresh files, as the floor has.
void BM_WriteIntegrityEvent(benchmark::State& state) {
    BenchFolder folder;
    orlu::app::LogSink sink;
    orlu::log::install(orlu::log::Filter::parse(orlu::log::DEFAULT_FILTER), orlu::log::Style::Plain,
                       sink);
    orlu::app::open_log_file(sink, folder.path());
    const auto writer = orlu::app::open_events_writer(folder.path());
    for (auto _ : state)
        orlu::app::write_integrity_event(writer, sample_event());
    orlu::log::uninstall();
    state.SetLabel("floor: BM_RawThreeWritesFloor");
}
BENCHMARK(BM_WriteIntegrityEvent)->Repetitions(9)->ReportAggregatesOnly(true);

int open_for_append(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// The same bytes as BM_WriteIntegrityEvent writes, prepared once, then three bare writes.
void BM_RawThreeWritesFloor(benchmark::State& state) {
    BenchFolder folder;
    const int log = open_for_append(folder.path() / "orlu.log");
    const int events = open_for_append(folder.path() / "integrity-events.jsonl");
    if (log < 0 || events < 0) {
        state.SkipWithError("cannot open the files");
        return;
    }
    const std::string log_line = orlu::log::format_line(
        std::chrono::system_clock::now(), orlu::log::Level::Warn, "orlu_app::events",
        "integrity event: " + orlu::app::fmt_integrity_event(sample_event()),
        orlu::log::Style::Plain);
    const std::string event_line = orlu::app::event_line(1'740'787'201'234, sample_event()) + "\n";
    const auto write_all = [&state](int fd, const std::string& bytes) {
        if (::write(fd, bytes.data(), bytes.size()) < 0)
            state.SkipWithError("write failed");
    };
    for (auto _ : state) {
        write_all(STDERR_FILENO, log_line);
        write_all(log, log_line);
        write_all(events, event_line);
    }
    ::close(log);
    ::close(events);
    state.SetLabel("floor of BM_WriteIntegrityEvent");
}
BENCHMARK(BM_RawThreeWritesFloor)->Repetitions(9)->ReportAggregatesOnly(true);

// With warn lines filtered out: the file's share of the cost alone.
void BM_WriteIntegrityEventWithoutLogLine(benchmark::State& state) {
    write_integrity_event_to_file(state, "error");
}
BENCHMARK(BM_WriteIntegrityEventWithoutLogLine)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_RawAppendOfTheSameLine(benchmark::State& state) {
    BenchFolder folder;
    const auto path = folder.path() / "integrity-events.jsonl";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const std::string line = orlu::app::event_line(1'740'787'201'234, sample_event()) + "\n";
    for (auto _ : state) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            state.SkipWithError("short write");
    }
    ::close(fd);
}
BENCHMARK(BM_RawAppendOfTheSameLine)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_EventLineAndDebugForm(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlu::app::event_line(1'740'787'201'234, sample_event()));
        benchmark::DoNotOptimize(orlu::app::fmt_integrity_event(sample_event()));
    }
}
BENCHMARK(BM_EventLineAndDebugForm)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
