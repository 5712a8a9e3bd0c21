#include "icon_windows.hpp"

#include "orlu/base/log.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <vector>

namespace orlu::app {

namespace windows_icon {
namespace {

constexpr std::string_view LOG_TARGET = "framework::image";
constexpr WORD ICON_RESOURCE = 32512;

using base::win32::error_text;
using base::win32::last_error;
using base::win32::system_error;
using base::win32::UniqueBitmap;
using base::win32::UniqueIcon;
using base::win32::UniqueMemoryDc;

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
    const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc)
        return Error{last_error()};
    SetLastError(0);
    const int copied = GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(),
                                 &info, DIB_RGB_COLORS);
    const DWORD error = GetLastError();
    if (copied != height) {
        if (error != 0)
            return Error{system_error(error)};
        return Error{error_text(fmt::format("GetDIBits copied {} of {} scan lines", copied, height),
                                FAILED)};
    }
    return pixels;
}

} // namespace

int icon_dimension(int metric) noexcept {
    return metric > 0 ? metric : 32;
}

Result<RgbaImage> icon_pixels(HICON icon, int width, int height) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return Error{last_error()};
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
        return Error{last_error()};
    HANDLE image =
        LoadImageW(module, MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON, width, height, 0);
    if (image == nullptr || image == INVALID_HANDLE_VALUE)
        return Error{last_error()};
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
