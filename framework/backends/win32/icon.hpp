// Icons from the framework's RGBA images.
#pragma once

#include "framework/backend.hpp"
#include "orlu/base/win32/unique_resource.hpp"

namespace framework::win32 {

namespace os = orlu::base::win32;

// The image as an icon of its own size, its alpha channel kept.
[[nodiscard]] orlu::Result<os::UniqueIcon> icon_from_image(const Icon& image);

// A copy of the icon scaled to width by height.
[[nodiscard]] orlu::Result<os::UniqueIcon> scaled_icon(HICON icon, int width, int height);

} // namespace framework::win32
