// write_integrity_event (warn line formatted and handed to a writer that drops it, JSON built,
// one append under the writer's mutex) against a bare write(2) of the same line to a file opened
// the same way.

#include "orlu/app/events.hpp"
#include "orlu/core/log.hpp"

#include <benchmark/benchmark.h>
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
                 ("orlu-events-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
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

// As in production: the default filter admits warn lines for every target.
void BM_WriteIntegrityEvent(benchmark::State& state) {
    write_integrity_event_to_file(state, orlu::log::DEFAULT_FILTER);
}
BENCHMARK(BM_WriteIntegrityEvent)->Repetitions(9)->ReportAggregatesOnly(true);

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
