/*
 * Finds the path of the running executable, growing its buffer until the name fits.
 */
#include "orlu/base/win32/wide.hpp"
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
        // A cut-off name returns the full buffer size, so only a shorter length is whole. The
        // sizes run from 260 to 8320 over six attempts.
        if (length < buffer.size())
            return base::win32::narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2); // truncated: try a larger buffer
    }
    return std::nullopt;
}

} // namespace orlu::app
