/*
 * Answers lower-casing and printability questions by binary search over generated, sorted tables,
 * which are wrapped in spans so that the standard algorithms can run on them. The functions keep
 * no state between calls.
 */
#include "orlu/core/unicode.hpp"

#include "unicode_tables.hpp"

#include <algorithm>
#include <span>

namespace orlu::unicode {

namespace {

std::span<const tables::LowerMapping> lower_mappings() noexcept {
    return {tables::LOWER_MAPPINGS, tables::LOWER_MAPPINGS_SIZE};
}

std::span<const tables::CodePointRange> unprintable_ranges() noexcept {
    return {tables::UNPRINTABLE_RANGES, tables::UNPRINTABLE_RANGES_SIZE};
}

} // namespace

LowerCase lower_case(char32_t c) noexcept {
    LowerCase lower;
    const auto mappings = lower_mappings();
    const auto found = std::lower_bound(
        mappings.begin(), mappings.end(), c,
        [](const tables::LowerMapping& mapping, char32_t key) { return mapping.code_point < key; });
    // The search stops at the first mapping not below c, so for a character without a mapping it
    // lands on a later one or the end; that character is its own lower case.
    if (found == mappings.end() || found->code_point != c) {
        lower.code_points[0] = c;
        lower.size = 1;
        return lower;
    }
    std::copy_n(found->lower, found->size, lower.code_points.begin());
    lower.size = found->size;
    return lower;
}

bool is_printable(char32_t c) noexcept {
    if (c > MAX_CODE_POINT)
        return false;
    const auto ranges = unprintable_ranges();
    // The first range that ends at or after c; c is unprintable when that range has begun.
    const auto found = std::lower_bound(
        ranges.begin(), ranges.end(), c,
        [](const tables::CodePointRange& range, char32_t key) { return range.last < key; });
    // Given ranges 10-20 and 30-40, 25 finds 30-40, which starts later, so it is printable; 35
    // finds the same range and is not.
    return found == ranges.end() || found->first > c;
}

std::string_view database_version() noexcept {
    return tables::VERSION;
}

} // namespace orlu::unicode
