#pragma once
// The tables the build generates from the Unicode Character Database (tools/unicode_tables.py).

#include <cstddef>

namespace orlu::unicode::tables {

// A code point whose full lower-case form is not itself, and that form.
struct LowerMapping {
    char32_t code_point;
    unsigned char size;
    char32_t lower[3];
};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The database's version, such as "15.0.0".
extern const char* const VERSION;

// Sorted by code point.
extern const LowerMapping LOWER_MAPPINGS[];
extern const std::size_t LOWER_MAPPINGS_SIZE;

// Sorted, disjoint and not adjacent.
extern const CodePointRange UNPRINTABLE_RANGES[];
extern const std::size_t UNPRINTABLE_RANGES_SIZE;

} // namespace orlu::unicode::tables
