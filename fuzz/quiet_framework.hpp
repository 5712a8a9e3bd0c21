#pragma once
// The framework's lines (a dropped message, a missing asset) would drown the fuzzer's output and
// slow it down; the targets check answers, not lines.

#include "framework/log.hpp"

#include <string_view>

namespace orlu::fuzz {

inline void quiet_framework_log() {
    static const bool quiet = [] {
        framework::set_log_handler([](framework::LogLevel, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
}

} // namespace orlu::fuzz
