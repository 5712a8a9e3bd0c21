// The URL policy's cost per navigation, and parse_url against its floor:
//
//   BM_ParseUrl        parse_url on the addresses an exam window meets (its UTF-8 check, then the
//                      WHATWG parser).
//   BM_AdaParseFloor   its floor: the WHATWG parser alone on the same addresses.

#include "orlu/core/config.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace orlu;

namespace {

// Addresses an exam window meets: exam pages with queries, a send-back page, sign-in pages,
// a local page, about:blank and refused ones.
const std::array<std::string, 10> EXAM_URLS = {
    "https://exams.kestrova.example/certifications/8f2c1e/attempt?question=12#answer",
    "https://exams.kestrova.example/login?next=%2Fcertifications%2F8f2c1e",
    "https://exams.kestrova.example/oauth/callback?code=4/0AeaYSHDw7&state=xyz",
    "https://exams.kestrova.example/pricing",
    "https://accounts.google.com/o/oauth2/v2/auth?client_id=abc&scope=openid%20email",
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?response_type=code",
    "orlu://localhost/index.html?refusal=outdated",
    "about:blank",
    "https://www.search.example/search?q=answers",
    "data:text/html,<h1>hi</h1>",
};

FrontendSettings settings() {
    return built_in_frontend();
}

std::vector<Url> parsed_urls() {
    std::vector<Url> urls;
    for (const std::string& text : EXAM_URLS)
        urls.push_back(*parse_url(text));
    return urls;
}

void BM_UrlPolicyOnParsedAddresses(benchmark::State& state) {
    const FrontendSettings frontend = settings();
    const std::vector<Url> urls = parsed_urls();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(url_policy(frontend, urls[i]));
        i = (i + 1) % urls.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlPolicyOnParsedAddresses);

void BM_ParseAndUrlPolicyOnExamUrls(benchmark::State& state) {
    const FrontendSettings frontend = settings();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::optional<Url> url = parse_url(EXAM_URLS[i]);
        benchmark::DoNotOptimize(url ? url_policy(frontend, *url) : UrlDecision::Block);
        i = (i + 1) % EXAM_URLS.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndUrlPolicyOnExamUrls);

// The exam page alone: the address every navigation of a sitting has.
void BM_ParseAndUrlPolicyOnTheExamPage(benchmark::State& state) {
    const FrontendSettings frontend = settings();
    for (auto _ : state) {
        const std::optional<Url> url = parse_url(EXAM_URLS[0]);
        benchmark::DoNotOptimize(url ? url_policy(frontend, *url) : UrlDecision::Block);
    }
}
BENCHMARK(BM_ParseAndUrlPolicyOnTheExamPage);

void BM_ParseUrl(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_url(EXAM_URLS[i]));
        i = (i + 1) % EXAM_URLS.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("floor: BM_AdaParseFloor");
}
BENCHMARK(BM_ParseUrl)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_AdaParseFloor(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ada::parse<Url>(EXAM_URLS[i]));
        i = (i + 1) % EXAM_URLS.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("floor of BM_ParseUrl");
}
BENCHMARK(BM_AdaParseFloor)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
