/*
 * Decides whether a page in a window may call a command, from named permissions and the
 * capabilities that hand them to windows. Acl::add turns a capability's permission names into
 * pointers into the PermissionTable once, and Acl::check walks the stored entries on each call.
 * Remote pages are compared with URL patterns after the same parser has normalised both sides.
 * What no capability grants is refused, and a denial beats a grant. m_lock guards the list of
 * capabilities; the table is read outside it, so it has to be filled first.
 */
#include "framework/acl.hpp"

#include "framework/glob.hpp"
#include "framework/origins.hpp"
#include "orlu/base/process.hpp"

#include <ada.h>
#include <algorithm>
#include <fmt/format.h>

namespace framework {
namespace {

// A word is non-empty, made of a-z, 0-9 and '-', and has no hyphen at either end: `allow-message`
// passes, `-x`, `x-` and `Allow` do not. The empty test comes first because front() and back()
// need a character.
bool valid_word(std::string_view word) noexcept {
    if (word.empty() || word.front() == '-' || word.back() == '-')
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Folds ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct PatternParts {
    std::string scheme;
    std::string authority; // host, and ":port" when it is not the scheme's default
    std::string path;
};

std::optional<PatternParts> split_pattern(std::string_view pattern) {
    const auto separator = pattern.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return std::nullopt;
    PatternParts parts;
    parts.scheme = lower(pattern.substr(0, separator));
    auto rest = pattern.substr(separator + 3);
    const auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    if (authority.empty())
        return std::nullopt;
    parts.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The pattern's host is normalised as an address would be (case, default port).
    auto parsed =
        ada::parse<ada::url_aggregator>(parts.scheme + "://" + std::string(authority) + "/");
    if (!parsed)
        return std::nullopt;
    parts.authority = std::string(parsed->get_host());
    return parts;
}

#ifdef _WIN32
constexpr std::string_view THIS_PLATFORM = "windows";
#else
constexpr std::string_view THIS_PLATFORM = "linux";
#endif

// An unset list means every platform, while a list that is set but empty means none.
bool for_this_platform(const std::optional<std::vector<std::string>>& platforms) {
    return !platforms ||
           std::find(platforms->begin(), platforms->end(), THIS_PLATFORM) != platforms->end();
}

} // namespace

// Adding under a key that exists appends to its set. Growth can move the entries, so pointers that
// find returned earlier for that key may no longer hold.
void PermissionTable::add_set(std::string key, std::vector<Permission> permissions) {
    auto& set = m_sets[std::move(key)];
    for (auto& permission : permissions)
        set.push_back(std::move(permission));
}

// The last colon parts key from name: `core:webview:allow-set-webview-zoom` looks in the set
// `core:webview` for `allow-set-webview-zoom`. A name without a colon is sought under APP_KEY.
// Among duplicates the first added wins; an unknown key or name gives null.
const Permission* PermissionTable::find(std::string_view identifier) const {
    std::string_view key = APP_KEY;
    std::string_view name = identifier;
    if (const auto colon = identifier.rfind(':'); colon != std::string_view::npos) {
        key = identifier.substr(0, colon);
        name = identifier.substr(colon + 1);
    }
    auto set = m_sets.find(key);
    if (set == m_sets.end())
        return nullptr;
    for (const auto& permission : set->second)
        if (permission.identifier == name)
            return &permission;
    return nullptr;
}

bool is_valid_permission_identifier(std::string_view identifier) noexcept {
    if (identifier.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        const auto colon = identifier.find(':', start);
        // On the last word colon is npos, and substr cuts the oversized count to the end of the
        // text. `a::b` and `a:` fail here because one of their words is empty.
        if (!valid_word(identifier.substr(start, colon - start)))
            return false;
        if (colon == std::string_view::npos)
            return true;
        start = colon + 1;
    }
}

CapabilityBuilder::CapabilityBuilder(std::string identifier) {
    m_capability.identifier = std::move(identifier);
}

CapabilityBuilder& CapabilityBuilder::description(std::string text) {
    m_capability.description = std::move(text);
    return *this;
}

CapabilityBuilder& CapabilityBuilder::window(std::string label) {
    m_capability.windows.push_back(std::move(label));
    return *this;
}

CapabilityBuilder& CapabilityBuilder::webview(std::string label) {
    m_capability.webviews.push_back(std::move(label));
    return *this;
}

CapabilityBuilder& CapabilityBuilder::local(bool on) {
    m_capability.local = on;
    return *this;
}

CapabilityBuilder& CapabilityBuilder::remote(std::string pattern) {
    if (!m_capability.remote)
        m_capability.remote.emplace();
    m_capability.remote->push_back(std::move(pattern));
    return *this;
}

CapabilityBuilder& CapabilityBuilder::permission(std::string identifier) {
    // A malformed name goes to must_not_fail at once, whereas a well-formed name that the table
    // lacks is reported later, as an error from Acl::add.
    if (!is_valid_permission_identifier(identifier))
        orlu::process::must_not_fail(fmt::format("invalid permission identifier '{}'", identifier),
                                     "framework");
    m_capability.permissions.push_back(std::move(identifier));
    return *this;
}

CapabilityBuilder& CapabilityBuilder::platform(std::string name) {
    if (!m_capability.platforms)
        m_capability.platforms.emplace();
    m_capability.platforms->push_back(std::move(name));
    return *this;
}

// Scheme and authority must be equal; only the path is a glob, and the page's query and fragment
// take no part. A parse failure or an exception counts as no match, so check then grants nothing
// through this pattern.
bool remote_pattern_matches(std::string_view pattern, std::string_view url) noexcept {
    try {
        auto parts = split_pattern(pattern);
        if (!parts)
            return false;
        auto page = ada::parse<ada::url_aggregator>(url);
        if (!page)
            return false;
        auto scheme = page->get_protocol();
        // get_protocol keeps the colon, as in `https:`, while the pattern's scheme has none.
        if (!scheme.empty() && scheme.back() == ':')
            scheme.remove_suffix(1);
        if (scheme != parts->scheme || page->get_host() != parts->authority)
            return false;
        return glob_matches(parts->path, page->get_pathname());
    } catch (...) {
        return false;
    }
}

// Names and patterns are all checked before the list changes, so a failed add leaves nothing
// behind. The stored pointers require the table's entries to stay where they are for as long as
// the capability is held.
orlu::Result<void> Acl::add(Capability capability) {
    Resolved resolved;
    for (const auto& identifier : capability.permissions) {
        const auto* permission = m_table.find(identifier);
        if (!permission)
            return orlu::make_error(
                fmt::format("capability `{}` names the permission `{}`, which the "
                            "permission table does not hold",
                            capability.identifier, identifier));
        resolved.permissions.push_back(permission);
    }
    if (capability.remote)
        for (const auto& pattern : *capability.remote)
            if (!split_pattern(pattern))
                return orlu::make_error(fmt::format("capability `{}` has the invalid remote URL "
                                                    "pattern `{}`",
                                                    capability.identifier, pattern));
    // The duplicate search and the insertion share one lock, so two threads adding the same
    // identifier cannot both succeed.
    std::lock_guard guard(m_lock);
    for (const auto& existing : m_capabilities)
        if (existing.capability.identifier == capability.identifier)
            return orlu::make_error(
                fmt::format("a capability `{}` was added already", capability.identifier));
    resolved.capability = std::move(capability);
    m_capabilities.push_back(std::move(resolved));
    return {};
}

orlu::Result<void> Acl::check(std::string_view command, std::string_view window,
                              std::string_view webview, std::string_view page_url) const {
    // A page is judged either as local, by the capability's flag, or as remote, by its patterns; a
    // local page is not tried against the patterns.
    const bool local_page = is_local_url(page_url);
    bool allowed = false;
    bool denied = false;
    std::lock_guard guard(m_lock);
    for (const auto& entry : m_capabilities) {
        const auto& capability = entry.capability;
        // Labels are compared exactly, and a match on either the window or the webview is enough.
        const bool for_window = std::find(capability.windows.begin(), capability.windows.end(),
                                          window) != capability.windows.end() ||
                                std::find(capability.webviews.begin(), capability.webviews.end(),
                                          webview) != capability.webviews.end();
        if (!for_window || !for_this_platform(capability.platforms))
            continue;
        bool covers = false;
        if (local_page) {
            covers = capability.local;
        } else if (capability.remote) {
            covers = std::any_of(
                capability.remote->begin(), capability.remote->end(),
                [&](const std::string& p) { return remote_pattern_matches(p, page_url); });
        }
        if (!covers)
            continue;
        // The walk does not stop at the first grant, since a later entry may deny. If one matching
        // capability holds `allow-message` and another `deny-message`, both flags end up true and
        // the command is refused.
        for (const auto* permission : entry.permissions) {
            if (!for_this_platform(permission->platforms))
                continue;
            if (std::find(permission->allow.begin(), permission->allow.end(), command) !=
                permission->allow.end())
                allowed = true;
            if (std::find(permission->deny.begin(), permission->deny.end(), command) !=
                permission->deny.end())
                denied = true;
        }
    }
    // A denial anywhere outweighs every grant.
    if (allowed && !denied)
        return {};
    return orlu::make_error(fmt::format("Command {} not allowed by ACL", command));
}

} // namespace framework
