#include "orlu/base/win32/error.hpp"

#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"

#include <oleauto.h>

namespace orlu::base::win32 {
namespace {

constexpr std::uint32_t WIN32_FACILITY = 0x8007;

// The text without the line break (and spaces) the system ends its messages with; none when
// nothing is left.
std::optional<std::string> trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                             text.back() == '\t'))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> message_from(DWORD flags, HMODULE module, std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const UniqueLocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr)
        return std::nullopt;
    return trimmed(narrow(std::wstring_view(buffer, length)));
}

// The message of an HRESULT; some systems know a Win32 error's message only under its plain code.
std::optional<std::string> hresult_message(std::uint32_t hresult) {
    auto message = system_message(hresult);
    if (!message && (hresult >> 16) == WIN32_FACILITY)
        message = system_message(hresult & 0xFFFF);
    return message;
}

} // namespace

std::optional<std::string> system_message(std::uint32_t code, HMODULE module) {
    if (module != nullptr) {
        if (auto message = message_from(FORMAT_MESSAGE_FROM_HMODULE, module, code))
            return message;
    }
    return message_from(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
}

std::string system_error(std::uint32_t code) {
    const std::uint32_t hresult = hresult_from_win32(code);
    return error_text(hresult_message(hresult), hresult);
}

std::string last_error() {
    return system_error(GetLastError());
}

std::string failure(std::string_view function, std::uint32_t code) {
    return call_failed(function, system_error(code));
}

std::string last_failure(std::string_view function) {
    // Read before anything else can overwrite it.
    const DWORD code = GetLastError();
    return failure(function, code);
}

std::optional<std::string> com_error_description() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return std::nullopt;
    BSTR description = nullptr;
    const HRESULT read = info->GetDescription(&description);
    info->Release();
    if (FAILED(read) || description == nullptr)
        return std::nullopt;
    std::string text = narrow(std::wstring_view(description, SysStringLen(description)));
    SysFreeString(description);
    return trimmed(std::move(text));
}

std::string hresult_error(HRESULT result) {
    const auto code = static_cast<std::uint32_t>(result);
    auto message = com_error_description();
    if (!message)
        message = hresult_message(code);
    return error_text(message, code);
}

std::string hresult_failure(std::string_view function, HRESULT result) {
    return call_failed(function, hresult_error(result));
}

} // namespace orlu::base::win32
