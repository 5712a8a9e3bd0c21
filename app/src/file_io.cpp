#include "file_io.hpp"

#include <thread>

namespace orlu::app::file_io {

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

FileLock FileLock::take(const std::filesystem::path& path,
                        std::chrono::milliseconds wait) noexcept {
    const std::intptr_t handle = detail::open_lock_file(path);
    if (handle == INVALID)
        return FileLock(INVALID, Outcome::Unavailable);
    // The holders keep it for a few file operations, so a short poll finds it free soon; the
    // bound keeps a stopped holder from stopping this process too.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto outcome = detail::try_lock(handle);
        if (outcome == Outcome::Held)
            return FileLock(handle, Outcome::Held);
        if (outcome == Outcome::Unavailable || std::chrono::steady_clock::now() >= deadline) {
            detail::unlock_and_close(handle);
            return FileLock(INVALID, outcome);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void FileLock::release() noexcept {
    if (m_handle != INVALID)
        detail::unlock_and_close(m_handle);
    m_handle = INVALID;
}

Result<void> create_folder_all(const std::filesystem::path& folder) {
    if (folder.empty())
        return {};
    auto code = detail::make_one_folder(folder);
    if (code == 0)
        return {};
    if (!detail::is_not_found(code)) {
        if (detail::is_folder(folder))
            return {};
        return Error{os_error_text(code)};
    }
    // A missing parent: make the parents first, then try this folder once more.
    const auto parent = folder.parent_path();
    if (parent.empty() || parent == folder)
        return Error{os_error_text(code)};
    if (auto made = create_folder_all(parent); !made)
        return made;
    code = detail::make_one_folder(folder);
    if (code == 0 || detail::is_folder(folder))
        return {};
    return Error{os_error_text(code)};
}

} // namespace orlu::app::file_io
