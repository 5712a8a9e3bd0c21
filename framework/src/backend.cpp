/*
 * Supplies the backend-independent parts of the interface: header lookup in local responses, and
 * answers to page calls sent as script.
 */
#include "framework/backend.hpp"

#include <fmt/format.h>

namespace framework {
namespace {

bool same_header_name(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

// Names match whatever their ASCII case, so `content-type` finds `Content-Type`, and the first
// match wins. The view points into `headers` and lasts only while they are unchanged.
std::optional<std::string_view> LocalResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_header_name(key, name))
            return std::string_view(value);
    return std::nullopt;
}

// The value enters the script unquoted, so it must already be a JavaScript expression.
void NativeWindow::deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) {
    // A page that navigated away has no pending call with this id; its bridge ignores it.
    (void)eval(fmt::format("window.__frameworkAnswer && window.__frameworkAnswer({}, {}, {});", id,
                           ok ? "true" : "false", value));
}

} // namespace framework
