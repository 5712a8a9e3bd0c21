/*
 * Turns a type's runtime name into readable text and reports state requested before it was
 * managed.
 */
#include "framework/state.hpp"

#include "orlu/base/process.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <fmt/format.h>
#include <memory>

namespace framework {

std::string demangle(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free is the matching deleter.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void state_not_managed(const std::string& type) {
    orlu::process::must_not_fail(fmt::format("state() called before manage() for {}", type),
                                 "framework");
}

} // namespace framework
