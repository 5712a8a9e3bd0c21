/*
 * Checks how integrity events are turned into text, stamped, logged and appended to
 * integrity-events.jsonl. The formatting functions are tested first on their own; the later tests
 * send events through write_integrity_event and compare the file's JSON lines and the captured log
 * lines with them or with literal text. Time comes from a ManualClock and files live in a
 * temporary folder, so results are exact. Failures come from a scripted file, an impossible
 * folder, a full device and a killed writer.
 */
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "orlu/app/events.hpp"
#include "unit/log_file/temp_folder.hpp"

#ifndef _WIN32
#include "unit/log_file/child_process.hpp"
#endif

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace orlu;
using namespace orlu::app;
using orlu::testing::LogCapture;
using orlu::testing::ManualClock;
using orlu::testing::read_file;
using orlu::testing::TempFolder;
using orlu::testing::utf8_path;
using orlu::testing::write_file;

namespace {

// Splits at line feeds without adding an empty entry after the last one: "a\nb\n" gives {"a", "b"}
// and an empty text gives nothing. "a" and "a\n" give the same result, so a test that cares about
// the final line feed has to look at the text itself.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start)); // an unfinished line shows up as such
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Stands in for the file: fails the writes it is told to fail and keeps the others.
class ScriptedEventsFile final : public EventsFile {
public:
    // The set holds call numbers counted from zero: {0} fails the first append and lets the later
    // ones through.
    explicit ScriptedEventsFile(std::set<int> failing) : m_failing(std::move(failing)) {}

    Result<void> append(std::string_view bytes) override {
        std::lock_guard guard(m_lock);
        // The counter moves on for failed calls as well, so the numbers refer to attempts, not to
        // successful writes. A failed call stores nothing.
        if (m_failing.contains(m_calls++))
            return Error{"No space left on device (os error 28)"};
        m_written.append(bytes);
        return {};
    }
    // Returns a copy made under the lock, so the caller can compare it while a writer is still in
    // use.
    std::string written() const {
        std::lock_guard guard(m_lock);
        return m_written;
    }

private:
    // Guards both the call counter and the text; mutable so that the const reader can take it too.
    mutable std::mutex m_lock;
    std::set<int> m_failing;
    int m_calls = 0;
    std::string m_written;
};

// The expected texts for one event: json is its line at time 0 without the line feed, debug is the
// form used in the log.
struct KindCase {
    IntegrityEvent event;
    std::string json;
    std::string debug;
};

} // namespace

class EveryKind : public ::testing::TestWithParam<KindCase> {};

// Whole texts are compared, so key order counts. "kind" has no fixed place: it follows
// "application" and "closed" but precedes "name" and "url".
TEST_P(EveryKind, IsWrittenWithSortedKeysAndLoggedInItsDebugForm) {
    EXPECT_EQ(event_line(0, GetParam().event), GetParam().json);
    EXPECT_EQ(fmt_integrity_event(GetParam().event), GetParam().debug);
}

// The last case repeats a kind with the largest 64-bit unsigned value, 18446744073709551615. Going
// through a signed number or a double on the way would change its digits.
INSTANTIATE_TEST_SUITE_P(
    IntegrityEvents, EveryKind,
    ::testing::Values(
        KindCase{event::FocusLost{"Notepad"},
                 R"({"at":0,"event":{"application":"Notepad","kind":"focus_lost"}})",
                 R"(FocusLost { application: "Notepad" })"},
        KindCase{event::ProcessClosed{"obs64.exe", true},
                 R"({"at":0,"event":{"closed":true,"kind":"process_closed","name":"obs64.exe"}})",
                 R"(ProcessClosed { name: "obs64.exe", closed: true })"},
        KindCase{event::DisplayCountChanged{2},
                 R"({"at":0,"event":{"count":2,"kind":"display_count_changed"}})",
                 "DisplayCountChanged { count: 2 }"},
        KindCase{
            event::MeasureLost{Measure::ProcessMonitor, "gone"},
            R"({"at":0,"event":{"kind":"measure_lost","measure":"process_monitor","reason":"gone"}})",
            R"(MeasureLost { measure: ProcessMonitor, reason: "gone" })"},
        KindCase{event::NavigationBlocked{"https://a.example/"},
                 R"({"at":0,"event":{"kind":"navigation_blocked","url":"https://a.example/"}})",
                 R"(NavigationBlocked { url: "https://a.example/" })"},
        KindCase{event::NewWindowBlocked{"https://b.example/"},
                 R"({"at":0,"event":{"kind":"new_window_blocked","url":"https://b.example/"}})",
                 R"(NewWindowBlocked { url: "https://b.example/" })"},
        KindCase{event::DownloadBlocked{"https://c.example/f.zip"},
                 R"({"at":0,"event":{"kind":"download_blocked","url":"https://c.example/f.zip"}})",
                 R"(DownloadBlocked { url: "https://c.example/f.zip" })"},
        KindCase{event::PageActionBlocked{PageAction::FilePicker},
                 R"({"at":0,"event":{"action":"file_picker","kind":"page_action_blocked"}})",
                 "PageActionBlocked { action: FilePicker }"},
        KindCase{event::ExamInterrupted{InterruptionReason::SecureScreen},
                 R"({"at":0,"event":{"kind":"exam_interrupted","reason":"secure_screen"}})",
                 "ExamInterrupted { reason: SecureScreen }"},
        KindCase{event::ExamResumed{InterruptionReason::ScreenLocked},
                 R"({"at":0,"event":{"kind":"exam_resumed","reason":"screen_locked"}})",
                 "ExamResumed { reason: ScreenLocked }"},
        KindCase{event::ShellPaused{7}, R"({"at":0,"event":{"kind":"shell_paused","seconds":7}})",
                 "ShellPaused { seconds: 7 }"},
        KindCase{event::OverlayShown{"Overlay"},
                 R"({"at":0,"event":{"application":"Overlay","kind":"overlay_shown"}})",
                 R"(OverlayShown { application: "Overlay" })"},
        KindCase{event::RemoteSessionChanged{false},
                 R"({"at":0,"event":{"active":false,"kind":"remote_session_changed"}})",
                 "RemoteSessionChanged { active: false }"},
        KindCase{event::DisplayMirroringChanged{true},
                 R"({"at":0,"event":{"kind":"display_mirroring_changed","mirrored":true}})",
                 "DisplayMirroringChanged { mirrored: true }"},
        KindCase{event::ClipboardImageCleared{},
                 R"({"at":0,"event":{"kind":"clipboard_image_cleared"}})", "ClipboardImageCleared"},
        KindCase{event::InjectedInput{}, R"({"at":0,"event":{"kind":"injected_input"}})",
                 "InjectedInput"},
        KindCase{event::WebViewFailed{WebViewFailure::PageUnresponsive},
                 R"({"at":0,"event":{"failure":"page_unresponsive","kind":"web_view_failed"}})",
                 "WebViewFailed { failure: PageUnresponsive }"},
        KindCase{
            event::DisplayCountChanged{18'446'744'073'709'551'615u},
            R"({"at":0,"event":{"count":18446744073709551615,"kind":"display_count_changed"}})",
            "DisplayCountChanged { count: 18446744073709551615 }"}));

// The event holds a real quote, line feed and backslash. The expected texts are raw literals, so
// each \n in them is a backslash and the letter n.
TEST(EventTexts, EscapeAQuoteAndALineFeedInBothForms) {
    const IntegrityEvent event = event::NavigationBlocked{"https://x.example/?q=\"a\"\nb\\c"};
    EXPECT_EQ(
        event_line(5, event),
        R"({"at":5,"event":{"kind":"navigation_blocked","url":"https://x.example/?q=\"a\"\nb\\c"}})");
    EXPECT_EQ(fmt_integrity_event(event),
              R"(NavigationBlocked { url: "https://x.example/?q=\"a\"\nb\\c" })");
}

TEST(EventTexts, EscapeOtherControlCharactersAsTheirFormsRequire) {
    const IntegrityEvent event = event::FocusLost{std::string("a\x01\t\r\b\f\x1f\x7f", 8) + '\0'};
    EXPECT_EQ(event_line(0, event),
              "{\"at\":0,\"event\":{\"application\":\"a\\u0001\\t\\r\\b\\f\\u001f\x7f\\u0000\","
              "\"kind\":\"focus_lost\"}}");
    EXPECT_EQ(fmt_integrity_event(event),
              R"(FocusLost { application: "a\u{1}\t\r\u{8}\u{c}\u{1f}\u{7f}\0" })");
}

TEST(EventTexts, KeepNonAsciiAsItsUtf8Bytes) {
    const IntegrityEvent event = event::FocusLost{"Zürich – 東京 😀"};
    EXPECT_EQ(event_line(0, event),
              R"({"at":0,"event":{"application":"Zürich – 東京 😀","kind":"focus_lost"}})");
    EXPECT_EQ(fmt_integrity_event(event), R"(FocusLost { application: "Zürich – 東京 😀" })");
}

// Neither 0xFF nor 0xC3 can stand alone here: 0xC3 opens a two-byte sequence, but z does not
// continue it. Each becomes one replacement character, and the z must survive.
TEST(EventTexts, ReplaceInvalidUtf8InsteadOfFailing) {
    const IntegrityEvent event = event::FocusLost{"a\xff\xc3z"};
    EXPECT_EQ(event_line(0, event),
              R"({"at":0,"event":{"application":"a��z","kind":"focus_lost"}})");
    EXPECT_EQ(fmt_integrity_event(event), R"(FocusLost { application: "a��z" })");
}

// File time counts in steps of 100 nanoseconds, so 10,000 of them make a millisecond and the rest
// is cut off: 9,999 steps after the epoch give 0 and 19,999 give 1. Times before the epoch give 0
// instead of wrapping round to a huge unsigned number.
TEST(EventAt, IsWholeMillisecondsSince1970AndZeroUpToIt) {
    constexpr auto epoch = clock::UNIX_EPOCH_AS_FILETIME;
    EXPECT_EQ(event_at(0), 0u);
    EXPECT_EQ(event_at(epoch - 1), 0u);
    EXPECT_EQ(event_at(-5), 0u);
    EXPECT_EQ(event_at(epoch), 0u);
    EXPECT_EQ(event_at(epoch + 9'999), 0u);
    EXPECT_EQ(event_at(epoch + 19'999), 1u);
    // 2025-03-01T00:00:01.234Z
    EXPECT_EQ(event_at(epoch + 1'740'787'201'234LL * 10'000 + 5'678), 1'740'787'201'234u);
}

// Gives each test its own clock and folder. The log folder is only named here, not created, so
// tests that need it beforehand create it themselves.
class EventsFileTest : public ::testing::Test {
protected:
    std::string events_path() const { return utf8_path(folder / "integrity-events.jsonl"); }
    std::string events_text() const { return read_file(folder / "integrity-events.jsonl"); }

    // Tests that set no time expect the stamp 1700000000000, which is where this clock starts.
    ManualClock clock;
    // Has to be declared before folder, whose initial value is built from it.
    TempFolder temp;
    std::filesystem::path folder = temp / "deep" / "er" / "logs";
};

TEST_F(EventsFileTest, CreatesTheFolderWithItsParentsAndSaysWhereEventsGo) {
    // Installed before the writer is opened, since opening is what logs the line checked below.
    LogCapture capture;
    const auto writer = open_events_writer(folder);
    EXPECT_TRUE(writer.has_file());
    // The whole list is compared, so an additional log line would fail the test as well.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"INFO  orlu_app::events] integrity events are written to " +
                                        events_path() + "\n"}));
    // Opening alone creates the file but puts nothing in it.
    EXPECT_EQ(events_text(), "");
}

TEST_F(EventsFileTest, AppendsAfterTheLinesOfAnEarlierRun) {
    std::filesystem::create_directories(folder);
    const std::string earlier = R"({"at":1,"event":{"kind":"injected_input"}})"
                                "\n";
    write_file(folder / "integrity-events.jsonl", earlier);
    clock.set_wall_unix_ms(1'740'787'201'234);
    // The writer is a temporary that is gone at the end of this statement, so the text is read
    // back after it has been destroyed.
    write_integrity_event(open_events_writer(folder), event::ShellPaused{7});
    // The earlier line must still be there byte for byte: opening appends and does not truncate.
    EXPECT_EQ(events_text(),
              earlier + R"({"at":1740787201234,"event":{"kind":"shell_paused","seconds":7}})"
                        "\n");
}

struct EndCase {
    std::string earlier;
    std::string opened; // the file once it is open, before any event
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase. It names a failing case by its earlier text, with control characters made visible.
void PrintTo(const EndCase& end, std::ostream* out) {
    *out << ::testing::PrintToString(end.earlier);
}

class EventsFileByEnding : public EventsFileTest, public ::testing::WithParamInterface<EndCase> {};

// The file is read once between opening and writing. That pins the repair to the opening and shows
// that the first event adds only its own line.
TEST_P(EventsFileByEnding, EndsATornLastLineWhenOpenedAndOnlyThen) {
    std::filesystem::create_directories(folder);
    write_file(folder / "integrity-events.jsonl", GetParam().earlier);
    const auto writer = open_events_writer(folder);
    ASSERT_TRUE(writer.has_file());
    EXPECT_EQ(events_text(), GetParam().opened);
    write_integrity_event(writer, event::ShellPaused{7});
    EXPECT_EQ(events_text(),
              GetParam().opened +
                  R"({"at":1700000000000,"event":{"kind":"shell_paused","seconds":7}})"
                  "\n");
}

// An empty file and one that ends in a line feed stay as they are, while a half-written line gets
// a line feed. A lone carriage return does not count as an end, so "\r" becomes "\r\n".
INSTANTIATE_TEST_SUITE_P(EarlierRuns, EventsFileByEnding,
                         ::testing::Values(EndCase{"", ""},
                                           EndCase{R"({"at":1,"event":{"kind":"injected_input"}})"
                                                   "\n",
                                                   R"({"at":1,"event":{"kind":"injected_input"}})"
                                                   "\n"},
                                           EndCase{R"({"at":1,"event":{"kind":"inj)",
                                                   R"({"at":1,"event":{"kind":"inj)"
                                                   "\n"},
                                           EndCase{"\r", "\r\n"}));

TEST_F(EventsFileTest, LogsTheEventAtWarnBeforeWritingIt) {
    LogCapture capture;
    const auto writer = open_events_writer(folder);
    // Drops the line logged on opening, so that only the lines of the two events are left to
    // compare.
    capture.clear();
    write_integrity_event(writer, event::ProcessClosed{"obs64.exe", true});
    write_integrity_event(writer, event::InjectedInput{});
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "WARN  orlu_app::events] integrity event: ProcessClosed { name: \"obs64.exe\", "
                  "closed: true }\n",
                  "WARN  orlu_app::events] integrity event: InjectedInput\n"}));
    // The second line is checked by position, which shows that events reach the file in the order
    // they were written.
    const auto lines = lines_of(events_text());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], R"({"at":1700000000000,"event":{"kind":"injected_input"}})");
}

TEST_F(EventsFileTest, WritesEachTrickyTextAsItsOwnFormsSayWithNothingLeftFromTheOneBefore) {
    // The order matters: a text of over 20,000 characters comes first and short ones follow, down
    // to an empty URL at the end. If anything of an earlier event were kept, it would show in a
    // later, shorter line.
    const std::vector<IntegrityEvent> events = {
        event::NavigationBlocked{"https://x.example/" + std::string(20'000, 'l') + "?q=\"\\\n"},
        event::FocusLost{std::string("\x01\x7f\xc2\x85\xff", 5) + "Zürich 😀 \"quoted\""},
        event::ProcessClosed{"obs64.exe", true},
        event::MeasureLost{Measure::ProcessMonitor, "tab\there"},
        event::InjectedInput{},
        event::ShellPaused{18'446'744'073'709'551'615u},
        event::NewWindowBlocked{"https://exams.kestrova.example/certifications/8f2c1e/a"},
        event::DownloadBlocked{""},
    };
    // At this level the info line from opening is not captured, so log line i belongs to event i
    // without clearing first.
    LogCapture capture("warn");
    const auto writer = open_events_writer(folder);
    for (const auto& event : events)
        write_integrity_event(writer, event);

    const auto lines = lines_of(events_text());
    const auto logged = capture.lines();
    ASSERT_EQ(lines.size(), events.size());
    ASSERT_EQ(logged.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Expected lines come from the stand-alone functions, which other tests compare with
        // literal text. The writer must give the same bytes as they do.
        EXPECT_EQ(lines[i], event_line(1'700'000'000'000, events[i])) << i;
        EXPECT_EQ(logged[i], "WARN  orlu_app::events] integrity event: " +
                                 fmt_integrity_event(events[i]) + "\n")
            << i;
    }
}

// The record in the file must not depend on the log level: nothing is logged here, yet the event
// is still written.
TEST_F(EventsFileTest, WritesWithoutALogLineWhenWarnIsFilteredOut) {
    LogCapture capture("error");
    write_integrity_event(open_events_writer(folder), event::ShellPaused{7});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(lines_of(events_text()).size(), 1u);
}

// A raw clock reading and the digits expected after "at" in the line.
struct ClockCase {
    clock::FileTime wall;
    std::string at;
};

class EventStamp : public EventsFileTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(EventStamp, ReadsTheWallClockThroughTheSeam) {
    clock.set_wall(GetParam().wall);
    write_integrity_event(open_events_writer(folder), event::ShellPaused{7});
    EXPECT_EQ(events_text(), R"({"at":)" + GetParam().at +
                                 R"(,"event":{"kind":"shell_paused","seconds":7}})"
                                 "\n");
}

// One second before the epoch (10,000,000 steps) and the epoch itself both give 0. 25,000 steps
// after it are 2.5 milliseconds, written as 2.
INSTANTIATE_TEST_SUITE_P(AroundTheEpoch, EventStamp,
                         ::testing::Values(ClockCase{clock::UNIX_EPOCH_AS_FILETIME - 10'000'000,
                                                     "0"},
                                           ClockCase{clock::UNIX_EPOCH_AS_FILETIME, "0"},
                                           ClockCase{clock::UNIX_EPOCH_AS_FILETIME + 25'000, "2"}));

TEST_F(EventsFileTest, AnImpossibleFileGivesWarnLinesAndOneErrorOnly) {
    write_file(temp / "plain-file", "not a folder");
    // A path that goes through a regular file can never become a folder, so opening must fail on
    // every platform. Changing folder also makes events_path() name the file that the error
    // message should mention.
    folder = temp / "plain-file" / "logs";
    LogCapture capture;
    const auto writer = open_events_writer(folder);
    EXPECT_FALSE(writer.has_file());
    write_integrity_event(writer, event::ShellPaused{7});
    write_integrity_event(writer, event::InjectedInput{});

    const auto lines = capture.lines();
    // One error for the opening and one warning for each event: writing without a file must not
    // log a further error every time.
    ASSERT_EQ(lines.size(), 3u);
    const auto prefix = "ERROR orlu_app::events] could not open " + events_path() + ": ";
    // The system's wording differs between platforms, so only the start of the message, the error
    // number's label and the ending are compared.
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(lines[0].find(" (os error "), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(")\n")) << lines[0];
    EXPECT_EQ(lines[1], "WARN  orlu_app::events] integrity event: ShellPaused { seconds: 7 }\n");
    EXPECT_EQ(lines[2], "WARN  orlu_app::events] integrity event: InjectedInput\n");
}

TEST(EventsWriterFailure, LogsTheFailedWriteAndWritesTheNextEvent) {
    ManualClock clock;
    clock.set_wall_unix_ms(42);
    LogCapture capture;
    auto file = std::make_unique<ScriptedEventsFile>(std::set<int>{0});
    // The writer takes ownership in the next statement, so the reference is taken first. It stays
    // valid as long as the writer lives, which is until the end of the test.
    auto& scripted = *file;
    const EventsWriter writer(std::move(file));
    // This is append call 0, which the script fails; the next event is call 1 and goes through.
    write_integrity_event(writer, event::ShellPaused{1});
    write_integrity_event(writer, event::ShellPaused{2});

    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "WARN  orlu_app::events] integrity event: ShellPaused { seconds: 1 }\n",
                  "ERROR orlu_app::events] could not write an integrity event: No space left on "
                  "device (os error 28)\n",
                  "WARN  orlu_app::events] integrity event: ShellPaused { seconds: 2 }\n"}));
    // Only the second event is in the file. The failed one is logged but not tried again, and it
    // leaves no part of a line behind.
    EXPECT_EQ(scripted.written(), R"({"at":42,"event":{"kind":"shell_paused","seconds":2}})"
                                  "\n");
}

TEST(EventsWriterFailure, AWriterWithoutAFileLogsEveryEventAndNothingElse) {
    LogCapture capture;
    // A default-constructed writer has no file. Three events must give exactly three log lines, so
    // the missing file is not reported as an error.
    const EventsWriter writer;
    for (int i = 0; i < 3; ++i)
        write_integrity_event(writer, event::InjectedInput{});
    EXPECT_EQ(capture.lines().size(), 3u);
}

#ifndef _WIN32
TEST_F(EventsFileTest, AFailedWriteOnARealFileCarriesTheSystemsError) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    std::filesystem::create_directories(folder);
    // /dev/full can be opened, but every write to it fails for lack of space. The link lets the
    // writer reach it under its usual file name, so opening succeeds and the write is what fails.
    std::filesystem::create_symlink("/dev/full", folder / "integrity-events.jsonl");
    // Leaves out the info line from opening and the warning for the event, so only the write error
    // remains.
    LogCapture capture("error");
    const auto writer = open_events_writer(folder);
    ASSERT_TRUE(writer.has_file());
    write_integrity_event(writer, event::InjectedInput{});
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "ERROR orlu_app::events] could not write an integrity event: "
                                   "No space left on device (os error 28)\n"}));
}
#endif

TEST_F(EventsFileTest, TwoThreadsWritingAtOnceNeverMixALine) {
    clock.set_wall_unix_ms(7);
    const auto writer = open_events_writer(folder);
    constexpr int per_thread = 400;
    const std::string long_url = "https://exams.example/" + std::string(4000, 'u');
    const IntegrityEvent first = event::NavigationBlocked{long_url};
    const IntegrityEvent second = event::ProcessClosed{std::string(3000, 'p') + ".exe", false};
    // Each thread reports here and waits for the other, so that the two loops overlap instead of
    // running one after the other.
    std::atomic<int> ready{0};
    const auto writer_thread = [&](const IntegrityEvent& event) {
        ready.fetch_add(1);
        // The wait has an upper bound, so the test goes on even if the other thread is very slow
        // to start.
        for (int spin = 0; ready.load() < 2 && spin < 10'000'000; ++spin) {
        }
        for (int i = 0; i < per_thread; ++i)
            write_integrity_event(writer, event);
    };
    // std::thread copies its arguments; std::cref passes the long events by reference, and they
    // outlive both joins.
    std::thread a(writer_thread, std::cref(first));
    std::thread b(writer_thread, std::cref(second));
    a.join();
    b.join();

    // The clock stands still at 7, so all lines of one thread are identical and each can be
    // compared as a whole.
    const auto first_line = event_line(7, first);
    const auto second_line = event_line(7, second);
    int firsts = 0, seconds = 0;
    // A line mixed from both threads equals neither text and is reported. The counts afterwards
    // show that no line was lost or written twice.
    for (const auto& line : lines_of(events_text())) {
        if (line == first_line)
            ++firsts;
        else if (line == second_line)
            ++seconds;
        else
            ADD_FAILURE() << "a mixed line of " << line.size() << " bytes";
    }
    EXPECT_EQ(firsts, per_thread);
    EXPECT_EQ(seconds, per_thread);
}

#ifndef _WIN32
TEST_F(EventsFileTest, AWriterKilledInsideALineLeavesItAloneAndTheNextEventIsAWholeLine) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "integrity-events.jsonl";
    // Lines of many pages, so that a kill lands inside one's write more often than between two.
    const IntegrityEvent long_event =
        event::NavigationBlocked{"https://exams.example/?q=" + std::string(300'000, 'q')};
    // The body of the process that gets killed. It opens the file by itself on each round, as a
    // new run of the program would.
    const auto writer = [&] {
        log::uninstall();
        const auto events = open_events_writer(folder);
        // At most 300 lines of a little over 300,000 bytes, so a round cannot write much more than
        // 90 MB.
        for (int i = 0; i < 300; ++i) // bounded; the kill comes long before
            write_integrity_event(events, long_event);
        return 0;
    };
    bool torn = false;
    // All rounds append to the same file. The loop has to stop at the first torn ending, because
    // another round would end that line and add more after it, and the count of one torn line
    // below relies on a single tear.
    for (int round = 0; round < 40 && !torn; ++round) {
        if (!orlu::testing::kill_writer_after(path, 64 * 1024, writer))
            continue;
        const auto text = read_file(path);
        // A kill between two lines leaves a line feed at the end, and the next round tries again.
        torn = !text.empty() && text.back() != '\n';
    }
    // Without a torn line the rest would prove nothing, so the test fails here instead of passing
    // by luck.
    ASSERT_TRUE(torn) << "no kill landed inside a line";

    clock.set_wall_unix_ms(1'740'787'201'234);
    // Opening ends the torn line, and only then is the event written. Without that step the event
    // would be glued to the torn text and both would be unreadable.
    write_integrity_event(open_events_writer(folder), event::ShellPaused{7});

    const auto lines = lines_of(events_text());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), R"({"at":1740787201234,"event":{"kind":"shell_paused","seconds":7}})");
    int torn_lines = 0;
    for (const auto& line : lines) {
        // With false as the last argument, the parser returns a discarded value for bad input
        // instead of throwing, so broken lines can be counted.
        if (nlohmann::json::parse(line, nullptr, false).is_discarded())
            ++torn_lines;
    }
    EXPECT_EQ(torn_lines, 1) << "every line but the torn one reads as JSON";
    EXPECT_TRUE(events_text().ends_with("\n"));
}
#endif
