#include "fakes/log_capture.hpp"
#include "orlu/base/log.hpp"

#include <gtest/gtest.h>

using namespace orlu::log;
using namespace std::chrono;

namespace {

system_clock::time_point march_first_one_second() {
    // 2025-03-01T00:00:01Z
    return system_clock::time_point(seconds(1740787201));
}

constexpr LevelFilter of(Level level) {
    return static_cast<LevelFilter>(level);
}

} // namespace

TEST(LogLine, MatchesTheDocumentedExampleToTheByte) {
    EXPECT_EQ(format_line(march_first_one_second(), Level::Warn, "orlu_app",
                          "the lockdown is off (--no-lockdown)", Style::Plain),
              "[2025-03-01T00:00:01Z WARN  orlu_app] the lockdown is off (--no-lockdown)\n");
}

TEST(LogLine, PadsEveryLevelToFiveCharacters) {
    const auto t = march_first_one_second() + milliseconds(999); // the fraction is cut, not rounded
    EXPECT_EQ(format_line(t, Level::Error, "t", "m", Style::Plain),
              "[2025-03-01T00:00:01Z ERROR t] m\n");
    EXPECT_EQ(format_line(t, Level::Info, "t", "m", Style::Plain),
              "[2025-03-01T00:00:01Z INFO  t] m\n");
    EXPECT_EQ(format_line(t, Level::Debug, "t", "m", Style::Plain),
              "[2025-03-01T00:00:01Z DEBUG t] m\n");
    EXPECT_EQ(format_line(t, Level::Trace, "t", "m", Style::Plain),
              "[2025-03-01T00:00:01Z TRACE t] m\n");
}

TEST(LogLine, WritesTheTimeWithEveryDigitAndTruncatesToTheSecond) {
    const struct {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {system_clock::time_point(seconds(0)), "1970-01-01T00:00:00Z"},
        {system_clock::time_point(milliseconds(-500)), "1969-12-31T23:59:59Z"},
        {system_clock::time_point(seconds(951815107) + milliseconds(999)), "2000-02-29T09:05:07Z"},
        {system_clock::time_point(seconds(4102444799)), "2099-12-31T23:59:59Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_line(c.time, Level::Info, "t", "m", Style::Plain),
                  std::string("[") + c.text + " INFO  t] m\n");
}

TEST(LogLine, LoggedLinesCarryTheSecondTheyWereWrittenIn) {
    struct LastLine final : Writer {
        void write(std::string_view bytes) noexcept override { text = bytes; }
        std::string text;
    } last;
    install(Filter::parse("info"), Style::Plain, last);
    for (int i = 0; i < 3; ++i) {
        const auto before = format_line(system_clock::now(), Level::Info, "t", "m", Style::Plain);
        ORLU_INFO("t", "m");
        const auto after = format_line(system_clock::now(), Level::Info, "t", "m", Style::Plain);
        EXPECT_TRUE(last.text == before || last.text == after) << last.text;
    }
    uninstall();
}

TEST(LogLine, LeavesOutAnEmptyTargetAndItsSpace) {
    EXPECT_EQ(format_line(march_first_one_second(), Level::Info, "", "hello", Style::Plain),
              "[2025-03-01T00:00:01Z INFO ] hello\n");
}

TEST(LogLine, IndentsContinuationLinesByFour) {
    EXPECT_EQ(format_line(march_first_one_second(), Level::Error, "x", "one\ntwo\n", Style::Plain),
              "[2025-03-01T00:00:01Z ERROR x] one\n    two\n    \n");
}

TEST(LogLine, AnsiStyleColoursTheLevel) {
    const auto line = format_line(march_first_one_second(), Level::Error, "x", "m", Style::Ansi);
    EXPECT_NE(line.find("\x1b[31mERROR\x1b[0m"), std::string::npos);
    EXPECT_EQ(line.back(), '\n');
}

TEST(LogStyle, OnlyAlwaysAddsColour) {
    EXPECT_EQ(parse_style("always"), Style::Ansi);
    for (const char* value : {"never", "auto", "ALWAYS", "", "yes"})
        EXPECT_EQ(parse_style(std::string_view(value)), Style::Plain) << value;
    EXPECT_EQ(parse_style(std::nullopt), Style::Plain);
}

TEST(LogFilter, DefaultAdmitsOurModulesAtInfoAndOthersAtWarn) {
    const auto filter = Filter::parse(DEFAULT_FILTER);
    EXPECT_EQ(filter.level_for("orlu_app"), of(Level::Info));
    EXPECT_EQ(filter.level_for("orlu_app::log_file"), of(Level::Info));
    EXPECT_EQ(filter.level_for("orlu_lockdown_windows::win32::keyboard"), of(Level::Info));
    EXPECT_EQ(filter.level_for("framework::ipc"), of(Level::Warn));
    EXPECT_EQ(filter.level_for(""), of(Level::Warn));
    EXPECT_EQ(filter.max_level(), of(Level::Info));
}

TEST(LogFilter, LongestMatchingNameWins) {
    const auto filter = Filter::parse("orlu_app=debug,orlu_app::launcher=error,info");
    EXPECT_EQ(filter.level_for("orlu_app::launcher"), of(Level::Error));
    EXPECT_EQ(filter.level_for("orlu_app::window"), of(Level::Debug));
    EXPECT_EQ(filter.level_for("other"), of(Level::Info));
    EXPECT_EQ(filter.max_level(), of(Level::Debug));
}

TEST(LogFilter, SkipsNonsenseAndNeverCrashes) {
    struct Case {
        const char* text;
        const char* target;
        LevelFilter expected;
    };
    const Case cases[] = {
        {"orlu_app=loud", "orlu_app", of(Level::Error)}, // bad level: skipped; nothing left
        {"=info", "x", of(Level::Error)},                // no name: skipped
        {",,, ,", "x", of(Level::Error)},                // empty directives
        {"", "x", of(Level::Error)},
        {"OFF", "x", LEVEL_OFF},
        {"Debug", "x", of(Level::Debug)},                     // level names ignore case
        {"orlu_core", "orlu_core::config", of(Level::Trace)}, // a bare name admits everything
        {"orlu_core,info", "orlu_core", of(Level::Trace)},
        {"a=b=c,warn", "a", of(Level::Warn)},
        {"x=info\n,y=debug", "y", of(Level::Debug)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filter::parse(c.text).level_for(c.target), c.expected) << c.text;
}

TEST(LogFacade, SkipsDisabledLinesBeforeFormattingThem) {
    orlu::testing::LogCapture capture("orlu_app=info");
    int evaluated = 0;
    auto count = [&] { return ++evaluated; };
    ORLU_DEBUG("orlu_app", "{}", count());
    ORLU_INFO("orlu_app", "{}", count());
    ORLU_INFO("framework", "{}", count());
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"1"});
}

TEST(LogFacade, LogsNothingWithoutALogger) {
    uninstall();
    EXPECT_EQ(max_level(), LEVEL_OFF);
    EXPECT_FALSE(enabled(Level::Error, "orlu_app"));
}
