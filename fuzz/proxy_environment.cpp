// The proxy variables of the environment the shell starts in: the input is a proxy value, a line
// feed, then a NO_PROXY value. Properties: no crash; a chosen proxy has a host and a port above 0;
// no exclusion is empty, lower case holds throughout, and a host an exclusion names (with or
// without brackets) goes direct; without exclusions every host goes through the proxy.

#include "check.hpp"
#include "orlu/app/http.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = orlu::fuzz::text_of(data, size);
    const auto line_end = input.find('\n');
    const std::string proxy(input.substr(0, line_end));
    const std::optional<std::string> no_proxy =
        line_end == std::string_view::npos ? std::nullopt
                                           : std::optional(std::string(input.substr(line_end + 1)));

    const auto settings = orlu::http::proxy_from_environment(
        [&](std::string_view name) -> std::optional<std::string> {
            if (name == "http_proxy")
                return proxy;
            if (name == "NO_PROXY")
                return no_proxy;
            return std::nullopt;
        });
    if (!settings.proxy)
        return 0;
    ORLU_FUZZ_CHECK(!settings.proxy->host.empty() && settings.proxy->port != 0);
    for (const auto& pattern : settings.exclusions) {
        ORLU_FUZZ_CHECK(!pattern.empty());
        ORLU_FUZZ_CHECK(pattern.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
        // A pattern left with brackets of its own ("[[x]]") names no host a request could have.
        if (pattern.find_first_of("[]") != std::string::npos)
            continue;
        ORLU_FUZZ_CHECK(!settings.for_host(pattern));
        ORLU_FUZZ_CHECK(!settings.for_host("[" + pattern + "]"));
    }
    if (settings.exclusions.empty())
        for (const std::string_view host : {"a.example.", "127.0.0.1", "[::1]", "x"})
            ORLU_FUZZ_CHECK(settings.for_host(host) == settings.proxy);
    return 0;
}
