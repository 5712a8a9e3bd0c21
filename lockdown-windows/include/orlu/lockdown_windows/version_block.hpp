#pragma once
// Reading one named string out of an image's version resource. The walk over the block is ours;
// only the lookup of a value inside it is the system's (VerQueryValueW), passed in as a function.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlu::lockdown_windows {

// What VerQueryValueW answered: the pointer and the length it gave (units as it counts them).
struct RawVersionValue {
    const std::byte* data = nullptr;
    std::uint32_t length = 0;
};
using VersionQuery = std::function<std::optional<RawVersionValue>(std::u16string_view query)>;

// The value's bytes: the lookup succeeded with a non-null pointer and a non-zero length, and the
// range (the length in UTF-16 units for StringFileInfo queries, in bytes otherwise) lies wholly
// inside the block.
std::optional<std::span<const std::byte>> ver_query_value(std::span<const std::byte> block,
                                                          std::u16string_view query,
                                                          const VersionQuery& raw_query);

// \StringFileInfo\<language><code page>\<name>, decoded, without trailing NULs and trimmed; none
// when empty. `translation` has the language in its low 16 bits and the code page in its high.
std::optional<std::string> string_file_info(std::span<const std::byte> block,
                                            std::u16string_view name, std::uint32_t translation,
                                            const VersionQuery& raw_query);

// The translations of \VarFileInfo\Translation in order, then 0409/04b0 and 0409/04e4; none
// without a translation table.
std::optional<std::string> version_string_in_block(std::span<const std::byte> block,
                                                   std::u16string_view name,
                                                   const VersionQuery& raw_query);

} // namespace orlu::lockdown_windows
