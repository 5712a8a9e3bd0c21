/*
 * Decides whether a URL is one of the application's own, judging by the parsed scheme and host.
 */
#include "framework/origins.hpp"

#include <ada.h>

namespace framework {

bool is_local_url(std::string_view url) noexcept {
    auto parsed = ada::parse<ada::url_aggregator>(url);
    if (!parsed)
        return false;
    auto scheme = parsed->get_protocol();
    if (!scheme.empty() && scheme.back() == ':')
        scheme.remove_suffix(1);
    if (scheme == LOCAL_SCHEME)
        return true;
    // The port is not compared, as get_hostname leaves it out.
    return scheme == "http" && parsed->has_hostname() && parsed->get_hostname() == LOCAL_HOST;
}

} // namespace framework
