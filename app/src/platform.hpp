#pragma once
// The two start-up needs that differ per platform: the running executable's path, and a thread
// with a stack of a chosen size (std::thread cannot set one).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orlu::app {

// The path of the running executable as UTF-8 text; none when the system cannot say.
std::optional<std::string> executable_path();

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits for it; false when the
// thread could not be started.
bool run_with_stack(std::size_t stack_size, const std::function<void()>& work);

// The same for work with a result; none when the thread could not be started.
template <typename Work>
auto build_on_large_stack(std::size_t stack_size, Work&& work) -> std::optional<decltype(work())> {
    std::optional<decltype(work())> result;
    if (!run_with_stack(stack_size, [&] { result.emplace(work()); }))
        return std::nullopt;
    return result;
}

} // namespace orlu::app
