#pragma once
// The issuer and subject names of an X.509 certificate, found by walking its DER encoding. The TLS
// trust on Linux uses them only to pick which root certificates to hand to the TLS library's own
// verification: a wrong answer here can make a chain untrusted, never trusted.

#include <optional>
#include <string_view>

namespace orlu::http {

struct CertificateNames {
    std::string_view issuer;  // the whole DER element of the issuer's Name
    std::string_view subject; // the whole DER element of the subject's Name
};

// Both names as views into `der`; nothing when `der` is not a certificate's DER encoding.
std::optional<CertificateNames> certificate_names(std::string_view der) noexcept;

} // namespace orlu::http
