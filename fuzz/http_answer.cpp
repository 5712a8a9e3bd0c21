// An HTTP answer as a server (or any server in a redirect chain) sends it: the head read line by
// line as the Linux transport feeds it, then the body. Properties: no crash; the head read whole
// (as the WinHTTP transport hands it over) gives the same fields; no field reaches over a line end
// (a lone CR is a byte like any other), a name carries no colon and a value no outer blank; the
// body is kept exactly.

#include "check.hpp"
#include "orlu/app/http.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using orlu::http::AnswerReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = orlu::fuzz::text_of(data, size);
    const auto end = input.find("\r\n\r\n");
    const auto head = end == std::string_view::npos ? input : input.substr(0, end + 4);
    const auto body = input.substr(head.size());

    AnswerReader reader;
    bool going = true;
    for (auto rest = head; going && !rest.empty();) {
        const auto line_end = rest.find('\n');
        const auto line =
            rest.substr(0, line_end == std::string_view::npos ? rest.size() : line_end + 1);
        rest.remove_prefix(line.size());
        going = reader.head_line(line);
    }
    if (!going) {
        ORLU_FUZZ_CHECK(reader.head_overflow() ==
                        (reader.head_bytes() > orlu::http::MAX_HEAD_BYTES));
        return 0;
    }
    ORLU_FUZZ_CHECK(reader.head_bytes() <= orlu::http::MAX_HEAD_BYTES);
    ORLU_FUZZ_CHECK(reader.status() <= 999);
    for (const auto& header : reader.headers()) {
        ORLU_FUZZ_CHECK(header.name.find_first_of(":\n") == std::string::npos);
        ORLU_FUZZ_CHECK(header.value.find('\n') == std::string::npos);
        ORLU_FUZZ_CHECK(header.value.empty() ||
                        (header.value.front() != ' ' && header.value.front() != '\t' &&
                         header.value.back() != ' ' && header.value.back() != '\t'));
    }
    // The WinHTTP transport hands its raw head over whole: the same fields.
    ORLU_FUZZ_CHECK(orlu::http::head_fields(head) == reader.headers());

    ORLU_FUZZ_CHECK(reader.body_piece(body));
    ORLU_FUZZ_CHECK(reader.body() == body);
    return 0;
}
