// The local http origin is served on the custom scheme: both halves of the backend turn an
// address on the first into the same address on the second.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framework::gtk {

// "http://<local host>[:port]/path?query#fragment" becomes "<custom origin>/path?query#fragment";
// none for any other address (also for hosts that only begin like the local one).
inline std::optional<std::string> local_http_to_custom(std::string_view url,
                                                       std::string_view local_http_origin,
                                                       std::string_view custom_scheme_origin) {
    if (local_http_origin.empty() || url.substr(0, local_http_origin.size()) != local_http_origin) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(local_http_origin.size());
    if (!rest.empty() && rest.front() == ':') {
        const auto path = rest.find_first_of("/?#");
        rest = path == std::string_view::npos ? std::string_view{} : rest.substr(path);
    }
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
        return std::nullopt;
    }
    std::string rewritten(custom_scheme_origin);
    if (rest.empty() || rest.front() != '/') {
        rewritten.push_back('/');
    }
    rewritten.append(rest);
    return rewritten;
}

} // namespace framework::gtk
