#include "fakes/log_capture.hpp"
#include "icon_windows.hpp"
#include "orlu/app/package.hpp"
#include "orlu/base/win32/error.hpp"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orlu::app {
namespace {

using ::testing::ElementsAre;

constexpr WORD ENGLISH_US = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Resource types by number: 3 icon, 14 icon group, 16 version, 24 manifest.
enum ResourceType : WORD { ICON = 3, GROUP_ICON = 14, VERSION = 16, MANIFEST = 24 };

std::vector<std::uint8_t> resource(ResourceType type, WORD id) {
    HRSRC found =
        FindResourceExW(nullptr, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), ENGLISH_US);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    return {bytes, bytes + SizeofResource(nullptr, found)};
}

template <typename T>
T read_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(IconResource, GroupsSixUncompressedThirtyTwoBitImages) {
    const auto group = resource(GROUP_ICON, 32512);
    ASSERT_EQ(group.size(), 6u + 6u * 14u);
    EXPECT_EQ(read_at<WORD>(group, 0), 0);
    EXPECT_EQ(read_at<WORD>(group, 2), 1);
    EXPECT_EQ(read_at<WORD>(group, 4), 6);
    const struct {
        int pixels;
        BYTE size_field;
        DWORD bytes;
    } expected[] = {{16, 16, 1128}, {24, 24, 2440},  {32, 32, 4264},
                    {48, 48, 9640}, {64, 64, 16936}, {256, 0, 270376}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].pixels);
        const std::size_t entry = 6 + static_cast<std::size_t>(i) * 14;
        EXPECT_EQ(group[entry + 0], expected[i].size_field); // width
        EXPECT_EQ(group[entry + 1], expected[i].size_field); // height
        EXPECT_EQ(group[entry + 2], 0);                      // colour count
        EXPECT_EQ(group[entry + 3], 0);                      // reserved
        EXPECT_EQ(read_at<WORD>(group, entry + 4), 1);       // planes
        EXPECT_EQ(read_at<WORD>(group, entry + 6), 32);      // bits
        EXPECT_EQ(read_at<DWORD>(group, entry + 8), expected[i].bytes);
        const WORD id = read_at<WORD>(group, entry + 12);
        EXPECT_EQ(id, i + 1);

        const auto image = resource(ICON, id);
        ASSERT_EQ(image.size(), expected[i].bytes);
        const auto header = read_at<BITMAPINFOHEADER>(image, 0);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, expected[i].pixels);
        EXPECT_EQ(header.biHeight, expected[i].pixels * 2);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 32);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(header.biSizeImage,
                  static_cast<DWORD>(expected[i].pixels * expected[i].pixels * 4));
    }
}

TEST(ManifestResource, IsTheExactManifestThatBindsTheCommonControls) {
    const auto manifest = resource(MANIFEST, 1);
    ASSERT_EQ(manifest.size(), 334u);
    std::ifstream in(ORLU_TEST_MANIFEST, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string bytes = read.str();
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    EXPECT_EQ(manifest, file);
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\""),
              std::string::npos);
    EXPECT_NE(
        text.find("<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
                  "version=\"6.0.0.0\" processorArchitecture=\"*\" "
                  "publicKeyToken=\"6595b64144ccf1df\" language=\"*\" />"),
        std::string::npos);
    EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
    EXPECT_EQ(text.find("dpiAware"), std::string::npos);
}

std::vector<std::uint8_t> own_version_info() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    std::vector<std::uint8_t> info(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, info.data()))
        return {};
    return info;
}

std::wstring query_string(std::vector<std::uint8_t>& info, const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || value == nullptr)
        return L"(none)";
    return static_cast<const wchar_t*>(value);
}

TEST(VersionResource, ReadsBackThroughTheVersionApi) {
    auto info = own_version_info();
    ASSERT_FALSE(info.empty());
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0000);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x04B0);

    EXPECT_EQ(query_string(info, L"CompanyName"), L"Kestrova");
    EXPECT_EQ(query_string(info, L"FileDescription"), L"Kestrova Lockway");
    EXPECT_EQ(query_string(info, L"FileVersion"), L"1.0.2");
    EXPECT_EQ(query_string(info, L"ProductName"), L"Kestrova Lockway");
    EXPECT_EQ(query_string(info, L"ProductVersion"), L"1.0.2");
    EXPECT_EQ(query_string(info, L"LegalCopyright"), L"(none)");
    EXPECT_EQ(query_string(info, L"OriginalFilename"), L"(none)");
}

// The keys of a version node's children: length, value length, type, key, padding, value, padding.
std::vector<std::wstring> child_keys(const std::vector<std::uint8_t>& block, std::size_t node) {
    const auto align = [](std::size_t at) { return (at + 3) & ~std::size_t{3}; };
    const auto key_end = [&](std::size_t at) {
        while (read_at<wchar_t>(block, at) != 0)
            at += 2;
        return at + 2;
    };
    const std::size_t end = node + read_at<WORD>(block, node);
    const WORD value_length = read_at<WORD>(block, node + 2);
    const WORD type = read_at<WORD>(block, node + 4);
    std::size_t at = align(key_end(node + 6));
    at = align(at + (type == 1 ? value_length * 2u : value_length));
    std::vector<std::wstring> keys;
    while (at + 6 < end) {
        const WORD length = read_at<WORD>(block, at);
        if (length == 0)
            break;
        keys.emplace_back(reinterpret_cast<const wchar_t*>(block.data() + at + 6));
        at = align(at + length);
    }
    return keys;
}

TEST(VersionResource, HoldsExactlyTheFiveStringsInTheLanguageNeutralTable) {
    const auto block = resource(VERSION, 1);
    ASSERT_FALSE(block.empty());
    EXPECT_THAT(child_keys(block, 0), ElementsAre(L"StringFileInfo", L"VarFileInfo"));
    // The first child of the root is StringFileInfo; find its one table and that table's strings.
    const auto align = [](std::size_t at) { return (at + 3) & ~std::size_t{3}; };
    std::size_t at = align(6 + (std::wcslen(L"VS_VERSION_INFO") + 1) * 2);
    at = align(at + read_at<WORD>(block, 2));
    EXPECT_THAT(child_keys(block, at), ElementsAre(L"000004b0"));
    std::size_t table = align(at + 6 + (std::wcslen(L"StringFileInfo") + 1) * 2);
    EXPECT_THAT(child_keys(block, table),
                ElementsAre(L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName",
                            L"ProductVersion"));
}

TEST(DefaultWindowIcon, IsTheIconResourceAtTheSystemIconSizeAsRgba) {
    const auto icon = load_default_window_icon();
    ASSERT_TRUE(icon.has_value());
    const int size = windows_icon::icon_dimension(GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(size));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(
                                windows_icon::icon_dimension(GetSystemMetrics(SM_CYICON))));
    ASSERT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * icon->width + x) * 4;
        return std::vector<int>(icon->rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                icon->rgba.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    // The corner lies outside the rounded square; left of the lock, halfway down, is the orange.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    const auto orange = pixel(icon->width * 3 / 32, icon->height / 2);
    EXPECT_EQ(orange[3], 255);
    EXPECT_GT(orange[0], 0xE0); // red first
    EXPECT_LT(orange[2], 0x40); // blue third
}

TEST(IconDimension, TakesThirtyTwoForAMetricOfZeroOrLess) {
    EXPECT_EQ(windows_icon::icon_dimension(0), 32);
    EXPECT_EQ(windows_icon::icon_dimension(-4), 32);
    EXPECT_EQ(windows_icon::icon_dimension(48), 48);
}

// A 4 by 4 icon whose colour pixels have no alpha; the mask's left half is clear.
HICON icon_without_alpha() {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = 4;
    header.bV5Height = -4;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 0] = 0x30; // blue
        pixels[i * 4 + 1] = 0x20; // green
        pixels[i * 4 + 2] = 0x10; // red
        pixels[i * 4 + 3] = 0;
    }
    // Monochrome rows are padded to 16 bits for CreateBitmap: left two pixels clear, right set.
    const WORD rows[4] = {0x0030, 0x0030, 0x0030, 0x0030};
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, rows);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

TEST(IconPixels, TakeTransparencyFromTheMaskWhenNoPixelHasAlpha) {
    HICON icon = icon_without_alpha();
    ASSERT_NE(icon, nullptr);
    const auto image = windows_icon::icon_pixels(icon, 4, 4);
    DestroyIcon(icon);
    ASSERT_TRUE(image.has_value()) << image.error().text;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 4 + x) * 4;
            SCOPED_TRACE(x);
            EXPECT_EQ(image->rgba[at + 0], 0x10); // red
            EXPECT_EQ(image->rgba[at + 1], 0x20);
            EXPECT_EQ(image->rgba[at + 2], 0x30); // blue
            EXPECT_EQ(image->rgba[at + 3], x < 2 ? 255 : 0);
        }
    }
}

TEST(IconPixels, RefuseAMonochromeIconWithTheNotSupportedCode) {
    // A monochrome icon: no colour bitmap, one mask of twice the height (AND then XOR).
    const WORD rows[8] = {};
    HBITMAP mask = CreateBitmap(4, 8, 1, 1, rows);
    ICONINFO info{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    ASSERT_NE(icon, nullptr);
    const testing::LogCapture log;
    const auto image = windows_icon::image_or_warning(windows_icon::icon_pixels(icon, 4, 4));
    DestroyIcon(icon);
    EXPECT_FALSE(image.has_value());
    EXPECT_THAT(log.lines(),
                ElementsAre("WARN  framework::image] failed to load the default window icon from "
                            "the application icon resource: monochrome icons are not supported "
                            "(0x80070032)\n"));
}

TEST(WindowsErrorText, IsTheMessageAndTheCodeOrTheCodeAlone) {
    EXPECT_EQ(base::win32::error_text("monochrome icons are not supported", 0x80070032),
              "monochrome icons are not supported (0x80070032)");
    EXPECT_EQ(base::win32::error_text("", 0x80004005), "0x80004005");
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_THAT(base::win32::last_error(), ::testing::EndsWith(" (0x80070715)"));
}

} // namespace
} // namespace orlu::app
