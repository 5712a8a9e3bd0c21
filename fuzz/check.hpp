#pragma once
// What every fuzz target shares: a property check that stops the run with its statement.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orlu::fuzz {

// A broken property ends the run the way a crash does, so libFuzzer keeps the input.
[[noreturn]] inline void property_broken(const char* statement, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, statement);
    std::abort();
}

inline std::string_view text_of(const unsigned char* data, std::size_t size) noexcept {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace orlu::fuzz

#define ORLU_FUZZ_CHECK(statement)                                                                 \
    do {                                                                                           \
        if (!(statement))                                                                          \
            ::orlu::fuzz::property_broken(#statement, __FILE__, __LINE__);                         \
    } while (false)
