#pragma once
// What the launcher's tests share: readable results, an environment from a table, answers.

#include "orlu/app/launcher.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace orlu::app {
inline void PrintTo(const LaunchError& error, std::ostream* out) {
    *out << debug_form(error);
}
} // namespace orlu::app

namespace orlu::testing {

using Variables = std::map<std::string, std::string>;

inline http::Environment environment_of(Variables values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

// An answer that carries the launch id.
inline std::string id_answer(std::string_view id) {
    return nlohmann::json{
        {"data", {{"launchCertificationExamEnvironment", {{"launch", {{"id", id}}}}}}}}
        .dump();
}

// The JSON reader's own description of why the text does not parse.
inline std::string json_error_of(const std::string& body) {
    try {
        const auto parsed = nlohmann::json::parse(body);
        return "(parsed " + parsed.dump() + ")";
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
}

} // namespace orlu::testing
