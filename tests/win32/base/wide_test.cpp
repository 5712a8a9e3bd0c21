// The wchar_t spelling agrees with what the system's own conversion makes of the same text.
#include "orlu/base/win32/wide.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace orlu::base::win32 {
namespace {

std::wstring system_wide(const std::string& text) {
    // The first call, with no buffer, only measures. The length is passed explicitly, so no
    // terminator is counted or written.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

TEST(Wide, AgreesWithTheSystemOnValidText) {
    // The samples hold characters of one, two, three and four bytes in UTF-8; the four-byte one
    // becomes a surrogate pair in UTF-16.
    for (const std::string text : {"orlu.log", "Zo\xC3\xB6m", "\xF0\x9F\x98\x80 \xE2\x82\xAC"}) {
        EXPECT_EQ(wide(text), system_wide(text));
        EXPECT_EQ(narrow(wide(text)), text);
    }
}

TEST(Narrow, ReplacesOrRefusesALoneSurrogate) {
    const std::wstring lone = {L'a', static_cast<wchar_t>(0xD800)};
    // The lone half becomes U+FFFD, which is EF BF BD in UTF-8, while the strict form gives no
    // value.
    EXPECT_EQ(narrow(lone), "a\xEF\xBF\xBD");
    EXPECT_FALSE(narrow_strict(lone).has_value());
    EXPECT_EQ(narrow_strict(L"ok"), "ok");
}

} // namespace
} // namespace orlu::base::win32
