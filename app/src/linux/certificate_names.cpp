#include "orlu/app/certificate_names.hpp"

#include <cstddef>
#include <cstdint>

namespace orlu::http {

namespace {

constexpr std::uint8_t SEQUENCE = 0x30;
constexpr std::uint8_t INTEGER = 0x02;
constexpr std::uint8_t EXPLICIT_VERSION = 0xA0;

struct Element {
    std::uint8_t tag = 0;
    std::string_view whole;
    std::string_view content;
};

// The next element of `rest`, which then starts after it. Only definite lengths of up to four
// bytes, as DER has them; nothing for anything that runs past the end.
std::optional<Element> next_element(std::string_view& rest) noexcept {
    if (rest.size() < 2)
        return std::nullopt;
    const auto tag = static_cast<std::uint8_t>(rest[0]);
    // Multi-byte tag numbers appear nowhere on the way to the names.
    if ((tag & 0x1F) == 0x1F)
        return std::nullopt;
    std::size_t length = static_cast<std::uint8_t>(rest[1]);
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || rest.size() < 2 + bytes)
            return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<std::uint8_t>(rest[2 + i]);
        header += bytes;
    }
    if (length > rest.size() - header)
        return std::nullopt;
    Element element{tag, rest.substr(0, header + length), rest.substr(header, length)};
    rest.remove_prefix(header + length);
    return element;
}

std::optional<Element> next_of(std::string_view& rest, std::uint8_t tag) noexcept {
    auto element = next_element(rest);
    if (!element || element->tag != tag)
        return std::nullopt;
    return element;
}

} // namespace

std::optional<CertificateNames> certificate_names(std::string_view der) noexcept {
    // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signature }
    // TBSCertificate ::= SEQUENCE { [0] version OPTIONAL, serialNumber, signature, issuer,
    //                               validity, subject, ... }
    auto certificate = next_of(der, SEQUENCE);
    if (!certificate)
        return std::nullopt;
    auto tbs = next_of(certificate->content, SEQUENCE);
    if (!tbs)
        return std::nullopt;
    auto fields = tbs->content;
    auto serial = next_element(fields);
    if (serial && serial->tag == EXPLICIT_VERSION)
        serial = next_element(fields);
    if (!serial || serial->tag != INTEGER)
        return std::nullopt;
    if (!next_of(fields, SEQUENCE)) // the signature algorithm
        return std::nullopt;
    const auto issuer = next_of(fields, SEQUENCE);
    if (!issuer || !next_of(fields, SEQUENCE)) // the validity
        return std::nullopt;
    const auto subject = next_of(fields, SEQUENCE);
    if (!subject)
        return std::nullopt;
    return CertificateNames{issuer->whole, subject->whole};
}

} // namespace orlu::http
