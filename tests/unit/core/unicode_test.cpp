/*
 * Checks lower-casing and printability against a UnicodeDatabase that reads the data files at run
 * time. Two tests sweep the code points from 0 to 0x10FFFF and turn both sides into comparable
 * values through the helpers here; two more use expected values written out by hand, so they hold
 * even if the database were misread.
 */
#include "orlu/core/unicode.hpp"
#include "unit/core/unicode_database.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>

using orlu::testing::UnicodeDatabase;

namespace {

// Enough to show a fault without flooding the output.
constexpr int MAX_REPORTED = 20;

// Takes only the first size entries, so a comparison with the database's vector covers length as
// well as content: U+0130 gives {0x69, 0x307}.
std::vector<char32_t> code_points(const orlu::unicode::LowerCase& lower) {
    return {lower.code_points.begin(), lower.code_points.begin() + lower.size};
}

// For failure messages: {0x69, 0x307} becomes "U+0069 U+0307". The separator depends on what has
// been written so far, so none leads the text.
std::string hex(const std::vector<char32_t>& text) {
    std::string out;
    for (const char32_t c : text)
        out += fmt::format("{}U+{:04X}", out.empty() ? "" : " ", static_cast<std::uint32_t>(c));
    return out;
}

bool printable_in(const UnicodeDatabase& database, char32_t c) {
    // The ASCII space is itself in category Zs, so it has to be let through before the set is
    // asked; U+00A0, also Zs, stays unprintable.
    static const std::set<std::string> unprintable = {"Cc", "Cf", "Cs", "Co",
                                                      "Cn", "Zs", "Zl", "Zp"};
    return c == U' ' || !unprintable.contains(database.category(c));
}

} // namespace

TEST(UnicodeLowerCase, AgreesWithTheDatabaseForEveryCodePoint) {
    const UnicodeDatabase database;
    // With no tables loaded, lower() would hand back each code point unchanged and the sweep would
    // report false differences, so the test stops here.
    ASSERT_TRUE(database.loaded());
    int differing = 0;
    for (char32_t c = 0; c < UnicodeDatabase::CODE_POINTS; ++c) {
        const auto expected = database.lower(c);
        const auto actual = code_points(orlu::unicode::lower_case(c));
        // The count goes up only on a mismatch and keeps rising after the messages stop, so the
        // final check shows the full number.
        if (actual != expected && ++differing <= MAX_REPORTED)
            ADD_FAILURE() << fmt::format("U+{:04X}: {} instead of {}",
                                         static_cast<std::uint32_t>(c), hex(actual), hex(expected));
    }
    EXPECT_EQ(differing, 0);
}

TEST(UnicodeLowerCase, MapsTheLettersTheLockdownMeetsAsTheDatabaseSays) {
    const struct {
        char32_t from;
        std::vector<char32_t> to;
    } cases[] = {
        {U'A', {U'a'}},         {U'a', {U'a'}}, {U'7', {U'7'}},
        {0x130, {U'i', 0x307}}, // capital I with dot above: the one two-code-point form
        {0x3A3, {0x3C3}},       // capital sigma, also at a word's end
        {0x1E9E, {0xDF}},       // capital sharp s
        {0xDF, {0xDF}},         // small sharp s stays
        {0x212A, {U'k'}},       // Kelvin sign
        {0x2126, {0x3C9}},      // Ohm sign
        {0xA7C0, {0xA7C1}},     // Latin Extended-D
        {0x2C80, {0x2C81}},     // Coptic
        {0x10570, {0x10597}},   // Vithkuqi
        {0x16E40, {0x16E60}},   // Medefaidrin
        {0x1E900, {0x1E922}},   // Adlam
        {0x10FFFF, {0x10FFFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_points(orlu::unicode::lower_case(c.from)), c.to)
            << fmt::format("U+{:04X}", static_cast<std::uint32_t>(c.from));
}

TEST(UnicodePrintable, AgreesWithTheDatabaseForEveryCodePoint) {
    const UnicodeDatabase database;
    // Without categories the database answers with an empty text, which is not in the unprintable
    // set, so every code point would be expected to be printable.
    ASSERT_TRUE(database.loaded());
    int differing = 0;
    for (char32_t c = 0; c < UnicodeDatabase::CODE_POINTS; ++c) {
        const bool expected = printable_in(database, c);
        if (orlu::unicode::is_printable(c) != expected && ++differing <= MAX_REPORTED)
            ADD_FAILURE() << fmt::format("U+{:04X} ({}) should be {}",
                                         static_cast<std::uint32_t>(c), database.category(c),
                                         expected ? "printable" : "unprintable");
    }
    EXPECT_EQ(differing, 0);
}

// Neighbours stand on either side of a change, such as 0x377 (printable) and 0x378 (not). 0x110000
// lies one past the last code point, where the sweep does not reach, and must be unprintable too.
TEST(UnicodePrintable, ChangesExactlyAtEachBoundary) {
    const struct {
        char32_t c;
        bool printable;
    } cases[] = {
        {0x00, false},    {0x1F, false},    {0x20, true},      {0x21, true},      {0x7E, true},
        {0x7F, false},    {0x9F, false},    {0xA0, false},     {0xA1, true},      {0xAC, true},
        {0xAD, false},    {0xAE, true},     {0x377, true},     {0x378, false},    {0x1FFE, true},
        {0x2000, false},  {0x200A, false},  {0x200B, false},   {0x200F, false},   {0x2010, true},
        {0x2027, true},   {0x2028, false},  {0x2029, false},   {0x202E, false},   {0x202F, false},
        {0x2030, true},   {0x205E, true},   {0x205F, false},   {0x2060, false},   {0x2FFF, false},
        {0x3000, false},  {0x3001, true},   {0xD7FB, true},    {0xD7FC, false},   {0xD800, false},
        {0xDFFF, false},  {0xE000, false},  {0xF8FF, false},   {0xF900, true},    {0xFEFC, true},
        {0xFEFF, false},  {0xFF01, true},   {0xFFFB, false},   {0xFFFC, true},    {0xFFFD, true},
        {0xFFFE, false},  {0xFFFF, false},  {0x10000, true},   {0x1F600, true},   {0xE0001, false},
        {0xEFFFF, false}, {0xF0000, false}, {0x10FFFD, false}, {0x10FFFF, false}, {0x110000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orlu::unicode::is_printable(c.c), c.printable)
            << fmt::format("U+{:04X}", static_cast<std::uint32_t>(c.c));
}

TEST(UnicodeTables, NameTheDatabaseTheyWereMadeFrom) {
    EXPECT_FALSE(orlu::unicode::database_version().empty());
    EXPECT_NE(orlu::unicode::database_version(), "unknown");
}
