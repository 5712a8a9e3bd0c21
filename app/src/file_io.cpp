#include "file_io.hpp"

namespace orlu::app::file_io {

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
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
