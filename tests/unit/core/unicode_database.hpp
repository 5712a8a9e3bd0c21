#pragma once
// The Unicode Character Database read straight from its files, independently of the build's
// generator: what the generated tables are checked against. The files' folder is compiled in as
// ORLU_UNICODE_DATA_DIR.

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orlu::testing {

class UnicodeDatabase {
public:
    static constexpr char32_t CODE_POINTS = 0x110000;

    // Fails the calling test (and leaves the tables empty) when a file cannot be read.
    UnicodeDatabase() {
        read_unicode_data(std::string(ORLU_UNICODE_DATA_DIR) + "/UnicodeData.txt");
        read_special_casing(std::string(ORLU_UNICODE_DATA_DIR) + "/SpecialCasing.txt");
    }

    // The general category; "Cn" for a code point the data does not list.
    [[nodiscard]] std::string category(char32_t c) const {
        return m_categories.empty() ? std::string() : m_categories[c];
    }

    // The full lower-case form: the unconditional special mapping, else the simple one, else the
    // code point itself.
    [[nodiscard]] std::vector<char32_t> lower(char32_t c) const {
        if (const auto special = m_special_lower.find(c); special != m_special_lower.end())
            return special->second;
        if (const auto simple = m_simple_lower.find(c); simple != m_simple_lower.end())
            return {simple->second};
        return {c};
    }

    [[nodiscard]] bool loaded() const { return !m_categories.empty() && !m_simple_lower.empty(); }

private:
    static std::vector<std::string> split(const std::string& line, char separator) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream in(line);
        while (std::getline(in, field, separator))
            fields.push_back(field);
        if (!line.empty() && line.back() == separator)
            fields.emplace_back();
        return fields;
    }

    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            return {};
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    static char32_t code(const std::string& hex) {
        return static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    }

    void read_unicode_data(const std::string& path) {
        std::ifstream in(path);
        if (!in) {
            ADD_FAILURE() << "cannot read " << path;
            return;
        }
        m_categories.assign(CODE_POINTS, "Cn");
        // A range is given by its first and last lines.
        char32_t range_first = 0;
        bool in_range = false;
        std::string line;
        while (std::getline(in, line)) {
            const auto fields = split(line, ';');
            if (fields.size() != 15)
                continue;
            const char32_t c = code(fields[0]);
            if (fields[1].ends_with(", First>")) {
                range_first = c;
                in_range = true;
                continue;
            }
            if (fields[1].ends_with(", Last>") && in_range) {
                for (char32_t k = range_first; k <= c; ++k)
                    m_categories[k] = fields[2];
                in_range = false;
                continue;
            }
            m_categories[c] = fields[2];
            if (!fields[13].empty())
                m_simple_lower[c] = code(fields[13]);
        }
    }

    void read_special_casing(const std::string& path) {
        std::ifstream in(path);
        if (!in) {
            ADD_FAILURE() << "cannot read " << path;
            return;
        }
        std::string line;
        while (std::getline(in, line)) {
            const std::string data = line.substr(0, line.find('#'));
            const auto fields = split(data, ';');
            if (fields.size() < 4)
                continue;
            // A fifth field that is not empty holds the conditions.
            if (fields.size() > 4 && !trimmed(fields[4]).empty())
                continue;
            std::vector<char32_t> lower;
            std::istringstream parts(fields[1]);
            std::string part;
            while (parts >> part)
                lower.push_back(code(part));
            m_special_lower[code(trimmed(fields[0]))] = lower;
        }
    }

    std::vector<std::string> m_categories;
    std::map<char32_t, char32_t> m_simple_lower;
    std::map<char32_t, std::vector<char32_t>> m_special_lower;
};

} // namespace orlu::testing
