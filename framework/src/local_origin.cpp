#include "framework/local_origin.hpp"

#include "orlu/base/log.hpp"

#include <ada.h>
#include <fmt/format.h>
#include <random>

namespace framework {
namespace {

constexpr std::string_view TARGET = "framework::local_origin";

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const auto semicolon = policy.find(';');
        auto part = trim(policy.substr(0, semicolon));
        policy =
            semicolon == std::string_view::npos ? std::string_view{} : policy.substr(semicolon + 1);
        if (part.empty())
            continue;
        Directive directive;
        while (!part.empty()) {
            const auto space = part.find_first_of(" \t");
            auto word = part.substr(0, space);
            if (!word.empty()) {
                if (directive.name.empty())
                    directive.name = std::string(word);
                else
                    directive.sources.emplace_back(word);
            }
            part = space == std::string_view::npos ? std::string_view{} : trim(part.substr(space));
        }
        directives.push_back(std::move(directive));
    }
    return directives;
}

void extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::string>& nonces,
                      const std::vector<std::string>& hashes) {
    if (nonces.empty() && hashes.empty())
        return;
    Directive* directive = nullptr;
    for (auto& existing : directives)
        if (existing.name == name)
            directive = &existing;
    if (!directive) {
        directives.push_back(Directive{std::string(name), {}});
        directive = &directives.back();
    }
    if (std::find(directive->sources.begin(), directive->sources.end(), "'self'") ==
        directive->sources.end())
        directive->sources.emplace_back("'self'");
    for (const auto& nonce : nonces)
        directive->sources.push_back(fmt::format("'nonce-{}'", nonce));
    for (const auto& hash : hashes)
        directive->sources.push_back(hash);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

LocalResponse plain_response(int status, std::string_view text) {
    LocalResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body.assign(text.begin(), text.end());
    return response;
}

} // namespace

std::uint64_t random_nonce() {
    static thread_local std::random_device source;
    const std::uint64_t high = source();
    const std::uint64_t low = source();
    return (high << 32) | (low & 0xFFFFFFFFu);
}

std::string local_request_path(std::string_view url) {
    std::string path;
    if (auto parsed = ada::parse<ada::url_aggregator>(url)) {
        path = percent_decode(parsed->get_pathname());
    } else {
        // Not an address: take what stands before the query or fragment.
        auto end = url.find_first_of("?#");
        path = percent_decode(url.substr(0, end));
    }
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return "/index.html";
    if (path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

std::string_view content_type_for(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    std::string extension(name.substr(dot + 1));
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    struct Entry {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Entry TYPES[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    };
    for (const auto& entry : TYPES)
        if (entry.extension == extension)
            return entry.type;
    return "application/octet-stream";
}

std::vector<std::string> replace_nonce_markers(std::string& text, std::string_view marker,
                                               const NonceSource& nonce) {
    std::vector<std::string> nonces;
    if (marker.empty())
        return nonces;
    std::size_t at = 0;
    while ((at = text.find(marker, at)) != std::string::npos) {
        auto fresh = std::to_string(nonce());
        text.replace(at, marker.size(), fresh);
        at += fresh.size();
        nonces.push_back(std::move(fresh));
    }
    return nonces;
}

std::string extend_policy(std::string_view policy, const std::vector<std::string>& style_nonces,
                          const std::vector<std::string>& style_hashes,
                          const std::vector<std::string>& script_nonces,
                          const std::vector<std::string>& script_hashes) {
    auto directives = parse_policy(policy);
    extend_directive(directives, "style-src", style_nonces, style_hashes);
    extend_directive(directives, "script-src", script_nonces, script_hashes);
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty())
            out += "; ";
        out += directive.name;
        for (const auto& source : directive.sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

LocalResponse serve_stored_file(const StoredFiles& files, std::string_view policy,
                                std::string_view url, const NonceSource& nonce) {
    const auto requested = local_request_path(url);
    // A page of the application answers every path it does not store.
    const std::string candidates[] = {requested, requested + ".html", requested + "/index.html",
                                      "/index.html"};
    std::optional<std::vector<std::uint8_t>> data;
    std::string found;
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        data = files.get(candidates[i]);
        if (data) {
            found = candidates[i];
            break;
        }
        if (i + 1 < std::size(candidates))
            ORLU_DEBUG(TARGET, "asset `{}` not found; fallback to {}", candidates[i],
                       candidates[i + 1]);
    }
    if (!data) {
        auto error = fmt::format("asset not found: {}", requested);
        ORLU_DEBUG(TARGET, "{}", error);
        return plain_response(500, error);
    }

    LocalResponse response;
    response.status = 200;
    const auto type = content_type_for(found);
    response.headers.emplace_back("Content-Type", std::string(type));
    if (type == "text/html") {
        std::string page(data->begin(), data->end());
        auto style_nonces = replace_nonce_markers(page, STYLE_NONCE_MARKER, nonce);
        auto script_nonces = replace_nonce_markers(page, SCRIPT_NONCE_MARKER, nonce);
        auto extended = extend_policy(policy, style_nonces, files.style_hashes(found),
                                      script_nonces, files.script_hashes(found));
        if (!extended.empty())
            response.headers.emplace_back("Content-Security-Policy", std::move(extended));
        response.body.assign(page.begin(), page.end());
    } else {
        response.body = std::move(*data);
    }
    return response;
}

} // namespace framework
