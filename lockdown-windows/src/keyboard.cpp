#include "orlu/lockdown_windows/keyboard.hpp"

namespace orlu::lockdown_windows {

KeyboardStats keyboard_stats;

} // namespace orlu::lockdown_windows
