#include "icon_windows.hpp"

#include "orlu/core/log.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <vector>

namespace orlu::app {

namespace windows_icon {
namespace {

constexpr std::string_view LOG_TARGET = "framework::image";
constexpr WORD ICON_RESOURCE = 32512;

struct IconDeleter {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

std::uint32_t hresult_from_win32(DWORD code) noexcept {
    if (static_cast<std::int32_t>(code) <= 0)
        return code;
    return (code & 0x0000FFFFu) | 0x80070000u;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return {};
    std::string message;
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size > 0) {
        message.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), message.data(), size,
                            nullptr, nullptr);
    }
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::string error_for(DWORD code) {
    const std::uint32_t hresult = hresult_from_win32(code);
    std::string message = system_message(hresult);
    if (message.empty() && (hresult >> 16) == 0x8007)
        message = system_message(hresult & 0xFFFF);
    return error_text(message, hresult);
}

// Reads a bitmap as 32-bit rows from the top; the device context lives only for the copy.
Result<std::vector<std::uint8_t>> read_bitmap(HBITMAP bitmap, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return Error{last_error_text()};
    SetLastError(0);
    const int copied =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    const DWORD error = GetLastError();
    DeleteDC(dc);
    if (copied != height) {
        if (error != 0)
            return Error{error_for(error)};
        return Error{error_text(fmt::format("GetDIBits copied {} of {} scan lines", copied, height),
                                FAILED)};
    }
    return pixels;
}

} // namespace

std::string error_text(std::string_view message, std::uint32_t code) {
    if (message.empty())
        return fmt::format("0x{:08X}", code);
    return fmt::format("{} (0x{:08X})", message, code);
}

std::string last_error_text() {
    return error_for(GetLastError());
}

int icon_dimension(int metric) noexcept {
    return metric > 0 ? metric : 32;
}

Result<RgbaImage> icon_pixels(HICON icon, int width, int height) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return Error{last_error_text()};
    const UniqueBitmap colour(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    if (!colour)
        return Error{error_text("monochrome icons are not supported", NOT_SUPPORTED)};

    std::vector<std::uint8_t> pixels = ORLU_TRY(read_bitmap(colour.get(), width, height));
    const bool no_alpha = [&] {
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            if (pixels[i] != 0)
                return false;
        }
        return true;
    }();
    if (no_alpha) {
        // An icon without an alpha channel is opaque exactly where its AND mask is clear.
        const std::vector<std::uint8_t> bits = ORLU_TRY(read_bitmap(mask.get(), width, height));
        const std::size_t count = std::min(pixels.size(), bits.size()) / 4;
        for (std::size_t i = 0; i < count; ++i)
            pixels[i * 4 + 3] = bits[i * 4] == 0 ? 255 : 0;
    }
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba = std::move(pixels);
    return image;
}

namespace {

Result<RgbaImage> load_icon() {
    const int width = icon_dimension(GetSystemMetrics(SM_CXICON));
    const int height = icon_dimension(GetSystemMetrics(SM_CYICON));
    HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr)
        return Error{last_error_text()};
    HANDLE image =
        LoadImageW(module, MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON, width, height, 0);
    if (image == nullptr || image == INVALID_HANDLE_VALUE)
        return Error{last_error_text()};
    // Declared first, so it is destroyed after the bitmaps that icon_pixels releases.
    const UniqueIcon icon(static_cast<HICON>(image));
    return icon_pixels(icon.get(), width, height);
}

} // namespace

std::optional<RgbaImage> image_or_warning(Result<RgbaImage> image) {
    if (!image) {
        ORLU_WARN(LOG_TARGET,
                  "failed to load the default window icon from the application icon resource: {}",
                  image.error().text);
        return std::nullopt;
    }
    return std::move(image).value();
}

} // namespace windows_icon

std::optional<RgbaImage> load_default_window_icon() {
    return windows_icon::image_or_warning(windows_icon::load_icon());
}

} // namespace orlu::app
