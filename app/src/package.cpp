/*
 * Serves the pages stored in the program and builds the permissions, capabilities and context that
 * the framework works with. Pages lie Brotli-compressed in the tables of package_data; a lookup
 * hashes the path to one slot and decompresses what it finds there. Permissions are derived from
 * the command names, and capabilities refer to them through the same identifier function.
 * create_context gathers the parts and framework_context moves them into the framework's own type,
 * while the capabilities are added to an app that already holds its Config.
 */
#include "orlu/app/package.hpp"

#include "orlu/core/config.hpp"
#include "package_data.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace orlu::app {

namespace {

constexpr std::size_t CHUNK = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};

// Output grows chunk by chunk, so the decompressed size need not be known. A truncated or damaged
// stream gives nullopt, not the part decoded so far.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const unsigned char> stream) {
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[CHUNK];
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        std::size_t available_out = CHUNK;
        std::uint8_t* next_out = chunk;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out is the room left: with 1000 of 4096 bytes free, 3096 are appended. This
        // comes before the result is examined because the last call can deliver bytes too.
        out.insert(out.end(), chunk, chunk + (CHUNK - available_out));
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean it is not the stream that was stored.
            if (available_in != 0)
                return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        // The first call was already offered the whole stream, so there is nothing more to feed.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // truncated
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
        return std::nullopt;
    }
}

} // namespace

// FNV-1a with the seed mixed into the start value. The slot order of the tables depends on it, so
// a change here needs tables laid out anew.
std::uint64_t stored_page_hash(std::uint64_t seed, std::string_view path) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ seed;
    for (const char c : path) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
        // hash would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

StoredPages::StoredPages() : m_tables(package_data::TABLES) {}

// Looks at one slot and never probes further, so the seed must give each stored path a slot of its
// own. With 8 slots, a hash of 21 leads to slot 5 alone.
const StoredPage* StoredPages::find(std::string_view path) const noexcept {
    // An empty table would make the modulo below divide by zero.
    if (m_tables.slots.empty())
        return nullptr;
    const StoredPage& slot =
        m_tables.slots[stored_page_hash(m_tables.seed, path) % m_tables.slots.size()];
    // Unknown paths land on some slot as well; only this comparison tells them apart.
    return slot.path == path ? &slot : nullptr;
}

// nullopt means either an unknown path or a stream that did not decode. Nothing is cached: each
// call decompresses again.
std::optional<std::vector<std::uint8_t>> StoredPages::get(std::string_view path) const {
    const StoredPage* page = find(path);
    if (page == nullptr)
        return std::nullopt;
    return decompress(page->data);
}

// Passes the compressed bytes as stored, in slot order.
void StoredPages::entries(
    const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>& visit)
    const {
    for (const StoredPage& page : m_tables.slots)
        visit(page.path, page.data);
}

std::vector<std::string_view> StoredPages::paths() const {
    std::vector<std::string_view> paths;
    paths.reserve(m_tables.slots.size());
    for (const StoredPage& page : m_tables.slots)
        paths.push_back(page.path);
    return paths;
}

// The hashes common to all pages come first, then the page's own. An unknown path still gets the
// common ones.
std::vector<std::string> StoredPages::script_hashes(std::string_view path) const {
    std::vector<std::string> hashes(m_tables.script_hashes.begin(), m_tables.script_hashes.end());
    for (const PageScriptHashes& page : m_tables.page_hashes) {
        if (page.path == path)
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
    return hashes;
}

// Allow with "request_exit" gives "allow-request-exit".
std::string permission_identifier(PermissionKind kind, std::string_view command) {
    std::string identifier = kind == PermissionKind::Allow ? "allow-" : "deny-";
    for (const char c : command)
        identifier.push_back(c == '_' ? '-' : c);
    return identifier;
}

// Makes an allow and a deny permission per command, each naming the command in just one of its two
// lists.
std::vector<CommandPermission> command_permissions() {
    std::vector<CommandPermission> permissions;
    for (const PermissionKind kind : {PermissionKind::Allow, PermissionKind::Deny}) {
        for (const std::string_view command : COMMAND_NAMES) {
            CommandPermission permission{.identifier = permission_identifier(kind, command),
                                         .description = std::nullopt,
                                         .allow = {},
                                         .deny = {}};
            (kind == PermissionKind::Allow ? permission.allow : permission.deny)
                .emplace_back(command);
            permissions.push_back(std::move(permission));
        }
    }
    return permissions;
}

framework::PermissionTable permission_table() {
    framework::PermissionTable table;
    table.add_app_permissions(command_permissions());
    return table;
}

// Both capabilities cover the "exam" window, and the page's source decides which applies: remote
// pages of the given origins, or local ones. Only local pages get the briefing, start and retry
// commands.
std::vector<PageCapability> page_capabilities(const std::vector<std::string>& frontend_origins) {
    framework::CapabilityBuilder exam("exam-pages");
    exam.window("exam").local(false);
    for (const std::string& origin : frontend_origins)
        exam.remote(origin + "/*");
    exam.permission(permission_identifier(PermissionKind::Allow, "request_exit"))
        .permission(permission_identifier(PermissionKind::Allow, "report_blocked"))
        .permission(std::string(framework::ZOOM_PERMISSION));

    framework::CapabilityBuilder bundled("bundled-pages");
    bundled.window("exam").local(true);
    for (const std::string_view command :
         {"request_exit", "briefing", "start_sitting", "try_again"})
        bundled.permission(permission_identifier(PermissionKind::Allow, command));

    std::vector<PageCapability> capabilities;
    capabilities.push_back(std::move(exam).build());
    capabilities.push_back(std::move(bundled).build());
    return capabilities;
}

// The app must already hold a Config. The first failure is returned, and a capability added before
// it is not taken back.
orlu::Result<void> add_page_capabilities(const framework::App& app) {
    const Config& config = app.state<Config>();
    for (PageCapability& capability : page_capabilities(frontend_origins(config.frontend.hosts))) {
        ORLU_TRY(app.add_capability(std::move(capability)));
    }
    return {};
}

PackageContext create_context() {
    PackageContext context;
    context.config.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                 "icons/icon.icns", "icons/icon.ico"};
    context.package_info.description = "The locked-down shell for sitting Kestrova exams";
    // May be empty, as it is on Linux.
    context.default_window_icon = load_default_window_icon();
    context.permissions = permission_table();
    context.pages = std::make_shared<const StoredPages>();
    return context;
}

// Takes the context by value so that its pages, permissions and icon can be moved out.
framework::Context framework_context(PackageContext context) {
    framework::Context out;
    out.identity = framework::Identity{std::string(AppIdentity::product_name),
                                       std::string(AppIdentity::identifier),
                                       std::string(AppIdentity::version)};
    out.security_policy = std::string(SecurityPolicy::text);
    out.stored_files = std::move(context.pages);
    out.permissions = std::move(context.permissions);
    out.default_window_icon = std::move(context.default_window_icon);
    return out;
}

} // namespace orlu::app
