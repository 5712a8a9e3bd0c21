// launched_script over random ids, parsed and run by node: every script is valid JavaScript that
// hands the setter exactly the id, whatever characters the id holds.

#include "orlu/app/launcher.hpp"
#include "orlu/base/win32/utf16.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace orlu::app;
using orlu::base::win32::append_utf8;

namespace {

// Ids from the awkward corners: quotes, backslashes, every control character, the two line
// separators JavaScript once refused in strings, script-closing text and characters outside ASCII.
std::string random_id(std::mt19937& random) {
    // U+007F can come only from this list: the other ranges stop at 0x7E and start again at 0x80.
    static const char32_t special[] = {
        U'"',      U'\'',     U'\\',     U'/',    U'`',      U'$',          U'{',
        U'}',      U'<',      U'>',      U'\x7f', U'\u0085', U'\u00a0',     U'\u2028',
        U'\u2029', U'\ufeff', U'\ue000', U'é',    U'中',     U'\U0001F600', U'\U0010FFFF'};
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> kind(0, 3);
    std::string id;
    for (int n = length(random); n > 0; --n) {
        switch (kind(random)) {
        case 0:
            append_utf8(id, std::uniform_int_distribution<char32_t>(0, 0x1F)(random));
            break;
        case 1:
            append_utf8(id, special[std::uniform_int_distribution<std::size_t>(
                                0, std::size(special) - 1)(random)]);
            break;
        case 2:
            append_utf8(id, std::uniform_int_distribution<char32_t>(0x20, 0x7E)(random));
            break;
        default: {
            char32_t c = std::uniform_int_distribution<char32_t>(0x80, 0x10FFFF)(random);
            // Surrogates have no valid UTF-8 form, and nlohmann's dump throws on invalid UTF-8, so
            // the ids must hold none for the cases to be written at all.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD; // surrogates are not characters
            append_utf8(id, c);
        }
        }
    }
    return id;
}

std::string hex_of(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps a byte such as 0xC3 at 195, which gives "c3"; a signed char would be
    // negative there and index before digits.
    for (const unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

} // namespace

TEST(LaunchedScript, IsOneValidStatementForAnyId) {
    // The fixed seed repeats the same ids on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20261219);
    nlohmann::json cases = nlohmann::json::array();
    cases.push_back({{"script", launched_script("")}, {"hex", ""}});
    for (int i = 0; i < 500; ++i) {
        const auto id = random_id(random);
        // The id travels as hex beside its script, so the expected value doesn't depend on the
        // escaping under test.
        cases.push_back({{"script", launched_script(id)}, {"hex", hex_of(id)}});
    }

    char pattern[] = "/tmp/orlu-launched-script-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const auto file = folder / "cases.json";
    // The temporary stream closes at the end of the statement, so the file is complete before node
    // opens it.
    std::ofstream(file) << cases.dump();

    // Error output joins the pipe, so a failed run shows node's message in the mismatch below.
    const std::string command = "node '" ORLU_CHECK_SCRIPTS_JS "' '" + file.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const auto read = std::fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, read);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    // One empty id and 500 random ones make 501. If node can't be started, the text differs and
    // this fails too.
    EXPECT_EQ(output, "ok 501\n");
}
