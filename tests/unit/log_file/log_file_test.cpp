/*
 * Runs a LogSink and open_log_file on real temporary folders and checks what reaches the log and
 * standard error. Lines logged before the opening wait in the sink's buffer, go to the file first
 * once it is open and are followed by a line naming the file; the sink's state tells whether the
 * file is in use or off. Other tests cover moving a full log aside, the lock on the folder and a
 * torn last line, some with forked processes that race or are killed. The remaining ones check how
 * the environment sets the log folder and the filter.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "unit/log_file/child_process.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "orlu/app/log_file.hpp"
#include "orlu/base/log.hpp"
#include "unit/log_file/temp_folder.hpp"

using orlu::app::LOG_BUFFER_CAPACITY;
using orlu::app::LOG_MOVE_SIZE;
using orlu::app::LogSink;
using orlu::app::LogSinkState;
using orlu::app::open_log_file;
using orlu::testing::read_file;
using orlu::testing::TempFolder;
using orlu::testing::utf8_path;
using orlu::testing::write_file;
namespace logging = orlu::log;

namespace {

// Stands in for standard error and keeps what reached it.
class StandardErrorRecord final : public logging::Writer {
public:
    // The lock keeps the bytes of one write together when several threads log at once.
    void write(std::string_view bytes) noexcept override {
        std::lock_guard guard(m_lock);
        m_text.append(bytes);
    }
    std::string text() const {
        // The copy is made under the lock, so the caller's text doesn't change while later writes
        // arrive.
        std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// Takes nothing in, for processes whose standard error nobody reads.
class NoStandardError final : public logging::Writer {
public:
    void write(std::string_view) noexcept override {}
};

// The messages of the log lines in `text`, each line's "[time LEVEL target] " cut off.
std::vector<std::string> messages(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without its newline still counts, so a torn line shows up as a message of
        // its own.
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        const auto close = line.find("] ");
        // Cut at the first "] ": "[time INFO  orlu_app] tor" gives "tor", while a line without it,
        // such as "x", is kept whole.
        out.push_back(close == std::string::npos ? line : line.substr(close + 2));
        // After an unfinished last line this is one past the size, which ends the loop; "\n\n"
        // gives two empty messages.
        start = end + 1;
    }
    return out;
}

// A fresh sink installed as the process's logger for one test.
class LogFileStep : public ::testing::Test {
protected:
    void SetUp() override { install(logging::Style::Plain); }
    // The logger belongs to the whole process and was given this fixture's sink, so it must be
    // taken out before the sink is destroyed.
    void TearDown() override { logging::uninstall(); }

    // The "trace" filter lets all levels through, so a missing line can't be blamed on filtering.
    // A test may call this again to change the style; the sink and its buffer stay the same.
    void install(logging::Style style) {
        logging::install(logging::Filter::parse("trace"), style, sink);
    }

    // Built when called, so a test may point `folder` elsewhere first and still get the right
    // path.
    std::string log_path() const { return utf8_path(folder / "orlu.log"); }
    std::string log_text() const { return read_file(folder / "orlu.log"); }

    TempFolder temp;
    // Built from `temp`, so it must be declared after it. The folder isn't created here; opening
    // the log has to do that, or the test itself when it needs files in place beforehand.
    std::filesystem::path folder = temp / "logs";
    StandardErrorRecord standard_error;
    // Declared after the writer it is built on, so that it is destroyed first.
    LogSink sink{standard_error};
};

} // namespace

TEST_F(LogFileStep, WritesTheBufferedLinesFirstInOrderThenTheFileLine) {
    ORLU_INFO("orlu_app", "Kestrova Lockway {} opening {}", "1.0.2", "https://exams.example/");
    ORLU_INFO("orlu_app", "running {}", "/opt/orlu");
    ORLU_DEBUG("framework", "before the hook");
    // The three lines above wait in the buffer until this call; the line naming the file comes
    // after them and before anything logged later.
    open_log_file(sink, folder);
    ORLU_WARN("orlu_app", "after the file opened");

    EXPECT_EQ(sink.state(), LogSinkState::File);
    EXPECT_EQ(messages(log_text()), (std::vector<std::string>{
                                        "Kestrova Lockway 1.0.2 opening https://exams.example/",
                                        "running /opt/orlu",
                                        "before the hook",
                                        "the log is written to " + log_path(),
                                        "after the file opened",
                                    }));
    // The level is padded to five characters, hence two spaces after INFO.
    EXPECT_NE(log_text().find(" INFO  orlu_app::log_file] the log is written to "),
              std::string::npos);
    // Standard error saw every line too, in the same order.
    EXPECT_EQ(standard_error.text(), log_text());
}

TEST_F(LogFileStep, CreatesTheFolderWithItsParents) {
    folder = temp / "a" / "b" / "logs";
    open_log_file(sink, folder);
    EXPECT_EQ(sink.state(), LogSinkState::File);
    EXPECT_EQ(messages(log_text()),
              (std::vector<std::string>{"the log is written to " + log_path()}));
}

struct SizeCase {
    std::uint64_t size;
    bool moved;
};

class LogFileStepBySize : public LogFileStep, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(LogFileStepBySize, MovesALogThatReachedOneMebibyteAndAppendsToASmallerOne) {
    std::filesystem::create_directories(folder);
    // Exactly `size` bytes with the newline included; since the text ends in a newline, appending
    // adds none, and the new lines start right at earlier.size().
    const std::string earlier = std::string(GetParam().size - 1, 'x') + '\n';
    write_file(folder / "orlu.log", earlier);
    open_log_file(sink, folder);
    ORLU_INFO("orlu_app", "new run");

    const auto text = log_text();
    if (GetParam().moved) {
        // Compared inside EXPECT_TRUE, so a failure doesn't print a mebibyte of text.
        EXPECT_TRUE(read_file(folder / "orlu.previous.log") == earlier);
        EXPECT_EQ(messages(text),
                  (std::vector<std::string>{"the log is written to " + log_path(), "new run"}));
    } else {
        EXPECT_FALSE(std::filesystem::exists(folder / "orlu.previous.log"));
        // Must hold before the substr below, which throws when its start lies past the end.
        ASSERT_GT(text.size(), earlier.size());
        EXPECT_TRUE(text.substr(0, earlier.size()) == earlier);
        EXPECT_EQ(messages(text.substr(earlier.size())),
                  (std::vector<std::string>{"the log is written to " + log_path(), "new run"}));
    }
}

// The limit is inclusive: a log of exactly LOG_MOVE_SIZE bytes is moved, one byte less is appended
// to.
INSTANTIATE_TEST_SUITE_P(AtTheLimit, LogFileStepBySize,
                         ::testing::Values(SizeCase{LOG_MOVE_SIZE, true},
                                           SizeCase{LOG_MOVE_SIZE - 1, false}));

TEST_F(LogFileStep, ReplacesAnExistingPreviousLog) {
    std::filesystem::create_directories(folder);
    // One previous log is kept, so this text is lost when the current log takes its place.
    write_file(folder / "orlu.previous.log", "the run before last\n");
    const std::string earlier(LOG_MOVE_SIZE + 10, 'y');
    write_file(folder / "orlu.log", earlier);
    open_log_file(sink, folder);
    EXPECT_EQ(sink.state(), LogSinkState::File);
    EXPECT_TRUE(read_file(folder / "orlu.previous.log") == earlier);
}

TEST_F(LogFileStep, AFailedMoveLeavesTheFileClosedAndNamesTheLogInTheErrorLine) {
    // A previous log that is a folder with something in it cannot be replaced by a file.
    std::filesystem::create_directories(folder / "orlu.previous.log");
    write_file(folder / "orlu.previous.log" / "keep", "k");
    // Exactly at the limit, so that the move is attempted and can fail.
    const std::string earlier(LOG_MOVE_SIZE, 'z');
    write_file(folder / "orlu.log", earlier);
    ORLU_INFO("orlu_app", "buffered");
    open_log_file(sink, folder);
    ORLU_INFO("orlu_app", "later");

    EXPECT_EQ(sink.state(), LogSinkState::Off);
    // The failed move must not fall back to appending: neither the buffered line nor the later one
    // may reach the old log.
    EXPECT_TRUE(log_text() == earlier) << "the log was changed";
    const auto lines = messages(standard_error.text());
    // Standard error got the buffered line when it was logged, and the failure doesn't write it
    // there again; with the error and the later line that makes three.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "buffered");
    // The error line is this prefix, then the system's reason, then " (os error " with the number
    // and a closing bracket.
    const auto prefix = "could not open " + log_path() + ": ";
    EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
    EXPECT_TRUE(lines[1].ends_with(")")) << lines[1];
    EXPECT_NE(lines[1].find(" (os error "), std::string::npos) << lines[1];
    EXPECT_NE(standard_error.text().find("ERROR orlu_app::log_file] could not open "),
              std::string::npos);
    EXPECT_EQ(lines[2], "later");
}

TEST_F(LogFileStep, AFolderThatCannotBeMadeIsReportedWithTheLogsPath) {
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // user has, which a folder without write permission wouldn't do for root.
    write_file(temp / "plain-file", "not a folder");
    folder = temp / "plain-file" / "logs";
    open_log_file(sink, folder);

    EXPECT_EQ(sink.state(), LogSinkState::Off);
    const auto lines = messages(standard_error.text());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, ("could not open " + log_path() + ": ").size()),
              "could not open " + log_path() + ": ");
    EXPECT_NE(lines[0].find(" (os error "), std::string::npos) << lines[0];
}

TEST_F(LogFileStep, OnlyTheFirstOpeningCounts) {
    open_log_file(sink, folder);
    const auto other = temp / "other";
    open_log_file(sink, other);
    ORLU_INFO("orlu_app", "still here");

    EXPECT_EQ(messages(log_text()),
              (std::vector<std::string>{"the log is written to " + log_path(), "still here"}));
    // The second call leaves nothing in the other folder's log, and lines keep going to the first.
    EXPECT_EQ(read_file(other / "orlu.log"), "");
    // The file line and "still here": the second call doesn't report anything either.
    EXPECT_EQ(messages(standard_error.text()).size(), 2u);
}

TEST_F(LogFileStep, WithTheStyleAlwaysTheColourCodesReachTheFile) {
    install(logging::Style::Ansi);
    // Logged before the opening, so the yellow WARN shows that the buffer keeps the colour codes;
    // the green INFO comes from the line that names the file.
    ORLU_WARN("orlu_app", "coloured");
    open_log_file(sink, folder);
    const auto text = log_text();
    EXPECT_NE(text.find("\x1b[33mWARN \x1b[0m"), std::string::npos) << text;
    EXPECT_NE(text.find("\x1b[32mINFO \x1b[0m"), std::string::npos) << text;
}

struct EndCase {
    std::string earlier;
    std::string kept; // what the file begins with once it is open
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, with
// newlines written as escapes.
void PrintTo(const EndCase& end, std::ostream* out) {
    *out << ::testing::PrintToString(end.earlier);
}

class LogFileStepByEnding : public LogFileStep, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LogFileStepByEnding, EndsATornLastLineBeforeTheNewRunsLines) {
    std::filesystem::create_directories(folder);
    write_file(folder / "orlu.log", GetParam().earlier);
    open_log_file(sink, folder);
    ORLU_INFO("orlu_app", "new run");

    const auto text = log_text();
    const auto& kept = GetParam().kept;
    ASSERT_GE(text.size(), kept.size());
    EXPECT_EQ(text.substr(0, kept.size()), kept);
    EXPECT_EQ(messages(text.substr(kept.size())),
              (std::vector<std::string>{"the log is written to " + log_path(), "new run"}));
}

// A newline is added only to a file that isn't empty and doesn't end in one: "x" becomes "x\n",
// while "" and "\n\n" stay as they are.
INSTANTIATE_TEST_SUITE_P(EarlierRuns, LogFileStepByEnding,
                         ::testing::Values(EndCase{"", ""},
                                           EndCase{"[2025-03-01T00:00:01Z INFO  orlu_app] whole\n",
                                                   "[2025-03-01T00:00:01Z INFO  orlu_app] whole\n"},
                                           EndCase{"[2025-03-01T00:00:01Z INFO  orlu_app] tor",
                                                   "[2025-03-01T00:00:01Z INFO  orlu_app] tor\n"},
                                           EndCase{"\n\n", "\n\n"}, EndCase{"x", "x\n"}));

// Holds the log folder's lock as another process would, with the system's own calls.
class ForeignFolderLock {
public:
    explicit ForeignFolderLock(const std::filesystem::path& path) {
#ifdef _WIN32
        // Sharing everything lets others still open the file, so the lock below is the one thing
        // that stands in their way.
        m_file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // LockFileEx takes the start of the range from here; zeroed, it means offset 0, and the
        // call locks the one byte there.
        OVERLAPPED first_byte{};
        m_held = m_file != INVALID_HANDLE_VALUE &&
                 ::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                              &first_byte);
#else
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock belongs to the open file and not to the process, so this lock conflicts with one
        // taken through another open call even inside the same process. LOCK_NB makes it fail at
        // once instead of waiting.
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    // Closing the file gives up the lock with it, so no separate unlock is needed.
    ~ForeignFolderLock() {
#ifdef _WIN32
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
#else
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    // A copy would close the same handle a second time.
    ForeignFolderLock(const ForeignFolderLock&) = delete;
    ForeignFolderLock& operator=(const ForeignFolderLock&) = delete;

    // False when the file couldn't be opened or the lock was already taken; tests assert on it,
    // since without the lock they would prove nothing.
    bool held() const {
        return m_held;
    }

private:
#ifdef _WIN32
    HANDLE m_file = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};

TEST_F(LogFileStep, WhileAnotherProcessHoldsTheFolderLockTheLogStaysAndIsAppendedTo) {
    std::filesystem::create_directories(folder);
    // LOG_MOVE_SIZE - 1 bytes and a newline reach the limit exactly, so this log would be moved if
    // the folder lock were free.
    const std::string earlier = std::string(LOG_MOVE_SIZE - 1, 'h') + '\n';
    write_file(folder / "orlu.log", earlier);
    const ForeignFolderLock other(folder / std::string(orlu::app::LOG_FOLDER_LOCK_FILE_NAME));
    ASSERT_TRUE(other.held());
    open_log_file(sink, folder);
    ORLU_INFO("orlu_app", "new run");

    // Failing to get the folder lock costs the move, not the log: the file is opened and appended
    // to beyond the limit.
    EXPECT_EQ(sink.state(), LogSinkState::File);
    EXPECT_FALSE(std::filesystem::exists(folder / "orlu.previous.log"));
    const auto text = log_text();
    ASSERT_GT(text.size(), earlier.size());
    EXPECT_TRUE(text.substr(0, earlier.size()) == earlier);
    EXPECT_EQ(messages(text.substr(earlier.size())),
              (std::vector<std::string>{"the log is written to " + log_path(), "new run"}));
}

TEST_F(LogFileStep, TheFolderLockIsFreeAgainOnceTheLogIsOpen) {
    open_log_file(sink, folder);
    // Taking the lock anew shows that open_log_file gave it back although the sink still has the
    // log open.
    const ForeignFolderLock after(folder / std::string(orlu::app::LOG_FOLDER_LOCK_FILE_NAME));
    EXPECT_TRUE(after.held());
}

#ifndef _WIN32
TEST(LogFileRace, TwoProcessesStartingTogetherNeverLoseThePreviousLog) {
    constexpr int trials = 60;
    for (int trial = 0; trial < trials; ++trial) {
        TempFolder temp;
        const auto folder = temp / "logs";
        std::filesystem::create_directories(folder);
        // Larger than the limit, so each process would move it if it came alone; the trial number
        // makes the text differ from trial to trial.
        const std::string earlier =
            "trial " + std::to_string(trial) + "\n" + std::string(LOG_MOVE_SIZE, 'o');
        write_file(folder / "orlu.log", earlier);

        orlu::testing::StartSignal start;
        std::vector<pid_t> children;
        for (int process = 0; process < 2; ++process) {
            children.push_back(orlu::testing::start_child([&, process] {
                // Both children block here, so their openings start as close together as possible.
                start.wait();
                NoStandardError none;
                LogSink sink(none);
                open_log_file(sink, folder);
                sink.write("process " + std::to_string(process) + "\n");
                return sink.state() == LogSinkState::File ? 0 : 1;
            }));
        }
        // The children's reads end once no write end of the pipe is left: each child closes its
        // own copy in wait(), and this closes the parent's.
        start.give();
        for (const pid_t child : children)
            EXPECT_EQ(orlu::testing::wait_for_child(child), 0) << "trial " << trial;

        // The first process to get there moves the old log aside; the second must then find a
        // small new log and append to it. A second move would leave the first process's few lines
        // here in place of the old log.
        ASSERT_TRUE(read_file(folder / "orlu.previous.log") == earlier)
            << "trial " << trial << ": the previous log lost the old one";
        const auto log = read_file(folder / "orlu.log");
        EXPECT_NE(log.find("process 0\n"), std::string::npos) << "trial " << trial << ": " << log;
        EXPECT_NE(log.find("process 1\n"), std::string::npos) << "trial " << trial << ": " << log;
    }
}

TEST(LogFileKill, AProcessKilledInsideALineLeavesItAloneAndTheNextRunsLinesWhole) {
    TempFolder temp;
    const auto folder = temp / "logs";
    const auto path = folder / "orlu.log";
    // A long line takes a while to write, which gives the kill a fair chance to land in the middle
    // of it.
    const std::string long_text(200'000, 'k');
    const auto writer = [&] {
        NoStandardError none;
        LogSink sink(none);
        // Installed in the forked child, so the parent's logger isn't touched.
        logging::install(logging::Filter::parse("info"), logging::Style::Plain, sink);
        open_log_file(sink, folder);
        for (int i = 0; i < 500; ++i) // bounded; the kill comes long before
            ORLU_INFO("orlu_app", "{}", long_text);
        return 0;
    };
    // Until a kill lands inside a line while the log is still below the size that moves it away.
    bool torn = false;
    for (int round = 0; round < 40 && !torn; ++round) {
        std::error_code ignored;
        // The file starts each round missing, so growth by 4096 bytes means that this round's
        // child wrote them.
        std::filesystem::remove(path, ignored);
        if (!orlu::testing::kill_writer_after(path, 4096, writer))
            continue;
        const auto text = read_file(path);
        // Five lines of 200,000 bytes come to about 1,000,000, still under the mebibyte of
        // 1,048,576; a sixth whole one would pass it, and the next opening would move the torn
        // line away.
        torn = !text.empty() && text.back() != '\n' && text.size() < LOG_MOVE_SIZE;
    }
    ASSERT_TRUE(torn) << "no kill landed inside a line";

    NoStandardError none;
    LogSink sink(none);
    logging::install(logging::Filter::parse("info"), logging::Style::Plain, sink);
    // This run opens the log the killed one left behind and has to end its torn line first.
    open_log_file(sink, folder);
    ORLU_INFO("orlu_app", "new run");
    // Done before the file is read, and before the local sink the logger was given goes out of
    // scope.
    logging::uninstall();

    const auto lines = messages(read_file(path));
    // At least the torn line and the two of the new run, which the indexing from the end below
    // relies on.
    ASSERT_GE(lines.size(), 3u);
    const std::vector<std::string> last(lines.end() - 2, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{
                        "the log is written to " + orlu::testing::utf8_path(path), "new run"}));
    // Every line before them is a whole one of the killed run but its last, the torn one.
    for (std::size_t i = 0; i + 3 < lines.size(); ++i)
        EXPECT_TRUE(lines[i] == long_text || lines[i].starts_with("the log is written to "))
            << "line " << i << " of " << lines[i].size() << " bytes";
    const auto& torn_line = lines[lines.size() - 3];
    // If the new run's first line had been joined to the torn one, it could be longer. Equal is
    // allowed, since the kill may fall just before the newline.
    EXPECT_LE(torn_line.size(), long_text.size());
}
#endif

TEST(LogSinkBuffer, DropsALineThatDoesNotFitAndKeepsALaterOneThatDoes) {
    StandardErrorRecord standard_error;
    LogSink sink(standard_error);
    TempFolder temp;
    // Leaves 600 bytes free: 601 are dropped whole, 600 then fill the buffer to the last byte, and
    // the single "d" no longer fits.
    const std::string first(LOG_BUFFER_CAPACITY - 600, 'a');
    const std::string too_long(601, 'b');
    const std::string exactly_fits(600, 'c');
    sink.write(first);
    sink.write(too_long);
    sink.write(exactly_fits);
    sink.write("d");
    // No logger is installed in this test, so the line naming the file isn't written and can't
    // disturb the searches below.
    open_log_file(sink, temp.path());

    const auto text = read_file(temp / "orlu.log");
    EXPECT_TRUE(text.substr(0, LOG_BUFFER_CAPACITY) == first + exactly_fits);
    EXPECT_EQ(text.find('b'), std::string::npos);
    EXPECT_EQ(text.find('d'), std::string::npos);
    // The buffer's limit applies to the file alone; standard error got the dropped lines as well,
    // in order.
    EXPECT_EQ(standard_error.text(), first + too_long + exactly_fits + "d");
}

TEST_F(LogFileStep, ALineLongerThanTheBufferNeverReachesTheFile) {
    // The text alone is over the capacity, so the line doesn't fit even into an empty buffer; the
    // short one after it is still kept.
    ORLU_INFO("orlu_app", "{}", std::string(LOG_BUFFER_CAPACITY + 1, 'L'));
    ORLU_INFO("orlu_app", "short");
    open_log_file(sink, folder);
    EXPECT_EQ(messages(log_text()),
              (std::vector<std::string>{"short", "the log is written to " + log_path()}));
}

TEST(LogFolder, EndsInTheIdentifiersLogsFolder) {
    const auto folder = orlu::app::resolve_log_folder();
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(folder->filename(), "logs");
    EXPECT_EQ(folder->parent_path().filename(), "com.kestrova.orlu");
    EXPECT_TRUE(folder->is_absolute());
}

#ifndef _WIN32
TEST(LogFolder, FollowsTheXdgDataHomeAndFallsBackToTheHomeFolder) {
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string saved_data_text = saved_data ? saved_data : "";
    const char* saved_home = std::getenv("HOME");
    const std::string saved_home_text = saved_home ? saved_home : "";

    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(orlu::app::resolve_log_folder().value(), "/data/home/com.kestrova.orlu/logs");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/candidate", 1);
    // A relative XDG_DATA_HOME is ignored just as if it were unset, and the home folder's
    // .local/share is used.
    EXPECT_EQ(orlu::app::resolve_log_folder().value(),
              "/home/candidate/.local/share/com.kestrova.orlu/logs");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(orlu::app::resolve_log_folder().value(),
              "/home/candidate/.local/share/com.kestrova.orlu/logs");

    // XDG_DATA_HOME was just unset and needs no else branch; HOME was given a value above and must
    // be unset again if it had none.
    if (saved_data)
        ::setenv("XDG_DATA_HOME", saved_data_text.c_str(), 1);
    if (saved_home)
        ::setenv("HOME", saved_home_text.c_str(), 1);
    else
        ::unsetenv("HOME");
}
#endif

TEST(InstallLogger, TakesTheFilterFromTheEnvironment) {
    const char* saved = std::getenv("ORLU_LOG");
    const std::string saved_text = saved ? saved : "";
#ifdef _WIN32
    _putenv_s("ORLU_LOG", "error,orlu_app::events=debug");
#else
    ::setenv("ORLU_LOG", "error,orlu_app::events=debug", 1);
#endif
    // Reads ORLU_LOG during this call, so the variable has to be set before it.
    orlu::app::install_logger();
    // The overall maximum is the most detailed level of any directive: debug from the second one,
    // although the first allows just errors.
    EXPECT_EQ(logging::max_level(), static_cast<logging::LevelFilter>(logging::Level::Debug));
    // The directive for orlu_app::events doesn't reach up to its parent orlu_app, which falls
    // under the general "error".
    EXPECT_FALSE(logging::enabled(logging::Level::Warn, "orlu_app"));
    EXPECT_TRUE(logging::enabled(logging::Level::Debug, "orlu_app::events"));
    logging::uninstall();
#ifdef _WIN32
    // An empty value removes the variable on Windows, so this also covers the case where it wasn't
    // set before.
    _putenv_s("ORLU_LOG", saved_text.c_str());
#else
    if (saved)
        ::setenv("ORLU_LOG", saved_text.c_str(), 1);
    else
        ::unsetenv("ORLU_LOG");
#endif
}

#ifdef _WIN32
TEST_F(LogFileStep, ReplacesAPreviousLogThatAnotherProgramHoldsOpen) {
    // Wine refuses the first rename and does not offer the second, so only Windows can show it.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine cannot replace a file that is held open";
    std::filesystem::create_directories(folder);
    write_file(folder / "orlu.previous.log", "being read\n");
    const std::string earlier(LOG_MOVE_SIZE, 'r');
    write_file(folder / "orlu.log", earlier);
    // A reader that shares everything, as log viewers do.
    HANDLE reader = ::CreateFileW((folder / "orlu.previous.log").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader must still be open during this call; with it closed, the test would show no more
    // than a plain replacement.
    open_log_file(sink, folder);
    ::CloseHandle(reader);

    EXPECT_EQ(sink.state(), LogSinkState::File) << standard_error.text();
    EXPECT_TRUE(read_file(folder / "orlu.previous.log") == earlier);
}
#endif
