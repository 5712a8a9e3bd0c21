// The stored pages with one stream corrupted: the input is a path to ask for, a line feed, then
// the bytes that stand in for the stream of the stored page that the input's length picks.
// Properties: no crash; a path that is not stored answers nothing; a stored page other than the
// corrupted one answers its own bytes.

#include "check.hpp"
#include "orlu/app/package.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using orlu::app::StoredPage;
using orlu::app::StoredPages;

namespace {

const StoredPages& built_in() {
    static const StoredPages pages;
    return pages;
}

// Every stored page's bytes, read once from the intact streams.
const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& contents() {
    static const auto all = [] {
        std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
        for (const auto path : built_in().paths())
            if (!path.empty())
                files.emplace(std::string(path), built_in().get(path).value());
        return files;
    }();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = orlu::fuzz::text_of(data, size);
    const auto line_end = input.find('\n');
    const auto asked = input.substr(0, line_end);
    const auto stream =
        line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

    const auto& tables = built_in().tables();
    std::vector<StoredPage> slots(tables.slots.begin(), tables.slots.end());
    const std::size_t corrupted = size % slots.size();
    slots[corrupted].data = {reinterpret_cast<const unsigned char*>(stream.data()), stream.size()};
    auto changed = tables;
    changed.slots = slots;
    const StoredPages pages(changed);

    const auto& files = contents();
    const auto answer = pages.get(asked);
    const auto stored = files.find(asked);
    if (stored == files.end())
        ORLU_FUZZ_CHECK(!answer);
    else if (asked != slots[corrupted].path)
        ORLU_FUZZ_CHECK(answer && *answer == stored->second);
    // The corrupted stream answers nothing or whatever it decodes to; it only must not crash.
    (void)pages.get(slots[corrupted].path);
    return 0;
}
