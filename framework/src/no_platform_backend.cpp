#include "framework/backend.hpp"

namespace framework {

// Builds without a platform backend library (the headless backend is made by tests directly).
Result<std::unique_ptr<Backend>> make_platform_backend() {
    return make_error("this build has no platform backend");
}

} // namespace framework
