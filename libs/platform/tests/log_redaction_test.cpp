/*
 * Checks that secrets in a log line are replaced by a fixed mark while the text around them
 * survives byte for byte. A table of named cases drives redact_line, which combines several rules:
 * bearer values, key=value assignments, JSON fields, HTTP headers and service tokens. Two plain
 * tests then cover redact_after, which handles a single marker, and a long line with secrets far
 * apart. The expected strings record where a value ends, which differs from rule to rule.
 */
#include "platform/log_redaction.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform::logs {
namespace {

// One input line with its exact expected output. The strings are std::string and the name is a C
// string, because the name also becomes part of the generated test's name and so has to be a
// unique identifier within the suite.
struct Case {
  const char* name;
  std::string line;
  std::string expected;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RedactLine : public testing::TestWithParam<Case> {};

// Compares the whole line, so a rule that removes too much fails just as one that leaves part of a
// secret behind. Lines without a secret are in the table too, to catch false matches.
TEST_P(RedactLine, RedactsExactly) {
  EXPECT_EQ(redact_line(GetParam().line), GetParam().expected);
}

// The end of a value depends on the rule. A brace ends an assignment, so "token=abc} rest" keeps
// it, but belongs to a bearer value, so "Bearer abc} rest" loses it. An unquoted value stops at
// white space: macro_content=hello world leaves "world" in place. A quoted one runs to its
// matching quote, skipping escaped quotes, or to the end of the line if none follows.
// Authorization: Bearer abc ends with two marks, one for the credentials and one for the scheme
// word. Keys match in any letter case and inside longer names, but the word Bearer must be
// capitalised.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactLine,
    testing::Values(
        Case{"Empty", "", ""},
        Case{"NothingToRedact", "connected to pipe after 2 attempts: ok=true",
             "connected to pipe after 2 attempts: ok=true"},
        Case{"HeaderRedactsBearerThenTheWordBearer", "Authorization: Bearer abc",
             "Authorization: <redacted> <redacted>"},
        Case{"CommaEndsValueAndStays", "Bearer abc, next", "Bearer <redacted>, next"},
        Case{"MarkerAtTheEnd", "sent Bearer ", "sent Bearer <redacted>"},
        Case{"BraceEndsAssignmentValue", "token=abc} rest", "token=<redacted>} rest"},
        Case{"BraceDoesNotEndPrefixValue", "Bearer abc} rest", "Bearer <redacted> rest"},
        Case{"ApostropheEndsPrefixValue", "'Bearer abc' x", "'Bearer <redacted>' x"},
        Case{"TokenInsideAccessToken", "access_token=abc", "access_token=<redacted>"},
        Case{"NoWordBoundary", "mytoken=abc", "mytoken=<redacted>"},
        Case{"BearerIsCaseSensitive", "bearer abc", "bearer abc"},
        Case{"KeysInAnyLetterCase", "Token=a TOKEN=b Access_Token=c PassWord=d",
             "Token=<redacted> TOKEN=<redacted> Access_Token=<redacted> PassWord=<redacted>"},
        Case{"JsonKeysInAnyLetterCase", R"({"Password":"a","AccessToken":"b"})",
             R"({"Password":"<redacted>","AccessToken":"<redacted>"})"},
        Case{"PasswordJson", R"({"user":"ann","password":"hunter 2","n":1})",
             R"({"user":"ann","password":"<redacted>","n":1})"},
        Case{"PasswordAssignment", "login password=hunter2 ok", "login password=<redacted> ok"},
        Case{"BasicCredentials", "Authorization: Basic dXNlcjpwYXNz", "Authorization: <redacted> <redacted>"},
        Case{"DigestCredentialsToTheLineEnd",
             "Authorization: Digest username=\"ann\", realm=\"r\", response=\"6629fae4\"\r\nHost: x",
             "Authorization: <redacted> <redacted>\r\nHost: x"},
        Case{"HeaderNameInLowerCase", "authorization: basic abc", "authorization: <redacted> <redacted>"},
        Case{"SchemeWithoutCredentials", "Authorization: Basic", "Authorization: <redacted>"},
        Case{"CookieHeader", "> Cookie: sid=abc; theme=dark\n> Accept: */*",
             "> Cookie: <redacted>\n> Accept: */*"},
        Case{"SetCookieHeader", "< set-cookie:\tsid=abc; Path=/; HttpOnly", "< set-cookie:\t<redacted>"},
        Case{"EmptyCookieHeader", "Cookie:", "Cookie:<redacted>"},
        Case{"CompactJson", R"({"id":1,"refreshToken":"abc","n":2})",
             R"({"id":1,"refreshToken":"<redacted>","n":2})"},
        Case{"UnclosedJsonSwallowsTheRest", R"({"csrfToken":"abc, n: 2})",
             R"({"csrfToken":"<redacted>)"},
        Case{"JsonKeyWithoutStringValue", R"({"token":12,"x":"y"})", R"({"token":12,"x":"y"})"},
        Case{"MultiByteValueDroppedWhole", "session_token=h\xC3\xA9llo\xE2\x82\xAC end",
             "session_token=<redacted> end"},
        Case{"IdeographicSpaceEndsValue", "Bearer abc\xE3\x80\x80rest",
             "Bearer <redacted>\xE3\x80\x80rest"},
        Case{"NoBreakSpaceEndsValue", "ws_token=abc\xC2\xA0rest", "ws_token=<redacted>\xC2\xA0rest"},
        Case{"TwoOccurrences", "token=a token=b", "token=<redacted> token=<redacted>"},
        Case{"EmptyValue", "token= next", "token=<redacted> next"},
        Case{"ServiceToken", "handshake ok session qcv1_9f8e7d6c, retry", "handshake ok session qcv1_<redacted>, retry"},
        Case{"ServiceTokenAsAssignedValue", "ws://127.0.0.1:9/?token=qcv1_abc x",
             "ws://127.0.0.1:9/?token=<redacted> x"},
        Case{"MacroContent", "saving macro_content=hello world", "saving macro_content=<redacted> world"},
        Case{"KeymapJson", R"({"keymap_content":"a b c"})", R"({"keymap_content":"<redacted>"})"},
        Case{"CamelCaseKeys", "accessToken=a sessionToken=b sendrel_token=c refresh_token=d",
             "accessToken=<redacted> sessionToken=<redacted> sendrel_token=<redacted> "
             "refresh_token=<redacted>"},
        // A quoted assignment value runs to its closing quote and is dropped whole.
        Case{"QuotedAssignment", R"(token="abc" next)", R"(token="<redacted>" next)"},
        Case{"QuotedAssignmentWithSpaces", R"(csrfToken="a b, c" next)",
             R"(csrfToken="<redacted>" next)"},
        Case{"QuotedAssignmentWithEscapedQuote", R"(token="a\"b c" next)",
             R"(token="<redacted>" next)"},
        Case{"QuotedAssignmentUnclosed", R"(token="abc def)", R"(token="<redacted>)"},
        // Inside a quoted text field the value's quotes are escaped once.
        Case{"EscapedQuotedAssignment", R"(error="login failed: token=\"a b\" again")",
             R"(error="login failed: token=\"<redacted>\" again")"},
        Case{"EscapedQuotedAssignmentEndsWithTheField", R"(error="csrfToken=\"a b" x)",
             R"(error="csrfToken=\"<redacted>" x)"},
        // The JSON form also matches with white space around the colon.
        Case{"JsonSpaceAfterColon", R"({"token": "abc", "n": 1})", R"({"token": "<redacted>", "n": 1})"},
        Case{"JsonSpaceAroundColon", "{\"token\" :\t\"abc\"}", "{\"token\" :\t\"<redacted>\"}"},
        Case{"JsonEscapedQuoteInValue", R"({"token":"a\"b","n":1})", R"({"token":"<redacted>","n":1})"},
        // A JSON document logged as a quoted text field has its quotes escaped.
        Case{"EscapedJson", R"(body="{\"token\":\"abc\",\"n\":1}")",
             R"(body="{\"token\":\"<redacted>\",\"n\":1}")"},
        Case{"EscapedJsonInnerQuote", R"(f="{\"accessToken\": \"a\\\"b\"}")",
             R"(f="{\"accessToken\": \"<redacted>\"}")"},
        Case{"EscapedJsonEndsWithTheField", R"(f="{\"csrfToken\":\"abc" x)",
             R"(f="{\"csrfToken\":\"<redacted>" x)"},
        // Text that is not UTF-8 is decoded lossily and still redacted.
        Case{"InvalidUtf8StillRedacted", "bad \xFF byte Bearer abc\xC3 tail",
             "bad \xEF\xBF\xBD byte Bearer <redacted> tail"}),
    [](const testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

TEST(RedactAfter, RedactsOnlyTheGivenMarker) {
  // The same input gives two marks in redact_line, since the header rule also replaces the scheme
  // word. With this one marker the word Bearer stays and just the value after it goes.
  EXPECT_EQ(redact_after("Authorization: Bearer abc", kBearerMarker),
            "Authorization: Bearer <redacted>");
  // A marker can be any text the caller chooses. The value of x does not follow "y=" and is left
  // alone.
  EXPECT_EQ(redact_after("x=1 y=2", "y="), "x=1 y=<redacted>");
}

TEST(RedactLine, LongLineWithSecretsFarApart) {
  // The padding puts about 5000 bytes in front of each secret, so a scan that loses its position
  // after the first replacement, or stops early, shows up in the result.
  std::string line(5000, 'a');
  // The space after the secret ends the assignment value. Without it the run of b characters would
  // count as part of the value and vanish with it.
  line += " token=secret ";
  line += std::string(5000, 'b');
  // The second secret uses the JSON form, so two different rules have to work on the same line.
  line += R"("accessToken":"secret")";
  const std::string out = redact_line(line);
  // States the main requirement separately from the exact comparison below, which also proves that
  // both runs of padding come through complete.
  EXPECT_EQ(out.find("secret"), std::string::npos);
  EXPECT_EQ(out, std::string(5000, 'a') + " token=<redacted> " + std::string(5000, 'b') +
                     R"("accessToken":"<redacted>")");
}

}  // namespace
}  // namespace platform::logs
