#include "orlu/app/package.hpp"

namespace orlu::app {

// Only the Windows executable carries an icon resource.
std::optional<RgbaImage> load_default_window_icon() {
    return std::nullopt;
}

} // namespace orlu::app
