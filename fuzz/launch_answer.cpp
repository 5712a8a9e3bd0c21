// The API's answer to a launch request, as the body of an HTTP answer, through the whole attempt
// (the client, the strict JSON reading, classify_answer). Properties: no crash; an answer that
// reads as JSON is sorted exactly as classify_answer sorts it; a launch id is the answer's string
// at data.launchCertificationExamEnvironment.launch.id; the failure's debug form, which the log
// writes, is one line without control characters.

#include "check.hpp"
#include "orlu/app/launcher.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Answers every exchange with the fuzzer's body.
class BodyTransport final : public orlu::http::Transport {
public:
    explicit BodyTransport(std::string body) : m_body(std::move(body)) {}
    orlu::Result<orlu::http::Response> exchange(const orlu::http::Exchange&) override {
        return orlu::http::Response{200, {{"Content-Type", "application/json"}}, m_body};
    }

private:
    std::string m_body;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(orlu::fuzz::text_of(data, size));
    auto client = orlu::app::launch_agent(std::make_unique<BodyTransport>(body),
                                          [](std::string_view) { return std::nullopt; });
    const auto result = orlu::app::request_launch(client, "https://api.kestrova.example/graphql");

    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_discarded())
        ORLU_FUZZ_CHECK(result == orlu::app::classify_answer(parsed));
    if (const auto* id = std::get_if<std::string>(&result)) {
        const auto at =
            nlohmann::json::json_pointer("/data/launchCertificationExamEnvironment/launch/id");
        ORLU_FUZZ_CHECK(!parsed.is_discarded() && parsed.is_object() && parsed.contains(at));
        ORLU_FUZZ_CHECK(parsed.at(at) == *id);
        return 0;
    }
    const auto& error = std::get<orlu::app::LaunchError>(result);
    if (parsed.is_discarded())
        ORLU_FUZZ_CHECK(error.kind == orlu::app::LaunchError::Kind::Unreachable);
    for (const char c : orlu::app::debug_form(error)) {
        const auto byte = static_cast<unsigned char>(c);
        ORLU_FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    }
    return 0;
}
