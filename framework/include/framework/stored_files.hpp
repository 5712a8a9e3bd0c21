#pragma once
// The files an application carries and serves on its local origin.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// The placeholders a build writes into the `nonce` attribute of each style (or script) element
// of an HTML page. Serving replaces every occurrence by a fresh nonce and allows it in the
// page's security policy.
inline constexpr std::string_view STYLE_NONCE_MARKER = "__FRAMEWORK_STYLE_NONCE__";
inline constexpr std::string_view SCRIPT_NONCE_MARKER = "__FRAMEWORK_SCRIPT_NONCE__";

class StoredFiles {
public:
    virtual ~StoredFiles() = default;

    // Called once when the application is built.
    virtual void setup() {}

    // The file's plain bytes, or none when the path ("/index.html") is not stored or its data
    // cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>>
    get(std::string_view path) const = 0;

    // Every (path, stored bytes) pair in table order; the bytes are the stored form.
    virtual void
    entries(const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>&
                visit) const = 0;

    // The script hashes ("'sha256-...'") the policy of the page at `path` allows: every stored
    // script's, then the page's own inline scripts'.
    [[nodiscard]] virtual std::vector<std::string> script_hashes(std::string_view path) const = 0;

    // The style hashes the page at `path` allows; none by default.
    [[nodiscard]] virtual std::vector<std::string> style_hashes(std::string_view path) const {
        (void)path;
        return {};
    }
};

} // namespace framework
