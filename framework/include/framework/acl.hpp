#pragma once
// Which page may call which command: permissions grouped in sets, and capabilities that grant
// permissions to the pages of windows (local pages, or remote pages matching "origin/*"-style
// patterns). Every call from a page is checked before its command runs.

#include "orlu/base/result.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// What a permission lets a command reach, as entries the command reads itself. The framework's
// built-in commands and the program's take none.
struct PermissionScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct Permission {
    std::string identifier; // within its set: "allow-request-exit"
    std::optional<std::string> description;
    std::vector<std::string> allow; // command names
    std::vector<std::string> deny;
    std::optional<PermissionScope> scope = std::nullopt;
    std::optional<std::vector<std::string>> platforms = std::nullopt; // none: every platform
};

// Permission sets by key. The application's own set has the reserved key APP_KEY and its
// permissions are named without a prefix ("allow-x"); a framework set's permissions are named
// "<key>:<identifier>" ("core:webview:allow-set-webview-zoom").
class PermissionTable {
public:
    static constexpr std::string_view APP_KEY = "__app__";

    void add_set(std::string key, std::vector<Permission> permissions);
    void add_app_permissions(std::vector<Permission> permissions) {
        add_set(std::string(APP_KEY), std::move(permissions));
    }

    // The permission a capability names, or none.
    [[nodiscard]] const Permission* find(std::string_view identifier) const;
    [[nodiscard]] const std::map<std::string, std::vector<Permission>, std::less<>>& sets() const {
        return m_sets;
    }

private:
    std::map<std::string, std::vector<Permission>, std::less<>> m_sets;
};

// The framework's own permission to set a web view's zoom factor, and its command.
inline constexpr std::string_view ZOOM_PERMISSION = "core:webview:allow-set-webview-zoom";
inline constexpr std::string_view ZOOM_COMMAND = "core:webview:set_webview_zoom";

// Lower-case words of letters, digits and hyphens (no hyphen at either end), joined by ":".
[[nodiscard]] bool is_valid_permission_identifier(std::string_view identifier) noexcept;

struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = false;
    std::optional<std::vector<std::string>> remote; // URL patterns; none covers no remote page
    std::vector<std::string> permissions;
    std::optional<std::vector<std::string>> platforms; // none: every platform
};

class CapabilityBuilder {
public:
    explicit CapabilityBuilder(std::string identifier);

    CapabilityBuilder& description(std::string text);
    CapabilityBuilder& window(std::string label);
    CapabilityBuilder& webview(std::string label);
    CapabilityBuilder& local(bool on);
    // "https://host/*": the origin, then a path in which "*" matches any run of characters.
    CapabilityBuilder& remote(std::string pattern);
    // Ends the program with "invalid permission identifier '{}'" when the identifier's form is
    // not valid.
    CapabilityBuilder& permission(std::string identifier);
    CapabilityBuilder& platform(std::string name);

    [[nodiscard]] const Capability& capability() const { return m_capability; }
    [[nodiscard]] Capability build() && { return std::move(m_capability); }

private:
    Capability m_capability;
};

// A remote pattern matches a page address with the same scheme and host (and port) whose path
// matches the pattern's path; the query and fragment take no part.
[[nodiscard]] bool remote_pattern_matches(std::string_view pattern, std::string_view url) noexcept;

// The capabilities added so far, each resolved against the permission table.
class Acl {
public:
    explicit Acl(PermissionTable table) : m_table(std::move(table)) {}

    // Resolves the capability at once: every permission must be in the table.
    [[nodiscard]] orlu::Result<void> add(Capability capability);

    // Admitted, or "Command {} not allowed by ACL".
    [[nodiscard]] orlu::Result<void> check(std::string_view command, std::string_view window,
                                           std::string_view webview,
                                           std::string_view page_url) const;

    [[nodiscard]] const PermissionTable& table() const { return m_table; }

private:
    struct Resolved {
        Capability capability;
        std::vector<const Permission*> permissions;
    };

    PermissionTable m_table;
    mutable std::mutex m_lock;
    std::vector<Resolved> m_capabilities;
};

} // namespace framework
