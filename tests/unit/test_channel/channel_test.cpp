// The test channel's requests, answers and dispatch: a command runs on the "main thread" the post
// function gives it, and a main thread that never gets to it still yields an answer.

#include "channel.hpp"

#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace orlu;
using namespace orlu::test_channel;
using namespace std::chrono_literals;

namespace {

// A main thread of its own that runs posted tasks in order, until it is stopped.
class MainThread {
public:
    // The thread starts running loop() right here, so every member that loop() uses must already
    // be constructed.
    MainThread() : m_thread([this] { loop(); }) {}
    // Stops the thread but lets it finish its queue first: tasks already posted run before join()
    // returns.
    ~MainThread() {
        {
            // The flag is set under the lock, so loop() cannot check its condition, miss the
            // change and then sleep through the notification.
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_woken.notify_all();
        m_thread.join();
    }
    // True means only that the task was queued, not that it ran. After refuse() the task is
    // dropped and the caller gets false.
    bool post(std::function<void()> task) {
        std::lock_guard guard(m_lock);
        if (m_refusing)
            return false;
        m_tasks.push_back(std::move(task));
        m_woken.notify_all();
        return true;
    }
    // Affects later posts only: tasks already in the queue still run.
    void refuse() {
        std::lock_guard guard(m_lock);
        m_refusing = true;
    }
    [[nodiscard]] std::thread::id id() const { return m_thread.get_id(); }

private:
    void loop() {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_woken.wait(guard, [&] { return m_stopping || !m_tasks.empty(); });
            // The wait ends on a stop or on a task, so an empty queue here means stop. With both,
            // the task is taken first and the stop is seen on a later turn.
            if (m_tasks.empty())
                return;
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The task runs unlocked, so that it may call post() itself and other threads can
            // queue more meanwhile. Holding this non-recursive mutex would deadlock the first
            // case.
            guard.unlock();
            task();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_woken;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_refusing = false;
    // Declared last because members are constructed in this order: the thread uses the mutex, the
    // condition variable, the queue and the flags as soon as it starts.
    std::thread m_thread;
};

Json answer_of(const std::string& line) {
    return Json::parse(line);
}

} // namespace

TEST(TestChannelRequest, ReadsTheCommandAndItsArguments) {
    auto request = parse_request(R"({"command":"invoke","args":{"page":"https://a/","n":2}})");
    ASSERT_TRUE(request) << request.error().text;
    EXPECT_EQ(request->command, "invoke");
    EXPECT_EQ(request->args, (Json{{"page", "https://a/"}, {"n", 2}}));

    // A request without args is valid and reads as an empty object, not as null, so a command is
    // handed an object either way.
    auto bare = parse_request(R"({"command":"window"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->args, Json::object());
}

// Each row pairs a line with its exact error. An empty name and a name that is not a string count
// as no name at all, and args that are present must be an object.
TEST(TestChannelRequest, RefusesWhatIsNotACommand) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"", "the request is not JSON"},
        {"{\"command\":", "the request is not JSON"},
        {"[1,2]", "the request is not a JSON object"},
        {"\"window\"", "the request is not a JSON object"},
        {"{}", "the request names no command"},
        {R"({"command":""})", "the request names no command"},
        {R"({"command":7})", "the request names no command"},
        {R"({"command":"window","args":[1]})", "the request's args are not an object"},
    };
    for (const auto& item : cases) {
        auto request = parse_request(item.line);
        ASSERT_FALSE(request) << item.line;
        EXPECT_EQ(request.error().text, item.error) << item.line;
    }
}

TEST(TestChannelAnswer, IsOneLineOfJson) {
    EXPECT_EQ(answer_line(Json{{"a", 1}}), R"({"ok":true,"value":{"a":1}})");
    // Answers are separated by line breaks, so one inside the error text must leave escaped.
    // Parsing the line gives the original text back.
    const std::string refused = answer_line(make_error("no window\nat all"));
    EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
    EXPECT_EQ(Json::parse(refused), (Json{{"ok", false}, {"error", "no window\nat all"}}));
    // Text that is not UTF-8 is replaced, not lost with the whole answer.
    EXPECT_EQ(Json::parse(answer_line(Json(std::string("a\xff")))),
              (Json{{"ok", true}, {"value", "a\xEF\xBF\xBD"}}));
}

TEST(TestChannelLines, AreTheSameHoweverTheBytesArrive) {
    // A "\r\n" ends a line just as "\n" does, and empty lines give nothing. The carriage returns
    // inside "c\r\rd" are part of the line, and "unfinished" is held back because no line break
    // follows it.
    const std::string received =
        "{\"command\":\"a\"}\r\n\n\r\n{\"command\":\"b\"}\nc\r\rd\nunfinished";
    const std::vector<std::string> expected = {"{\"command\":\"a\"}", "{\"command\":\"b\"}",
                                               "c\r\rd"};
    // With one byte at a time, "\r" and "\n" arrive in separate calls, so the reader must carry
    // state between them. The last size passes everything in one call.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, received.size()}) {
        SCOPED_TRACE(chunk);
        LineReader reader;
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < received.size(); at += chunk)
            for (auto& line : reader.add(std::string_view(received).substr(at, chunk)))
                lines.push_back(std::move(line));
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(reader.overlong());
    }
}

TEST(TestChannelLines, AnUnfinishedLineLongerThanTheLimitIsOverlong) {
    LineReader reader;
    // The limit itself is still allowed: exactly LONGEST_LINE bytes are not overlong, one more
    // byte is.
    EXPECT_TRUE(reader.add(std::string(LineReader::LONGEST_LINE, 'x')).empty());
    EXPECT_FALSE(reader.overlong());
    EXPECT_TRUE(reader.add("x").empty());
    EXPECT_TRUE(reader.overlong());
    // The line break completes the long line, which is still handed out. What remains is an empty
    // unfinished line, so overlong() is false again.
    EXPECT_EQ(reader.add("\n").size(), 1U);
    EXPECT_FALSE(reader.overlong());
}

TEST(TestChannel, RunsEachCommandOnTheMainThread) {
    MainThread main;
    Channel channel([&](std::function<void()> task) { return main.post(std::move(task)); });
    // Written by the command on the main thread and read here without a lock. That works because
    // serve() returns the command's own answer, so the write has happened by then.
    std::thread::id ran_on;
    channel.add("echo", [&](const Json& args) -> Result<Json> {
        ran_on = std::this_thread::get_id();
        return args;
    });
    channel.add("refuse", [](const Json&) -> Result<Json> { return make_error("refused"); });
    // An exception must not escape into the main thread's loop: it becomes an error answer that
    // carries its what() text.
    channel.add("throw", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); });

    // In the expected value nlohmann reads {1} as an array of one number and the list of pairs as
    // an object, which matches the args that were sent.
    EXPECT_EQ(answer_of(channel.serve(R"({"command":"echo","args":{"x":[1]}})", 10s)),
              (Json{{"ok", true}, {"value", {{"x", {1}}}}}));
    EXPECT_EQ(ran_on, main.id());
    EXPECT_EQ(answer_of(channel.serve(R"({"command":"refuse"})", 10s)),
              (Json{{"ok", false}, {"error", "refused"}}));
    EXPECT_EQ(answer_of(channel.serve(R"({"command":"throw"})", 10s)),
              (Json{{"ok", false}, {"error", "the command threw: boom"}}));
    EXPECT_EQ(answer_of(channel.serve(R"({"command":"nothing"})", 10s)),
              (Json{{"ok", false}, {"error", "no command named nothing"}}));
    EXPECT_EQ(answer_of(channel.serve("not json", 10s)),
              (Json{{"ok", false}, {"error", "the request is not JSON"}}));
}

TEST(TestChannel, AnswersWhenTheMainThreadNeverRunsTheCommand) {
    std::vector<std::function<void()>> never_run;
    // Claims to accept each task but only stores it, like a main thread that is busy for good.
    // serve() must then give up after its 50 ms and say so.
    Channel channel([&](std::function<void()> task) {
        never_run.push_back(std::move(task));
        return true;
    });
    channel.add("window", [](const Json&) -> Result<Json> { return Json("seen"); });
    EXPECT_EQ(
        answer_of(channel.serve(R"({"command":"window"})", 50ms)),
        (Json{{"ok", false}, {"error", "the main thread did not run the command within 50 ms"}}));
    // A task the reader gave up on may still run later without harm.
    ASSERT_EQ(never_run.size(), 1u);
    // serve() has returned by now, so the task may not rely on anything that lived only for the
    // duration of that call.
    never_run.front()();
}

TEST(TestChannel, AnswersWhenTheMainThreadTakesNoMoreTasks) {
    MainThread main;
    // The post function now returns false, which has an error text of its own: a refused task is
    // told apart from one that was accepted and ran out of time.
    main.refuse();
    Channel channel([&](std::function<void()> task) { return main.post(std::move(task)); });
    channel.add("window", [](const Json&) -> Result<Json> { return Json("seen"); });
    EXPECT_EQ(answer_of(channel.serve(R"({"command":"window"})", 10s)),
              (Json{{"ok", false}, {"error", "the main thread takes no more tasks"}}));
}

TEST(TestChannelArguments, NameTheArgumentAndItsType) {
    // The argument wrong holds the string "3", which is not converted to a number. An argument
    // that is missing gets the same text as one of the wrong type.
    const Json args{{"url", "https://a/"}, {"kind", 3}, {"wrong", "3"}};
    EXPECT_EQ(*string_arg(args, "url"), "https://a/");
    EXPECT_EQ(*integer_arg(args, "kind"), 3);
    EXPECT_EQ(string_arg(args, "kind").error().text, "the argument kind must be a string");
    EXPECT_EQ(integer_arg(args, "wrong").error().text, "the argument wrong must be a whole number");
    EXPECT_EQ(string_arg(args, "missing").error().text, "the argument missing must be a string");
}
