#include "file_io.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <knownfolders.h>
#include <memory>
#include <mutex>
#include <shlobj.h>
#include <utility>
#include <vector>

namespace orlu::app::file_io {
namespace {

// mingw's headers declare FileRenameInfoEx only for a newer _WIN32_WINNT than the one they
// default to; its value follows FileDispositionInfoEx in the system's list.
static_assert(FileIdExtdDirectoryRestartInfo == 20);
constexpr auto FILE_RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

HANDLE as_handle(std::intptr_t value) noexcept {
    return reinterpret_cast<HANDLE>(value);
}

DWORD write_handle(HANDLE handle, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            return ::GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

// The rename that also replaces a read-only file or one that others hold open with delete
// sharing, where MoveFileExW is refused.
bool rename_open_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const base::win32::UniqueFileHandle file(::CreateFileW(
        from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return false;
    const std::wstring target = to.wstring();
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t);
    std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    std::memset(info, 0, size);
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, target.c_str(), name_bytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(file.get(), FILE_RENAME_INFO_EX, info,
                                        static_cast<DWORD>(size)) != 0;
}

} // namespace

std::string os_error_text(std::uint32_t code) {
    const auto message = base::win32::system_message(code);
    return fmt::format("{} (os error {})", message.value_or("unknown error"), code);
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Error{os_error_text(::GetLastError())};
    AppendFile opened(reinterpret_cast<std::intptr_t>(file));
    // A failure here shows again, and is dealt with, at the first line written.
    if (detail::ends_inside_a_line(path))
        (void)opened.write_all("\n");
    return opened;
}

Result<void> AppendFile::write_all(std::string_view bytes) {
    if (!is_open())
        return Error{os_error_text(ERROR_INVALID_HANDLE)};
    if (const DWORD code = write_handle(as_handle(m_handle), bytes); code != 0)
        return Error{os_error_text(code)};
    return {};
}

void AppendFile::close() noexcept {
    // INVALID is INVALID_HANDLE_VALUE, which the owner leaves alone.
    const base::win32::UniqueFileHandle file(as_handle(std::exchange(m_handle, INVALID)));
}

std::optional<std::uint64_t> file_size(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && rename_open_file(from, to))
        return {};
    // When the second way fails too, the first refusal is the one that explains it.
    return Error{os_error_text(error)};
}

void write_standard_error(std::string_view bytes) noexcept {
    static std::mutex lock;
    std::lock_guard guard(lock);
    HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    (void)write_handle(handle, bytes);
}

Result<std::filesystem::path> user_data_folder() {
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(result) || folder == nullptr) {
        ::CoTaskMemFree(folder);
        return Error{base::win32::failure("SHGetKnownFolderPath", static_cast<DWORD>(result))};
    }
    std::filesystem::path path(folder);
    ::CoTaskMemFree(folder);
    return path;
}

namespace detail {

std::uint32_t make_one_folder(const std::filesystem::path& folder) {
    if (::CreateDirectoryW(folder.c_str(), nullptr))
        return 0;
    return ::GetLastError();
}

bool is_not_found(std::uint32_t code) noexcept {
    return code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND;
}

bool is_folder(const std::filesystem::path& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ends_inside_a_line(const std::filesystem::path& path) noexcept {
    const base::win32::UniqueFileHandle file(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size{};
    char last = '\n';
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        const auto offset = static_cast<std::uint64_t>(size.QuadPart - 1);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!::ReadFile(file.get(), &last, 1, &read, &at) || read != 1)
            last = '\n';
    }
    return last != '\n';
}

std::intptr_t open_lock_file(const std::filesystem::path& path) noexcept {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(file);
}

FileLock::Outcome try_lock(std::intptr_t handle) noexcept {
    OVERLAPPED first_byte{};
    if (::LockFileEx(as_handle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &first_byte))
        return FileLock::Outcome::Held;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return FileLock::Outcome::Busy;
    return FileLock::Outcome::Unavailable;
}

void unlock_and_close(std::intptr_t handle) noexcept {
    // Unlocked first: the system releases a closed handle's locks only some time later.
    OVERLAPPED first_byte{};
    (void)::UnlockFileEx(as_handle(handle), 0, 1, 0, &first_byte);
    const base::win32::UniqueFileHandle file(as_handle(handle));
}

} // namespace detail

} // namespace orlu::app::file_io
