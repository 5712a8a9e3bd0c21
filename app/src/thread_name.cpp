#include "thread_name.hpp"

#include <string>

#ifdef _WIN32
#include "orlu/base/win32/thread_name.hpp"
#else
#include <pthread.h>
#endif

namespace orlu::app {

void set_current_thread_name(std::string_view name) noexcept {
#ifdef _WIN32
    base::win32::set_thread_name(name);
#else
    // Linux keeps at most 15 characters; our names fit.
    std::string text(name.substr(0, 15));
    pthread_setname_np(pthread_self(), text.c_str());
#endif
}

} // namespace orlu::app
