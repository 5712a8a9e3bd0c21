#pragma once
// Turning the executable's icon resource into the default window icon, in steps that tests can
// drive with icons of their own.

#include "orlu/app/package.hpp"
#include "orlu/base/result.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orlu::app::windows_icon {

inline constexpr std::uint32_t NOT_SUPPORTED = 0x80070032; // ERROR_NOT_SUPPORTED as an HRESULT
inline constexpr std::uint32_t FAILED = 0x80004005;        // E_FAIL

// A system icon metric of 0 or less means 32.
int icon_dimension(int metric) noexcept;

// The icon's pixels at width by height as RGBA rows from the top. Takes the colour bitmap's alpha,
// or the AND mask's when every alpha byte is 0. Releases the bitmaps it gets; the icon stays the
// caller's.
Result<RgbaImage> icon_pixels(HICON icon, int width, int height);

// The image, or none after the one warning that says why it could not be loaded.
std::optional<RgbaImage> image_or_warning(Result<RgbaImage> image);

} // namespace orlu::app::windows_icon
