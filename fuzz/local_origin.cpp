// A request on the local origin, as the web engine hands its address over, served from the stored
// pages. Properties: no crash; the request path begins with "/"; the answer is 200 with one stored
// file's bytes (an HTML page with its nonce markers filled in) and that file's content type, or
// 500 "asset not found: " and the path; nothing else is ever served.

#include "framework/local_origin.hpp"

#include "check.hpp"
#include "orlu/app/package.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Served {
    std::string path;
    std::string type;
    std::vector<std::uint8_t> bytes;
};

constexpr std::uint64_t NONCE = 4242;

const std::vector<Served>& stored_files() {
    static const auto files = [] {
        const orlu::app::StoredPages pages;
        std::vector<Served> all;
        for (const auto path : pages.paths()) {
            auto bytes = pages.get(path);
            if (!bytes)
                continue;
            const std::string type(framework::content_type_for(path));
            if (type == "text/html") {
                std::string page(bytes->begin(), bytes->end());
                const auto fixed = [] { return NONCE; };
                (void)framework::replace_nonce_markers(page, framework::STYLE_NONCE_MARKER, fixed);
                (void)framework::replace_nonce_markers(page, framework::SCRIPT_NONCE_MARKER, fixed);
                bytes->assign(page.begin(), page.end());
            }
            all.push_back({std::string(path), type, std::move(*bytes)});
        }
        return all;
    }();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orlu::app::StoredPages pages;
    const auto url = orlu::fuzz::text_of(data, size);

    const auto path = framework::local_request_path(url);
    ORLU_FUZZ_CHECK(!path.empty() && path.front() == '/');

    const auto response = framework::serve_stored_file(pages, orlu::app::SecurityPolicy::text, url,
                                                       [] { return NONCE; });
    if (response.status == 500) {
        const std::string expected = "asset not found: " + path;
        ORLU_FUZZ_CHECK(std::vector<std::uint8_t>(expected.begin(), expected.end()) ==
                        response.body);
        return 0;
    }
    ORLU_FUZZ_CHECK(response.status == 200);
    const auto type = response.header("Content-Type");
    bool one_of_them = false;
    for (const auto& file : stored_files())
        one_of_them = one_of_them || (file.bytes == response.body && type && *type == file.type);
    ORLU_FUZZ_CHECK(one_of_them);
    return 0;
}
