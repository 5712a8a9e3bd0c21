#include "error.hpp"

#include "orlu/lockdown_windows/text.hpp"
#include "unique_resource.hpp"

#include <optional>

namespace orlu::lockdown_windows::win32 {
namespace {

std::optional<std::string> system_message(DWORD id) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, id, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    UniqueLocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr)
        return std::nullopt;
    return narrow(buffer, length);
}

} // namespace

std::string system_error(DWORD code) {
    const std::uint32_t hresult = hresult_from_win32(code);
    auto message = system_message(hresult);
    // Some systems only know the message under the plain Win32 code.
    if (!message && (hresult >> 16) == 0x8007)
        message = system_message(hresult & 0xFFFF);
    return system_error_text(message, hresult);
}

std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf16_from_utf8(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
    std::u16string units(text, text + length);
    return utf8_from_utf16(units);
}

} // namespace orlu::lockdown_windows::win32
