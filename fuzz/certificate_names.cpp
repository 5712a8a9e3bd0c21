// A server's certificate as the TLS handshake hands it over (DER), read for its issuer and subject
// names when the chain's root is looked up. Properties: no crash; both names lie inside the input,
// in order (issuer first), and each is one whole DER SEQUENCE whose length covers it exactly; the
// input's leading SEQUENCE covers both.

#include "orlu/app/certificate_names.hpp"

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The length a DER element's header gives, with the header's own size; nothing for a bad header.
std::size_t element_size(std::string_view element) {
    if (element.size() < 2)
        return 0;
    std::size_t length = static_cast<std::uint8_t>(element[1]);
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        if (element.size() < 2 + bytes)
            return 0;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<std::uint8_t>(element[2 + i]);
        header += bytes;
    }
    return header + length;
}

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = orlu::fuzz::text_of(data, size);
    const auto names = orlu::http::certificate_names(input);
    if (!names)
        return 0;
    for (const auto name : {names->issuer, names->subject}) {
        ORLU_FUZZ_CHECK(inside(name, input));
        ORLU_FUZZ_CHECK(!name.empty() && static_cast<std::uint8_t>(name[0]) == 0x30);
        ORLU_FUZZ_CHECK(element_size(name) == name.size());
    }
    ORLU_FUZZ_CHECK(names->issuer.data() + names->issuer.size() <= names->subject.data());
    ORLU_FUZZ_CHECK(static_cast<std::uint8_t>(input[0]) == 0x30);
    ORLU_FUZZ_CHECK(element_size(input) <= input.size());
    ORLU_FUZZ_CHECK(names->subject.data() + names->subject.size() <=
                    input.data() + element_size(input));
    return 0;
}
