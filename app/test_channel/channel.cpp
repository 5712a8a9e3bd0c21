/*
 * Turns one request line into one answer line while the command itself runs on another thread. The
 * connection's thread parses the line, looks the command up and posts a task; it then sleeps on a
 * condition variable until the task stores its outcome or the limit passes. A failure at any of
 * these steps becomes an answer with ok false. The command map is read without a lock, so it has
 * to be filled before serving starts.
 */
#include "channel.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace orlu::test_channel {
namespace {

// What the waiting reader and the main thread share: the task may still run after the reader
// gave up on it.
struct Pending {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Result<Json>> outcome;
};

} // namespace

Result<Request> parse_request(std::string_view line) {
    Json parsed = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return make_error("the request is not JSON");
    if (!parsed.is_object())
        return make_error("the request is not a JSON object");
    const auto command = parsed.find("command");
    if (command == parsed.end() || !command->is_string() || command->get<std::string>().empty())
        return make_error("the request names no command");
    Request request{.command = command->get<std::string>()};
    // Missing args leave the empty object in place, so commands can look names up at once; an args
    // of null is present and therefore refused.
    if (const auto args = parsed.find("args"); args != parsed.end()) {
        if (!args->is_object())
            return make_error("the request's args are not an object");
        request.args = *args;
    }
    return request;
}

// Given "ab\r" and then "\ncd", the first call keeps "ab\r" and returns nothing; the second
// returns "ab" and keeps "cd".
std::vector<std::string> LineReader::add(std::string_view bytes) {
    std::vector<std::string> lines;
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        m_partial.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (!m_partial.empty() && m_partial.back() == '\r')
            m_partial.pop_back();
        if (!m_partial.empty())
            lines.push_back(std::move(m_partial));
        // A moved-from string has no defined content, so it is emptied before the next line is
        // gathered.
        m_partial.clear();
    }
    m_partial.append(bytes);
    return lines;
}

std::string answer_line(const Result<Json>& outcome) {
    Json answer = outcome ? Json{{"ok", true}, {"value", *outcome}}
                          : Json{{"ok", false}, {"error", outcome.error().text}};
    // Invalid UTF-8 from a page or a window title is replaced rather than failing the answer.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Channel::Channel(Post post) : m_post(std::move(post)) {}

void Channel::add(std::string name, Command command) {
    m_commands.insert_or_assign(std::move(name), std::move(command));
}

bool Channel::has(std::string_view name) const {
    return m_commands.find(name) != m_commands.end();
}

std::string Channel::serve(std::string_view line, std::chrono::milliseconds limit) const {
    auto request = parse_request(line);
    if (!request)
        return answer_line(std::move(request).error());
    const auto found = m_commands.find(request->command);
    if (found == m_commands.end())
        return answer_line(make_error("no command named " + request->command));

    // The task shares ownership of the slot and holds its own copies of the command and args, so
    // it can still finish after serve has returned.
    auto pending = std::make_shared<Pending>();
    const bool posted = m_post([pending, command = found->second, args = request->args]() {
        Result<Json> outcome = make_error("the command failed");
        try {
            outcome = command(args);
        } catch (const std::exception& failure) {
            outcome = make_error(std::string("the command threw: ") + failure.what());
        }
        std::lock_guard guard(pending->lock);
        pending->outcome = std::move(outcome);
        pending->done.notify_all();
    });
    if (!posted)
        return answer_line(make_error("the main thread takes no more tasks"));

    std::unique_lock guard(pending->lock);
    // The wait gives the lock up, letting the task store its outcome; the predicate covers a task
    // that finished before the wait began as well as spurious wake-ups.
    if (!pending->done.wait_for(guard, limit, [&] { return pending->outcome.has_value(); }))
        return answer_line(make_error("the main thread did not run the command within " +
                                      std::to_string(limit.count()) + " ms"));
    return answer_line(*pending->outcome);
}

Result<std::string> string_arg(const Json& args, std::string_view name) {
    const auto found = args.find(name);
    if (found == args.end() || !found->is_string())
        return make_error("the argument " + std::string(name) + " must be a string");
    return found->get<std::string>();
}

Result<std::int64_t> integer_arg(const Json& args, std::string_view name) {
    const auto found = args.find(name);
    // A number written as 3.0 is stored as a float and is refused; 3 passes.
    if (found == args.end() || !found->is_number_integer())
        return make_error("the argument " + std::string(name) + " must be a whole number");
    return found->get<std::int64_t>();
}

} // namespace orlu::test_channel
