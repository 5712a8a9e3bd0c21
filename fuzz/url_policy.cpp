// An address the exam window is asked to show, as text, through parse_url and url_policy with the
// built-in allow-list and with a plain-HTTP host on a port. Properties: no crash; Allow only for a
// local page, an about: address, a listed frontend host (host and port, over a scheme it allows)
// on an exam path, or over https a sign-in host or a name below one; the serialized address
// parses again to itself and gets the same decision.

#include "check.hpp"
#include "orlu/core/build_settings.hpp"
#include "orlu/core/config.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

bool on_exam_path(std::string_view path, const orlu::FrontendSettings& settings) {
    return std::any_of(
        settings.exam_paths.begin(), settings.exam_paths.end(),
        [&](const std::string& exam) { return path == exam || path.starts_with(exam + "/"); });
}

bool listed(const orlu::Url& url, const orlu::FrontendSettings& settings) {
    std::string scheme(url.get_protocol());
    scheme.pop_back();
    if (scheme == orlu::build::LOCAL_SCHEME || scheme == "about")
        return true;
    const std::string hostname = lowered(url.get_hostname());
    if (scheme == "http" && hostname == orlu::build::LOCAL_HOST)
        return true;
    const std::string host = lowered(url.get_host()); // with ":port" when there is one
    for (const auto& entry : settings.hosts)
        if (entry.host == host && (scheme == "https" || (scheme == "http" && !entry.secure)))
            return on_exam_path(url.get_pathname(), settings);
    if (scheme != "https")
        return false;
    return std::any_of(settings.sign_in_hosts.begin(), settings.sign_in_hosts.end(),
                       [&](const std::string& sign_in) {
                           return hostname == sign_in || hostname.ends_with("." + sign_in);
                       });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orlu::FrontendSettings built_in = orlu::built_in_frontend();
    static const orlu::FrontendSettings plain = [] {
        auto settings = orlu::frontend_for("127.0.0.1:18443");
        settings.hosts.push_back({"exam.test", false});
        return settings;
    }();

    const auto url = orlu::parse_url(orlu::fuzz::text_of(data, size));
    if (!url)
        return 0;
    const auto again = orlu::parse_url(url->get_href());
    ORLU_FUZZ_CHECK(again && again->get_href() == url->get_href());
    for (const auto* settings : {&built_in, &plain}) {
        const auto decision = orlu::url_policy(*settings, *url);
        if (decision == orlu::UrlDecision::Allow)
            ORLU_FUZZ_CHECK(listed(*url, *settings));
        ORLU_FUZZ_CHECK(orlu::url_policy(*settings, *again) == decision);
    }
    return 0;
}
