#pragma once
// Serving the stored files on the local origins, with the security policy extended per response.

#include "framework/backend.hpp"
#include "framework/stored_files.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

using NonceSource = std::function<std::uint64_t()>;

// 8 bytes from the system's random source.
std::uint64_t random_nonce();

// The request's path without query or fragment, percent-decoded, one trailing "/" dropped;
// empty or "/" is "/index.html".
std::string local_request_path(std::string_view url);

// A content type chosen by the file's extension.
std::string_view content_type_for(std::string_view path) noexcept;

// Replaces every occurrence of `marker` in `text` by a fresh nonce; answers the nonces in order.
std::vector<std::string> replace_nonce_markers(std::string& text, std::string_view marker,
                                               const NonceSource& nonce);

// The policy extended with the nonces and hashes: style-src and script-src each gain "'self'"
// (when absent), then "'nonce-...'" per nonce, then the hashes, when they have any of either.
std::string extend_policy(std::string_view policy, const std::vector<std::string>& style_nonces,
                          const std::vector<std::string>& style_hashes,
                          const std::vector<std::string>& script_nonces,
                          const std::vector<std::string>& script_hashes);

// The whole answer for one request on a local origin.
LocalResponse serve_stored_file(const StoredFiles& files, std::string_view policy,
                                std::string_view url, const NonceSource& nonce = random_nonce);

} // namespace framework
