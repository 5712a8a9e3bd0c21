#pragma once
// The framework's local origins, fixed by the build: pages the application carries are served on
// "<LOCAL_SCHEME>://localhost" and on "http://<LOCAL_HOST>". Which one a backend loads them from is
// the backend's (Backend::local_origin); both count as local everywhere.

#include <string_view>

#ifndef FRAMEWORK_LOCAL_SCHEME
#error "FRAMEWORK_LOCAL_SCHEME comes from the build (the framework target's compile definitions)"
#endif
#ifndef FRAMEWORK_LOCAL_HOST
#error "FRAMEWORK_LOCAL_HOST comes from the build (the framework target's compile definitions)"
#endif

namespace framework {

inline constexpr std::string_view LOCAL_SCHEME = FRAMEWORK_LOCAL_SCHEME;
inline constexpr std::string_view LOCAL_HOST = FRAMEWORK_LOCAL_HOST;
inline constexpr std::string_view CUSTOM_SCHEME_ORIGIN = FRAMEWORK_LOCAL_SCHEME "://localhost";
inline constexpr std::string_view LOCAL_HTTP_ORIGIN = "http://" FRAMEWORK_LOCAL_HOST;

// True for an address on either local origin: the custom scheme (any host), or http with the
// local host name (any port).
bool is_local_url(std::string_view url) noexcept;

} // namespace framework
