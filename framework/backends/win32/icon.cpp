/*
 * Builds icons from RGBA pixels and makes resized copies of existing ones. Every handle created
 * here is held by an owner, so an early error return releases what was made before it.
 */
#include "icon.hpp"

#include "orlu/base/win32/error.hpp"

#include <cstring>

namespace framework::win32 {

namespace os = orlu::base::win32;

orlu::Result<os::UniqueIcon> icon_from_image(const Icon& image) {
    // Four bytes for each pixel, so 32 by 32 needs exactly 4096. The copy loop relies on this
    // check to stay inside both buffers.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4)
        return orlu::make_error("the icon's pixels do not match its size");
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height); // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // With these masks a pixel lies in memory as blue, green, red, alpha.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    os::UniqueBitmap colour(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                             DIB_RGB_COLORS, &bits, nullptr, 0));
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!colour || !bits)
        return orlu::make_error(os::last_failure("CreateDIBSection"));
    auto* out = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue: FF 00 00 80 becomes 00 00 FF 80. Rows of 32-bit pixels need no padding,
    // so one run covers the whole image.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        out[i] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i];
        out[i + 3] = image.rgba[i + 3];
    }
    // The mask is ignored for a colour bitmap with alpha, but the call wants one.
    os::UniqueBitmap mask(
        CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
    if (!mask)
        return orlu::make_error(os::last_failure("CreateBitmap"));
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    // CreateIconIndirect copies both bitmaps, so they can be freed on return.
    os::UniqueIcon icon(CreateIconIndirect(&info));
    if (!icon)
        return orlu::make_error(os::last_failure("CreateIconIndirect"));
    return icon;
}

orlu::Result<os::UniqueIcon> scaled_icon(HICON icon, int width, int height) {
    // The first attempt reloads the icon from its resource at the best matching size. An icon made
    // from pixels has no resource, so the second stretches the existing image. The source icon
    // stays with the caller.
    os::UniqueIcon copy(
        static_cast<HICON>(CopyImage(icon, IMAGE_ICON, width, height, LR_COPYFROMRESOURCE)));
    if (!copy)
        copy.reset(static_cast<HICON>(CopyImage(icon, IMAGE_ICON, width, height, 0)));
    if (!copy)
        return orlu::make_error(os::last_failure("CopyImage"));
    return copy;
}

} // namespace framework::win32
