#pragma once
// Every redaction pass run in order without first looking which of them can match: the plain
// form of `redact_line`, against which the fuzzer checks the quick one.

#include <string>
#include <string_view>

namespace platform::logs::detail {

// `text` must be valid UTF-8.
std::string redact_every_pass(std::string_view text);

}  // namespace platform::logs::detail
