#pragma once
// The application package: the fixed data the shell carries (identity, the local pages' security
// policy, the stored pages, the command permissions, the default window icon). All of it is decided
// at build time and never changes while the program runs.

#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/stored_files.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::app {

struct AppIdentity {
    static constexpr std::string_view product_name = "Kestrova Lockway";
    static constexpr std::string_view main_binary_name = "orlu";
    static constexpr std::string_view identifier = "com.kestrova.orlu";
    static constexpr std::string_view version = "1.0.2";
    static constexpr std::string_view platform_name = "windows";
};

// Covers only pages served on the local origin; the exam pages carry their own server's policy.
struct SecurityPolicy {
    static constexpr std::string_view text =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
};

// "'sha256-" + Base64 of SHA-256 over the script with CR LF turned into LF + "'".
using ScriptHash = std::string_view;

struct StoredPage {
    std::string_view path;               // begins with "/", relative to the folder "ui"
    std::span<const unsigned char> data; // the file's bytes as one Brotli stream
};

struct PageScriptHashes {
    std::string_view path;
    std::span<const ScriptHash> hashes; // the page's inline scripts
};

// What the build generates: the pages in the slots of a minimal perfect hash and the hashes.
struct StoredPageTables {
    std::uint64_t seed = 0;
    std::span<const StoredPage> slots;
    std::span<const ScriptHash> script_hashes; // every stored script, not-loading.js first
    std::span<const PageScriptHashes> page_hashes;
};

// The stored local pages. Static data: any thread may read it, and every get decompresses anew.
class StoredPages final : public framework::StoredFiles {
public:
    StoredPages(); // the pages built into the program
    explicit StoredPages(StoredPageTables tables) : m_tables(tables) {}

    // The file's bytes, or none when it is not stored or its stream does not decompress.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>>
    get(std::string_view path) const override;
    void
    entries(const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>&
                visit) const override;
    // The global script hashes, then those of the page's own inline scripts.
    [[nodiscard]] std::vector<std::string> script_hashes(std::string_view path) const override;

    [[nodiscard]] std::vector<std::string_view> paths() const;
    [[nodiscard]] std::span<const ScriptHash> global_script_hashes() const {
        return m_tables.script_hashes;
    }
    [[nodiscard]] const StoredPageTables& tables() const noexcept { return m_tables; }

private:
    [[nodiscard]] const StoredPage* find(std::string_view path) const noexcept;

    StoredPageTables m_tables;
};

// The same path hash the build's generator uses to place the pages.
std::uint64_t stored_page_hash(std::uint64_t seed, std::string_view path) noexcept;

inline constexpr std::array<std::string_view, 5> COMMAND_NAMES = {
    "briefing", "report_blocked", "request_exit", "start_sitting", "try_again"};

enum class PermissionKind { Allow, Deny };

// One permission of the program's own set: no description, no scope, every platform.
using CommandPermission = framework::Permission;

// "allow-" or "deny-", then the command's name with every "_" written as "-".
std::string permission_identifier(PermissionKind kind, std::string_view command);

// The program's own permission set: an allow and a deny permission for each command.
std::vector<CommandPermission> command_permissions();

// The table the framework checks: the program's set under the application's key (the framework
// adds its own sets, among them its zoom permission, when the application is built).
framework::PermissionTable permission_table();

// A grant of permissions to pages: no description, no single web views, every platform.
using PageCapability = framework::Capability;

// "exam-pages" (window "exam", one "origin/*" pattern per frontend origin, none without hosts)
// then "bundled-pages" (window "exam", the local pages), with their permissions in order.
std::vector<PageCapability> page_capabilities(const std::vector<std::string>& frontend_origins);

// Adds both capabilities for the managed `Config`'s frontend hosts; stops at the first error.
orlu::Result<void> add_page_capabilities(const framework::App& app);

// Rows from the top, four bytes a pixel (red, green, blue, alpha), with the width and height.
using RgbaImage = framework::Icon;

struct PackageConfig {
    AppIdentity identity;
    SecurityPolicy security_policy;
    std::string_view frontend_dist = "ui";
    std::vector<std::string_view> icon_files;
};

struct PackageInfo {
    std::string_view name = AppIdentity::product_name;
    std::string_view version = AppIdentity::version;
    std::vector<std::string_view> authors;
    std::string_view description;
    std::string_view package_name = "orlu-app";
};

struct PackageContext {
    PackageConfig config;
    PackageInfo package_info;
    std::optional<RgbaImage> default_window_icon;
    framework::PermissionTable permissions;
    std::shared_ptr<const StoredPages> pages;
};

// What the framework builds the application from; the package is moved into it.
framework::Context framework_context(PackageContext context);

// Builds the package once; start-up runs it on a thread with an 8 MiB stack.
PackageContext create_context();

// The executable's icon at the system's icon size as RGBA; none (after a warning) when it fails.
// Only Windows executables carry the icon resource; elsewhere this is none.
std::optional<RgbaImage> load_default_window_icon();

} // namespace orlu::app
