// Runs the URL standard's shared test data (as shipped with the parser's sources) against the
// parser as built, so the ground the URL policy stands on is checked case by case.

#include <gtest/gtest.h>

// GCC's null-dereference analysis reports paths inside the JSON reader's inlined accessors that
// cannot happen; the warning says nothing about this file's own code.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "orlu/core/config.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

// The folder is fixed when the test is compiled; the names given to load() are relative to it.
const std::string DATA_DIR = ORLU_ADA_WPT_DIR;

// The data is written for JavaScript, whose strings may hold lone surrogates; a browser turns those
// into U+FFFD before the parser sees them. Do the same to the escapes, so the JSON reader accepts
// the file and the inputs are what the expected values were computed from.
std::string replace_lone_surrogates(const std::string& text) {
    const auto hex_at = [&](std::size_t at) -> long {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        return std::stol(text.substr(at + 2, 4), nullptr, 16);
    };
    std::string out;
    out.reserve(text.size());
    // Escapes count only inside strings. A quote seen in the loop is always a real delimiter,
    // because an escaped one is copied together with its backslash further down.
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (!in_string) {
            in_string = c == '"';
            out.push_back(c);
            continue;
        }
        if (c == '"') {
            in_string = false;
            out.push_back(c);
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        const long unit = hex_at(at);
        if (unit < 0) { // another escape: copy it whole
            out.push_back(c);
            out.push_back(text[++at]);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = hex_at(at + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, at, 12);
                at += 11;
                continue;
            }
            out.append("\\uFFFD");
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.append("\\uFFFD");
        } else {
            out.append(text, at, 6);
        }
        // Five here and one from the loop step over the six characters of the escape.
        at += 5;
    }
    return out;
}

// Binary mode keeps the bytes as they are on Windows too. A file that cannot be opened throws,
// which fails the calling test instead of letting it pass with no cases.
json load(const std::string& name) {
    std::ifstream file(DATA_DIR + "/" + name, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + DATA_DIR + "/" + name + ": run scripts/setup");
    std::stringstream contents;
    contents << file.rdbuf();
    return json::parse(replace_lone_surrogates(contents.str()));
}

using Url = orlu::Url;

// The components the standard's getters return, by the data's key names.
std::string component(const Url& url, const std::string& key) {
    // An unknown key throws at the end of the chain, so a component name that the data uses and
    // this chain lacks is noticed, not skipped.
    if (key == "href")
        return std::string(url.get_href());
    if (key == "origin")
        return url.get_origin();
    if (key == "protocol")
        return std::string(url.get_protocol());
    if (key == "username")
        return std::string(url.get_username());
    if (key == "password")
        return std::string(url.get_password());
    if (key == "host")
        return std::string(url.get_host());
    if (key == "hostname")
        return std::string(url.get_hostname());
    if (key == "port")
        return std::string(url.get_port());
    if (key == "pathname")
        return std::string(url.get_pathname());
    if (key == "search")
        return std::string(url.get_search());
    if (key == "hash")
        return std::string(url.get_hash());
    throw std::runtime_error("unknown component " + key);
}

// The origin is left out because it is compared on its own, where the data may hold null for it.
constexpr const char* COMPONENTS[] = {"href",     "protocol", "username", "password", "host",
                                      "hostname", "port",     "pathname", "search",   "hash"};

// A missing or null base means the input is parsed alone. A base that does not parse gives the
// same empty result as a bad input, so a case expected to fail may fail for either reason. The
// parser gets a pointer to the base, which therefore has to stay alive until the second parse is
// done.
std::optional<Url> parse_with_base(const json& test) {
    const std::string input = test.at("input").get<std::string>();
    if (test.contains("base") && !test.at("base").is_null()) {
        const std::string base_text = test.at("base").get<std::string>();
        ada::result<Url> base = ada::parse<Url>(base_text);
        if (!base)
            return std::nullopt;
        ada::result<Url> url = ada::parse<Url>(input, &*base);
        return url ? std::optional<Url>(std::move(*url)) : std::nullopt;
    }
    ada::result<Url> url = ada::parse<Url>(input);
    return url ? std::optional<Url>(std::move(*url)) : std::nullopt;
}

// The parameter is the name of a data file, so each file is reported as a test of its own.
class UrlParsingData : public ::testing::TestWithParam<const char*> {};

TEST_P(UrlParsingData, ParsesEveryCaseAsExpected) {
    const json tests = load(GetParam());
    // Mismatches are counted and the loop goes on, so one run lists them all. The case count
    // guards against a file that holds nothing but comments, which would otherwise pass.
    std::size_t cases = 0;
    std::size_t failures = 0;
    for (const json& test : tests) {
        if (test.is_string())
            continue; // a comment
        ++cases;
        const std::string input = test.at("input").get<std::string>();
        const std::optional<Url> url = parse_with_base(test);
        // A case without the "failure" key is expected to parse. One that must fail has no
        // components to compare, so it ends here either way.
        if (test.value("failure", false)) {
            if (url) {
                ++failures;
                ADD_FAILURE() << "parsed although the standard refuses it: " << input;
            }
            continue;
        }
        if (!url) {
            ++failures;
            ADD_FAILURE() << "did not parse: " << input;
            continue;
        }
        for (const char* key : COMPONENTS) {
            // A case need not list every component; those absent or not given as text are left
            // unchecked.
            if (!test.contains(key) || !test.at(key).is_string())
                continue;
            const std::string expected = test.at(key).get<std::string>();
            if (component(*url, key) != expected) {
                ++failures;
                ADD_FAILURE() << input << ": " << key << " is \"" << component(*url, key)
                              << "\", expected \"" << expected << "\"";
            }
        }
        // The parser's own additions write an origin they leave unchecked as null.
        if (test.contains("origin") && test.at("origin").is_string() &&
            url->get_origin() != test.at("origin").get<std::string>()) {
            ++failures;
            ADD_FAILURE() << input << ": origin is \"" << url->get_origin() << "\", expected \""
                          << test.at("origin").get<std::string>() << "\"";
        }
    }
    EXPECT_GT(cases, 0u);
    EXPECT_EQ(failures, 0u);
}

// The standard's own data first, then the parser's additions (long hosts, odd bases).
INSTANTIATE_TEST_SUITE_P(Files, UrlParsingData,
                         ::testing::Values("urltestdata.json", "ada_extra_urltestdata.json",
                                           "ada_long_urltestdata.json"));

// The parameterised test is content with a single case, so a data file cut short could slip
// through it. This lower bound on the number of objects catches that.
TEST(UrlStandardData, HoldsTheWholeParsingSuite) {
    std::size_t cases = 0;
    for (const json& test : load("urltestdata.json"))
        cases += test.is_object() ? 1 : 0;
    EXPECT_GT(cases, 800u);
}

// Returns whether the value was accepted, and throws for a setter name it does not know.
bool set_component(Url& url, const std::string& setter, const std::string& value) {
    if (setter == "href")
        return url.set_href(value);
    if (setter == "protocol")
        return url.set_protocol(value);
    if (setter == "username")
        return url.set_username(value);
    if (setter == "password")
        return url.set_password(value);
    if (setter == "host")
        return url.set_host(value);
    if (setter == "hostname")
        return url.set_hostname(value);
    if (setter == "port")
        return url.set_port(value);
    if (setter == "pathname")
        return url.set_pathname(value);
    // Search and hash report no refusal, so the result is true whatever the value.
    if (setter == "search") {
        url.set_search(value);
        return true;
    }
    if (setter == "hash") {
        url.set_hash(value);
        return true;
    }
    throw std::runtime_error("unknown setter " + setter);
}

class UrlSetterData : public ::testing::TestWithParam<const char*> {};

TEST_P(UrlSetterData, SetsEveryComponentAsExpected) {
    const json tests = load(GetParam());
    std::size_t cases = 0;
    std::size_t failures = 0;
    // These files are objects, not lists: each key names a setter and holds the cases for it,
    // apart from "comment".
    for (const auto& [setter, list] : tests.items()) {
        if (setter == "comment")
            continue;
        for (const json& test : list) {
            ++cases;
            const std::string href = test.at("href").get<std::string>();
            // Each case starts from its own freshly parsed address, so no earlier setter can
            // influence it.
            ada::result<Url> parsed = ada::parse<Url>(href);
            if (!parsed) {
                ++failures;
                ADD_FAILURE() << "the starting address does not parse: " << href;
                continue;
            }
            Url url = std::move(*parsed);
            const std::string value = test.at("new_value").get<std::string>();
            // A setter that refuses the value leaves the address as it was; the data only says
            // what the address looks like afterwards.
            (void)set_component(url, setter, value);
            // Often more than the component that was set: the data names whichever components
            // matter after the call, and only those are compared.
            for (const auto& [key, expected] : test.at("expected").items()) {
                if (component(url, key) != expected.get<std::string>()) {
                    ++failures;
                    ADD_FAILURE() << setter << " = \"" << value << "\" on " << href << ": " << key
                                  << " is \"" << component(url, key) << "\", expected \""
                                  << expected.get<std::string>() << "\"";
                }
            }
        }
    }
    EXPECT_GT(cases, 0u);
    EXPECT_EQ(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, UrlSetterData,
                         ::testing::Values("setters_tests.json", "ada_extra_setters_tests.json"));

// Host names through the IDNA step: parsed as part of an address and set as its host.
TEST(UrlStandardData, TurnsEveryHostToAsciiAsExpected) {
    std::size_t failures = 0;
    for (const json& test : load("toascii.json")) {
        if (test.is_string())
            continue;
        const std::string input = test.at("input").get<std::string>();
        // A null output means the host must be refused.
        const bool refused = test.at("output").is_null();
        const std::string output = refused ? "" : test.at("output").get<std::string>();

        // The fixed path shows whether the whole input was taken as the host. An input such as a/b
        // would end the host early and give the path /b/x, which the check below reports.
        ada::result<Url> url = ada::parse<Url>("https://" + input + "/x");
        // The first part is true when exactly one of the two sides reports a refusal. The second
        // looks at the host and path only if there is an address to look at.
        if (refused != !url ||
            (url && (url->get_host() != output || url->get_pathname() != "/x"))) {
            ++failures;
            ADD_FAILURE() << "parsing the host " << input << " gave "
                          << (url ? std::string(url->get_host()) : "a failure");
        }

        // The same input goes through the setter. The address starts with the host x, so a refused
        // value must leave x behind.
        Url target = *ada::parse<Url>("https://x/x");
        (void)target.set_host(input);
        const std::string expected_host = refused ? "x" : output;
        if (target.get_hostname() != expected_host) {
            ++failures;
            ADD_FAILURE() << "setting the host " << input << " gave " << target.get_hostname();
        }
    }
    EXPECT_EQ(failures, 0u);
}

// In order: a pair is kept, a lone high and a lone low surrogate are replaced, an escaped
// backslash before uD800 stays text, and ordinary escapes are unchanged.
TEST(UrlStandardData, SurrogateRepairLeavesPairsAndOtherEscapesAlone) {
    EXPECT_EQ(
        replace_lone_surrogates(R"(["\uD83D\uDE00","\uD800x","\uDFFF","\\uD800","\n\u0041"])"),
        R"(["\uD83D\uDE00","\uFFFDx","\uFFFD","\\uD800","\n\u0041"])");
}

} // namespace
