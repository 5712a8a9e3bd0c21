#pragma once
// The test channel of the end-to-end build: one JSON command a line in, one JSON answer a line out.
// Each command runs on the main thread, where the application's own code runs, and its answer is
// written once it has run. Nothing of this is compiled into a build that ships.
//
// A request is {"command": NAME, "args": {...}} ("args" may be left out); an answer is
// {"ok": true, "value": ...} or {"ok": false, "error": TEXT}.

#include "orlu/base/result.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::test_channel {

using Json = nlohmann::json;

struct Request {
    std::string command;
    Json args = Json::object();
};

// The request on one line; the failure says what is wrong with it.
[[nodiscard]] Result<Request> parse_request(std::string_view line);

// Splits what a connection receives into request lines, however the bytes are cut into chunks: a
// line ends at "\n", a "\r" before it is dropped, and empty lines are skipped.
class LineReader {
public:
    // The longest unfinished line kept; a connection sending more is closed.
    static constexpr std::size_t LONGEST_LINE = 1 << 20;

    // Adds received bytes; returns the whole lines they complete, in order.
    [[nodiscard]] std::vector<std::string> add(std::string_view bytes);
    // Whether the unfinished line is longer than LONGEST_LINE.
    [[nodiscard]] bool overlong() const noexcept { return m_partial.size() > LONGEST_LINE; }

private:
    std::string m_partial;
};

// The answer line (without its newline) for a command's outcome.
[[nodiscard]] std::string answer_line(const Result<Json>& outcome);

// A command runs on the main thread and answers a value or a failure text.
using Command = std::function<Result<Json>(const Json& args)>;

class Channel {
public:
    // Runs a task on the main thread (from any thread); false when it could not be queued.
    using Post = std::function<bool(std::function<void()> task)>;

    explicit Channel(Post post);

    // Adds a command before the channel serves; a second command of one name replaces the first.
    void add(std::string name, Command command);
    [[nodiscard]] bool has(std::string_view name) const;

    // Any thread but the main one. Parses the line, runs its command on the main thread and waits
    // for it at most `limit`: a main thread that does not get to it answers a failure, so a test
    // of a hung main thread still reads an answer.
    [[nodiscard]] std::string serve(std::string_view line, std::chrono::milliseconds limit) const;

private:
    Post m_post;
    std::map<std::string, Command, std::less<>> m_commands;
};

// Reads an argument: the failure names the argument and the type it must have.
[[nodiscard]] Result<std::string> string_arg(const Json& args, std::string_view name);
[[nodiscard]] Result<std::int64_t> integer_arg(const Json& args, std::string_view name);

} // namespace orlu::test_channel
