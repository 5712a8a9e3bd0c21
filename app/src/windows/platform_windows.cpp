#include "platform.hpp"

#include <windows.h>

#include <vector>

namespace orlu::app {

std::optional<std::string> executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size()) {
            const int bytes = WideCharToMultiByte(
                CP_UTF8, 0, buffer.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
            std::string path(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(length), path.data(),
                                bytes, nullptr, nullptr);
            return path;
        }
        buffer.resize(buffer.size() * 2); // truncated: try a larger buffer
    }
    return std::nullopt;
}

} // namespace orlu::app
