// Integrity events made from outside text (an application's or process's name, an address, a
// system's reason), written through the events writer. Properties: no crash; every event is
// exactly one append of exactly one line; the line reads back as one JSON value with the "at" it
// was written with and the event's kind and fields, each text as its valid UTF-8 form; the debug
// form the log writes is one line.

#include "check.hpp"
#include "orlu/app/events.hpp"
#include "orlu/core/text.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using namespace orlu;

struct Appends final : app::EventsFile {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    Result<void> append(std::string_view bytes) override {
        lines->emplace_back(bytes);
        return {};
    }
};

// Takes the input apart: a leading byte for the kind and the enumerations, eight for a number,
// the rest as the text.
struct Reader {
    std::string_view rest;
    std::uint8_t byte() {
        if (rest.empty())
            return 0;
        const auto value = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
        return value;
    }
    std::uint64_t number() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | byte();
        return value;
    }
};

// The event and the JSON object its line must hold under "event".
std::pair<IntegrityEvent, json> event_of(Reader& in) {
    const auto kind = in.byte() % INTEGRITY_EVENT_KINDS;
    const auto choice = in.byte();
    const auto number = in.number();
    const std::string text(in.rest);
    const std::string valid = text::valid_utf8(text);
    const bool flag = (choice & 1) != 0;
    const auto measure = ALL_MEASURES[choice % ALL_MEASURES.size()];
    const auto action = static_cast<PageAction>(choice % 6);
    const auto reason = static_cast<InterruptionReason>(choice % 3);
    const auto failure = static_cast<WebViewFailure>(choice % 6);
    switch (kind) {
    case 0:
        return {event::FocusLost{text}, {{"application", valid}}};
    case 1:
        return {event::ProcessClosed{text, flag}, {{"name", valid}, {"closed", flag}}};
    case 2:
        return {event::DisplayCountChanged{number}, {{"count", number}}};
    case 3:
        return {event::MeasureLost{measure, text},
                {{"measure", json_word(measure)}, {"reason", valid}}};
    case 4:
        return {event::NavigationBlocked{text}, {{"url", valid}}};
    case 5:
        return {event::NewWindowBlocked{text}, {{"url", valid}}};
    case 6:
        return {event::DownloadBlocked{text}, {{"url", valid}}};
    case 7:
        return {event::PageActionBlocked{action}, {{"action", json_word(action)}}};
    case 8:
        return {event::ExamInterrupted{reason}, {{"reason", json_word(reason)}}};
    case 9:
        return {event::ExamResumed{reason}, {{"reason", json_word(reason)}}};
    case 10:
        return {event::ShellPaused{number}, {{"seconds", number}}};
    case 11:
        return {event::OverlayShown{text}, {{"application", valid}}};
    case 12:
        return {event::RemoteSessionChanged{flag}, {{"active", flag}}};
    case 13:
        return {event::DisplayMirroringChanged{flag}, {{"mirrored", flag}}};
    case 14:
        return {event::ClipboardImageCleared{}, json::object()};
    case 15:
        return {event::InjectedInput{}, json::object()};
    default:
        return {event::WebViewFailed{failure}, {{"failure", json_word(failure)}}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{fuzz::text_of(data, size)};
    const auto at = in.number();
    auto [event, fields] = event_of(in);
    fields["kind"] = json_word(event);

    const std::string line = app::event_line(at, event);
    ORLU_FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    const auto read = json::parse(line, nullptr, false);
    ORLU_FUZZ_CHECK(!read.is_discarded());
    ORLU_FUZZ_CHECK(read == (json{{"at", at}, {"event", fields}}));
    // Keys in byte order, as compact as the JSON library writes them.
    ORLU_FUZZ_CHECK(read.dump(-1, ' ', false, json::error_handler_t::strict) == line);

    auto file = std::make_unique<Appends>();
    const auto lines = file->lines;
    const app::EventsWriter writer(std::move(file));
    app::write_integrity_event(writer, event);
    ORLU_FUZZ_CHECK(lines->size() == 1);
    const auto& written = lines->front();
    ORLU_FUZZ_CHECK(written.size() >= 2 && written.back() == '\n');
    ORLU_FUZZ_CHECK(written.find('\n') == written.size() - 1);
    ORLU_FUZZ_CHECK(!json::parse(written, nullptr, false).is_discarded());

    ORLU_FUZZ_CHECK(app::fmt_integrity_event(event).find('\n') == std::string::npos);
    return 0;
}
