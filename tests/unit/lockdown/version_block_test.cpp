/*
 * Builds version resources in memory and checks how strings are found, cleaned and bounded when
 * read from them. VersionBlock keeps one byte array and maps query texts to offsets and lengths in
 * it, and query() wraps those maps in a callable for the code under test. A test fills the block
 * first and then passes block() and query() together, because the answers are judged against the
 * range of those same bytes.
 */
#include "orlu/lockdown_windows/version_block.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace orlu::lockdown_windows {
namespace {

// A version block laid out by hand, with the answers VerQueryValueW would give for it.
class VersionBlock {
public:
    // Appends raw bytes and answers `query` with them (length in the query's own units).
    void add(std::u16string query, const void* bytes, std::size_t size, std::uint32_t length) {
        // The answer is kept as an offset, since a later resize may move the bytes and leave a
        // pointer dangling.
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + size);
        std::memcpy(m_bytes.data() + at, bytes, size);
        m_answers[std::move(query)] = {at, length};
    }
    // On a little-endian machine the low half of a translation, the language, is stored first:
    // 0x04b00409 is looked up as "040904b0". The length is given in bytes, and the extra bytes
    // stay zero at the end.
    void add_translations(std::vector<std::uint32_t> translations, std::size_t extra_bytes = 0) {
        std::vector<std::byte> bytes(translations.size() * 4 + extra_bytes);
        std::memcpy(bytes.data(), translations.data(), translations.size() * 4);
        add(u"\\VarFileInfo\\Translation", bytes.data(), bytes.size(),
            static_cast<std::uint32_t>(bytes.size()));
    }
    void add_string(std::u16string query, std::u16string value) {
        // Size counts bytes but length counts UTF-16 units: "a.exe" adds 10 bytes with length 5,
        // and no terminating NUL.
        add(std::move(query), value.data(), value.size() * 2,
            static_cast<std::uint32_t>(value.size()));
    }
    // Answers `query` with a pointer `offset` bytes from the start and `length` units.
    void answer_raw(std::u16string query, std::ptrdiff_t offset, std::uint32_t length) {
        // Nothing is appended and the range isn't checked, so a test can point before or past the
        // block.
        m_raw[std::move(query)] = {offset, length};
    }

    std::span<const std::byte> block() const { return m_bytes; }
    VersionQuery query() const {
        // The callable holds `this`, so it must not outlive the block, and the pointers it returns
        // hold until the next add. A raw answer wins over an added one for the same query.
        return [this](std::u16string_view text) -> std::optional<RawVersionValue> {
            const std::u16string key(text);
            if (const auto raw = m_raw.find(key); raw != m_raw.end())
                return RawVersionValue{m_bytes.data() + raw->second.first, raw->second.second};
            const auto found = m_answers.find(key);
            if (found == m_answers.end())
                return std::nullopt;
            return RawVersionValue{m_bytes.data() + found->second.first, found->second.second};
        };
    }

private:
    std::vector<std::byte> m_bytes;
    std::map<std::u16string, std::pair<std::size_t, std::uint32_t>> m_answers;
    std::map<std::u16string, std::pair<std::ptrdiff_t, std::uint32_t>> m_raw;
};

TEST(VersionString, TriesTheBlocksTranslationsInOrder) {
    VersionBlock block;
    // The first translation reads "040704e4", which has no string, so the search must go on to
    // "040904b0".
    block.add_translations({0x04e40407, 0x04b00409});
    block.add_string(u"\\StringFileInfo\\040904b0\\OriginalFilename", u"Zoom.exe");
    EXPECT_EQ(version_string_in_block(block.block(), u"OriginalFilename", block.query()),
              "Zoom.exe");
}

TEST(VersionString, FallsBackToTheTwoFixedTranslations) {
    VersionBlock block;
    // The table names just "040704b0", which has no string; the value must come from the fixed
    // "040904e4".
    block.add_translations({0x04b00407});
    block.add_string(u"\\StringFileInfo\\040904e4\\FileDescription", u"Zoom Workplace");
    EXPECT_EQ(version_string_in_block(block.block(), u"FileDescription", block.query()),
              "Zoom Workplace");
}

TEST(VersionString, IsNoneWithoutATranslationTableEvenWhenTheUsualBlockExists) {
    VersionBlock block;
    // The string is in place, yet without a translation table not even the fixed translations are
    // tried.
    block.add_string(u"\\StringFileInfo\\040904b0\\OriginalFilename", u"Zoom.exe");
    EXPECT_EQ(version_string_in_block(block.block(), u"OriginalFilename", block.query()),
              std::nullopt);
}

TEST(VersionString, IgnoresATrailingPartOfATranslation) {
    VersionBlock block;
    // Six bytes hold one whole translation of four; the two left over must not be read as another.
    block.add_translations({0x04b00409}, 2);
    block.add_string(u"\\StringFileInfo\\040904b0\\OriginalFilename", u"a.exe");
    EXPECT_EQ(version_string_in_block(block.block(), u"OriginalFilename", block.query()), "a.exe");
}

TEST(StringFileInfo, DropsTrailingNulsAndTrimsWhiteSpace) {
    VersionBlock block;
    // The NULs are appended singly because a string built from a literal ends at its first NUL.
    // They must be dropped before the trimming, or they would shield the spaces in front of them.
    block.add_string(u"\\StringFileInfo\\040904b0\\OriginalFilename",
                     std::u16string(u"  Zoom.exe \u00A0") + u'\0' + u'\0');
    EXPECT_EQ(string_file_info(block.block(), u"OriginalFilename", 0x04b00409, block.query()),
              "Zoom.exe");
}

TEST(StringFileInfo, IsNoneWhenEmptyAfterTrimming) {
    VersionBlock block;
    block.add_string(u"\\StringFileInfo\\040904b0\\FileDescription", u" \t ");
    EXPECT_EQ(string_file_info(block.block(), u"FileDescription", 0x04b00409, block.query()),
              std::nullopt);
}

TEST(StringFileInfo, ReplacesUnpairedSurrogates) {
    VersionBlock block;
    // 0xDC00 is a low surrogate with no high one before it, so it becomes U+FFFD, the bytes EF BF
    // BD.
    block.add_string(u"\\StringFileInfo\\040904b0\\FileDescription", std::u16string{u'A', 0xDC00});
    EXPECT_EQ(string_file_info(block.block(), u"FileDescription", 0x04b00409, block.query()),
              "A\xEF\xBF\xBD");
}

TEST(VerQueryValue, RefusesRangesOutsideTheBlock) {
    VersionBlock block;
    const std::u16string padding(8, u'x');
    block.add_string(u"\\pad", padding); // 16 bytes
    // Under \StringFileInfo a length counts UTF-16 units, elsewhere bytes. Eight units from 0 fill
    // the 16 bytes exactly, while seven units from 4 end at 4 + 14 = 18.
    block.answer_raw(u"\\StringFileInfo\\inside", 0, 8);
    block.answer_raw(u"\\StringFileInfo\\past-the-end", 4, 7);
    block.answer_raw(u"\\before", -1, 1);
    // Counted in bytes, 8 + 8 ends right at 16 and is accepted; 8 + 9 is one too far.
    block.answer_raw(u"\\bytes-inside", 8, 8);
    block.answer_raw(u"\\bytes-past", 8, 9);
    block.answer_raw(u"\\empty", 0, 0);
    EXPECT_EQ(ver_query_value(block.block(), u"\\StringFileInfo\\inside", block.query())->size(),
              16u);
    EXPECT_FALSE(ver_query_value(block.block(), u"\\StringFileInfo\\past-the-end", block.query()));
    EXPECT_FALSE(ver_query_value(block.block(), u"\\before", block.query()));
    EXPECT_EQ(ver_query_value(block.block(), u"\\bytes-inside", block.query())->size(), 8u);
    EXPECT_FALSE(ver_query_value(block.block(), u"\\bytes-past", block.query()));
    EXPECT_FALSE(ver_query_value(block.block(), u"\\empty", block.query()));
    EXPECT_FALSE(ver_query_value(block.block(), u"\\missing", block.query()));
}

} // namespace
} // namespace orlu::lockdown_windows
