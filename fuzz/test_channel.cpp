// What a test reads into the end-to-end build's test channel: bytes cut into chunks, split into
// request lines, each served through the channel with its commands run at once. Properties: no
// crash; the lines are the same however the bytes are cut; every answer is one line of JSON that
// says ok or names the failure; an accepted request written back as JSON reads back as itself
// (a number too large for a double reads as infinity and is written as null, so that request
// reads back as itself from its second writing on); a known command receives exactly the
// request's arguments.

#include "channel.hpp"
#include "check.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using orlu::test_channel::Json;
using orlu::test_channel::LineReader;
using orlu::test_channel::Request;

// The lines of the whole input at once, as a line reader must give them.
std::vector<std::string> lines_of(std::string_view bytes) {
    std::vector<std::string> lines;
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        std::string line(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

bool finite_throughout(const Json& value) {
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& item : value)
            if (!finite_throughout(item))
                return false;
    }
    return true;
}

std::string written(const Request& request) {
    return Json{{"command", request.command}, {"args", request.args}}.dump();
}

void check_round_trip(const Request& request) {
    ORLU_FUZZ_CHECK(!request.command.empty());
    ORLU_FUZZ_CHECK(request.args.is_object());
    auto again = orlu::test_channel::parse_request(written(request));
    ORLU_FUZZ_CHECK(again.has_value());
    ORLU_FUZZ_CHECK(again->command == request.command);
    if (finite_throughout(request.args))
        ORLU_FUZZ_CHECK(again->args == request.args);
    auto third = orlu::test_channel::parse_request(written(*again));
    ORLU_FUZZ_CHECK(third.has_value() && third->args == again->args);
}

void check_answer(const std::string& line, const orlu::Result<Request>& request,
                  const Json& received) {
    ORLU_FUZZ_CHECK(line.find('\n') == std::string::npos);
    const Json answer = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    ORLU_FUZZ_CHECK(answer.is_object() && answer.size() == 2);
    ORLU_FUZZ_CHECK(answer.contains("ok") && answer["ok"].is_boolean());
    if (!request) {
        ORLU_FUZZ_CHECK(answer == (Json{{"ok", false}, {"error", request.error().text}}));
        return;
    }
    if (request->command == "echo") {
        ORLU_FUZZ_CHECK(answer["ok"] == true && answer.contains("value"));
        if (finite_throughout(request->args))
            ORLU_FUZZ_CHECK(answer["value"] == request->args && received == request->args);
        return;
    }
    ORLU_FUZZ_CHECK(answer ==
                    (Json{{"ok", false}, {"error", "no command named " + request->command}}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte cuts the rest into chunks, as a connection may deliver them.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes = orlu::fuzz::text_of(data + 1, size - 1);

    LineReader reader;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        for (auto& line : reader.add(bytes.substr(at, chunk)))
            lines.push_back(std::move(line));
    ORLU_FUZZ_CHECK(lines == lines_of(bytes));

    // The main thread runs each command at once.
    orlu::test_channel::Channel channel([](std::function<void()> task) {
        task();
        return true;
    });
    Json received;
    channel.add("echo", [&received](const Json& args) -> orlu::Result<Json> {
        received = args;
        return args;
    });
    for (const std::string& line : lines) {
        const auto request = orlu::test_channel::parse_request(line);
        if (request)
            check_round_trip(*request);
        received = nullptr;
        check_answer(channel.serve(line, std::chrono::seconds(5)), request, received);
    }
    return 0;
}
