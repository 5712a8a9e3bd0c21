#include "orlu/lockdown_windows/version_block.hpp"

#include "orlu/base/win32/utf16.hpp"
#include "orlu/lockdown_windows/text.hpp"

#include <array>
#include <cstring>

namespace orlu::lockdown_windows {
namespace {

constexpr std::u16string_view TRANSLATION_QUERY = u"\\VarFileInfo\\Translation";
constexpr std::array<std::uint32_t, 2> FIXED_TRANSLATIONS = {0x04b00409, 0x04e40409};

void append_hex4(std::u16string& out, std::uint32_t value) {
    constexpr std::u16string_view digits = u"0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(value >> shift) & 0xF]);
}

} // namespace

std::optional<std::span<const std::byte>> ver_query_value(std::span<const std::byte> block,
                                                          std::u16string_view query,
                                                          const VersionQuery& raw_query) {
    const auto raw = raw_query(query);
    if (!raw || raw->data == nullptr || raw->length == 0)
        return std::nullopt;
    std::uint64_t bytes = raw->length;
    if (query.find(u"StringFileInfo") != std::u16string_view::npos)
        bytes *= 2;
    const auto block_start = reinterpret_cast<std::uintptr_t>(block.data());
    const auto block_end = block_start + block.size();
    const auto start = reinterpret_cast<std::uintptr_t>(raw->data);
    if (start < block_start || start > block_end || bytes > block_end - start)
        return std::nullopt;
    return block.subspan(start - block_start, static_cast<std::size_t>(bytes));
}

std::optional<std::string> string_file_info(std::span<const std::byte> block,
                                            std::u16string_view name, std::uint32_t translation,
                                            const VersionQuery& raw_query) {
    std::u16string query = u"\\StringFileInfo\\";
    append_hex4(query, translation & 0xFFFF);
    append_hex4(query, translation >> 16);
    query.push_back(u'\\');
    query.append(name);
    const auto value = ver_query_value(block, query, raw_query);
    if (!value)
        return std::nullopt;
    std::u16string units(value->size() / 2, u'\0');
    std::memcpy(units.data(), value->data(), units.size() * 2);
    std::string text = base::win32::utf8_from_utf16(units);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> version_string_in_block(std::span<const std::byte> block,
                                                   std::u16string_view name,
                                                   const VersionQuery& raw_query) {
    const auto translations = ver_query_value(block, TRANSLATION_QUERY, raw_query);
    if (!translations)
        return std::nullopt;
    for (std::size_t at = 0; at + 4 <= translations->size(); at += 4) {
        std::uint32_t translation = 0;
        std::memcpy(&translation, translations->data() + at, 4);
        if (auto text = string_file_info(block, name, translation, raw_query))
            return text;
    }
    for (const std::uint32_t translation : FIXED_TRANSLATIONS) {
        if (auto text = string_file_info(block, name, translation, raw_query))
            return text;
    }
    return std::nullopt;
}

} // namespace orlu::lockdown_windows
