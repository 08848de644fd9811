/*
 * Pins down the framing byte by byte. Tables of inputs go through MemoryReader and StringWriter to
 * check the accepted syntax and the exact error messages, and expect_outcome compares each result
 * with a text, a clean end or a failure. ScriptedReader and ScriptedWriter replace them where the
 * sequence of calls matters: request sizes, short transfers, interruptions and errors at a chosen
 * point.
 */
#include "protocol/framing.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>

namespace protocol::framing {
namespace {

using namespace std::string_literals;

struct Failure {
  IoErrorKind kind;
  std::string message;
};
// Stands for a clean end of stream, which must stay distinct from a frame whose text is empty.
struct NoFrame {};
using Expected = std::variant<std::string, NoFrame, Failure>;

struct ReadCase {
  const char* name;
  std::string input;
  Expected expected;
};

const Failure kMissing{IoErrorKind::InvalidData, "missing Content-Length"};
const Failure kEofInHeaders{IoErrorKind::UnexpectedEof, "EOF in headers"};

// Adds the prefix that parse_header_line puts before the reason given by parse_length.
Failure invalid_length(const std::string& reason) {
  return {IoErrorKind::InvalidData, "invalid Content-Length: " + reason};
}

std::string block_of(std::size_t total, const std::string& body_header) {
  // Pads with one skipped header line so the whole block, final CR LF included, has exactly
  // `total` bytes.
  const std::string tail = body_header + "\r\n\r\n";
  // The 2 is the CR LF after the padding line, and the 6 below is the length of "X-Pad:". For a
  // total of 8192 and "Content-Length: 2", tail has 21 bytes, pad is 8169 and 8163 letters are
  // added. The total must exceed the fixed parts by enough, or these unsigned subtractions wrap.
  const std::size_t pad = total - tail.size() - 2;
  return "X-Pad:" + std::string(pad - 6, 'a') + "\r\n" + tail;
}

// Keeps the three outcomes apart in failure output, so a mismatch shows what was read instead.
std::string describe(const ReadOutcome& outcome) {
  if (!outcome) return "error(" + outcome.error().message + ")";
  if (!*outcome) return "no frame";
  return "text(" + **outcome + ")";
}

// A failed ASSERT returns from this helper alone, so the calling test goes on to its next case.
// The trace carries the case name into each message.
void expect_outcome(const ReadOutcome& got, const Expected& want, const char* name) {
  SCOPED_TRACE(name);
  if (const auto* text = std::get_if<std::string>(&want)) {
    ASSERT_TRUE(got && *got) << describe(got);
    EXPECT_EQ(**got, *text);
  } else if (std::holds_alternative<NoFrame>(want)) {
    ASSERT_TRUE(got && !*got) << describe(got);
  } else {
    const auto& failure = std::get<Failure>(want);
    ASSERT_FALSE(got) << describe(got);
    EXPECT_EQ(got.error().kind, failure.kind);
    EXPECT_EQ(got.error().message, failure.message);
  }
}

TEST(ReadFrame, FollowsTheHeaderAndBodyRules) {
  // The inputs for lengths over the limit stop right after that line: had the reader gone on, it
  // would have reported "EOF in headers" instead. In "lone CR does not end a line" the length is
  // swallowed into the header named X, hence the missing length. In "truncated utf-8 in a header
  // line" the content is cut before CR LF, so 0xE2 0x82 stands at its end and counts as incomplete
  // from index 3.
  const ReadCase cases[] = {
      {"plain", "Content-Length: 5\r\n\r\nhello", "hello"s},
      {"lower case name", "content-length: 2\r\n\r\n{}", "{}"s},
      {"capitals", "CONTENT-LENGTH: 2\r\n\r\n{}", "{}"s},
      {"no space after colon", "Content-Length:2\r\n\r\n{}", "{}"s},
      {"spaces and tabs around value", "Content-Length: \t 2 \t\r\n\r\n{}", "{}"s},
      {"unicode white space around value",
       "Content-Length:\xC2\x85\xC2\xA0\xE3\x80\x80" "2\xE2\x80\xAF\xE2\x80\xA9\r\n\r\n{}", "{}"s},
      {"plus sign", "Content-Length: +5\r\n\r\nhello", "hello"s},
      {"leading zeros", "Content-Length: 005\r\n\r\nhello", "hello"s},
      {"other headers before and after",
       "Content-Type: application/json\r\nContent-Length: 2\r\nX-Any: thing\r\n\r\n{}", "{}"s},
      {"line without colon skipped", "garbage\r\nContent-Length: 2\r\n\r\n{}", "{}"s},
      {"second length wins", "Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}", "{}"s},
      {"lone LF does not end a line", "X: a\nContent-Length: 9\r\nContent-Length: 2\r\n\r\n{}",
       "{}"s},
      {"lone CR does not end a line", "X: a\rContent-Length: 2\r\n\r\n{}", kMissing},
      {"CR CR LF is a non-empty line", "Content-Length: 2\r\n\r\r\n\r\n{}", "{}"s},
      {"zero length", "Content-Length: 0\r\n\r\n", ""s},
      {"multi-byte body", "Content-Length: 6\r\n\r\n\"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC"s},
      {"space before colon is another header", "Content-Length : 2\r\n\r\n{}", kMissing},
      {"leading space is another header", " Content-Length: 2\r\n\r\n{}", kMissing},
      {"no headers at all", "\r\n{}", kMissing},
      {"minus sign", "Content-Length: -5\r\n\r\nhello", invalid_length("invalid digit found in string")},
      {"lone plus", "Content-Length: +\r\n\r\n", invalid_length("invalid digit found in string")},
      {"lone minus", "Content-Length: -\r\n\r\n", invalid_length("invalid digit found in string")},
      {"inner space", "Content-Length: 1 2\r\n\r\n", invalid_length("invalid digit found in string")},
      {"empty value", "Content-Length:\r\n\r\n", invalid_length("cannot parse integer from empty string")},
      {"blank value", "Content-Length: \t \r\n\r\n",
       invalid_length("cannot parse integer from empty string")},
      {"twenty nines", "Content-Length: 99999999999999999999\r\n\r\n",
       invalid_length("number too large to fit in target type")},
      {"u64 max is only too big for a frame", "Content-Length: 18446744073709551615\r\n",
       Failure{IoErrorKind::InvalidData, "Content-Length exceeds maximum frame size"}},
      {"bad second length after a good one", "Content-Length: 2\r\nContent-Length: x\r\n\r\n{}",
       invalid_length("invalid digit found in string")},
      {"over the limit fails on its line", "Content-Length: 16777217\r\n",
       Failure{IoErrorKind::InvalidData, "Content-Length exceeds maximum frame size"}},
      {"bad utf-8 in a skipped line", "X-Name: \xFF\r\nContent-Length: 2\r\n\r\n{}",
       Failure{IoErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 8"}},
      {"truncated utf-8 in a header line", "X: \xE2\x82\r\n\r\n",
       Failure{IoErrorKind::InvalidData, "incomplete utf-8 byte sequence from index 3"}},
      {"bad utf-8 in the body", "Content-Length: 3\r\n\r\na\xC3(",
       Failure{IoErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 1"}},
      {"surrogate in the body", "Content-Length: 3\r\n\r\n\xED\xA0\x80",
       Failure{IoErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 0"}},
      {"eof at the boundary", "", NoFrame{}},
      {"eof after skipped lines only", "X-One: 1\r\nno colon\r\n", NoFrame{}},
      {"eof inside a header line", "Content-Len", kEofInHeaders},
      {"eof after a lone CR", "Content-Length: 2\r", kEofInHeaders},
      {"eof after the length line", "Content-Length: 2\r\n", kEofInHeaders},
      {"eof in the body", "Content-Length: 5\r\n\r\nhel",
       Failure{IoErrorKind::UnexpectedEof, "early eof"}},
      {"header block of exactly 8192 bytes", block_of(8192, "Content-Length: 2") + "{}", "{}"s},
      {"header block of 8193 bytes", block_of(8193, "Content-Length: 2") + "{}",
       Failure{IoErrorKind::InvalidData, "frame headers exceed maximum size"}},
  };
  for (const auto& c : cases) {
    // The reader borrows c.input, which lives in the table for the whole loop.
    MemoryReader reader(c.input);
    expect_outcome(read_frame(reader), c.expected, c.name);
  }
}

TEST(ReadFrame, AcceptsTheLargestBody) {
  const std::string body(MAX_FRAME_BYTES, 'a');
  // 16777216 is 16 * 1024 * 1024, exactly MAX_FRAME_BYTES; the table above shows one byte more
  // being refused.
  const std::string input = "Content-Length: 16777216\r\n\r\n" + body;
  MemoryReader reader(input);
  const auto got = read_frame(reader);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->size(), MAX_FRAME_BYTES);
}

TEST(ReadFrame, StopsExactlyAtTheEndOfEachFrame) {
  const std::string input =
      "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\nX: y\r\n\r\n[1]Content-Length: 0\r\n\r\n";
  MemoryReader reader(input);
  expect_outcome(read_frame(reader), "{}"s, "first");
  // The first frame takes 23 bytes: 17 for "Content-Length: 2", 4 for the two CR LF pairs and 2
  // for the body.
  EXPECT_EQ(reader.remaining(), input.size() - 23);
  expect_outcome(read_frame(reader), "[1]"s, "second");
  expect_outcome(read_frame(reader), ""s, "third");
  EXPECT_EQ(reader.remaining(), 0u);
  // With nothing left, another call reports a clean end rather than an error.
  expect_outcome(read_frame(reader), NoFrame{}, "end");
}

TEST(ReadFrame, BodiesLongerThanTheStringsInlineBufferTakeOnlyTheirOwnBytes) {
  // 16 to 29 bytes: a string grown from its inline buffer may take twice that buffer.
  const std::string first = R"({"id":1,"result":7})";
  const std::string second(300, 'x');
  // The frames stand back to back, so a body buffer larger than announced would swallow the start
  // of the next header block. The first body has 19 bytes, within the range named above.
  const std::string input = "Content-Length: " + std::to_string(first.size()) + "\r\n\r\n" + first +
                            "Content-Length: " + std::to_string(second.size()) + "\r\n\r\n" + second;
  MemoryReader reader(input);
  expect_outcome(read_frame(reader), first, "first");
  expect_outcome(read_frame(reader), second, "second");
  expect_outcome(read_frame(reader), NoFrame{}, "end");
}

// Hands out the script's steps one per read: bytes (at most as many as asked) or an error.
class ScriptedReader final : public ByteReader {
 public:
  using Step = std::variant<std::string, IoError>;
  explicit ScriptedReader(std::deque<Step> steps) : steps_(std::move(steps)) {}

  // One call serves one step at most. Bytes that were not asked for stay at the front for the next
  // call, and an exhausted script acts as end of stream.
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
    requests.push_back(buffer.size());
    if (steps_.empty()) return 0;
    auto& step = steps_.front();
    if (auto* error = std::get_if<IoError>(&step)) {
      // Copied first, because pop_front destroys the step that error points into.
      IoError e = *error;
      steps_.pop_front();
      return std::unexpected(e);
    }
    auto& bytes = std::get<std::string>(step);
    const std::size_t n = std::min(buffer.size(), bytes.size());
    bytes.copy(buffer.data(), n);
    bytes.erase(0, n);
    if (bytes.empty()) steps_.pop_front();
    return n;
  }

  // The buffer size of each read in order, including reads that returned an error or the end of
  // the stream.
  std::vector<std::size_t> requests;

 private:
  std::deque<Step> steps_;
};

const IoError kInterrupted{IoErrorKind::Interrupted, "Interrupted system call (os error 4)"};
const IoError kReset{IoErrorKind::ConnectionReset, "Connection reset by peer (os error 104)"};

TEST(ReadFrame, ReadsHeaderBytesOneAtATimeAndTheBodyInOneRequest) {
  ScriptedReader reader({"Content-Length: 10\r\n\r\n0123456789"s});
  expect_outcome(read_frame(reader), "0123456789"s, "frame");
  // "Content-Length: 10" with its two CR LF pairs makes 22 single-byte reads, and the body adds
  // one read of 10. The assertion also guards the indexing below.
  ASSERT_EQ(reader.requests.size(), 23u);
  for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(reader.requests[i], 1u) << i;
  EXPECT_EQ(reader.requests[22], 10u);
}

TEST(ReadFrame, RetriesInterruptedBodyReadsOnly) {
  // The body read gets "ab", then the interruption, then "cd" for the two bytes still open, so
  // nothing is lost or repeated.
  ScriptedReader body({"Content-Length: 4\r\n\r\nab"s, kInterrupted, "cd"s});
  expect_outcome(read_frame(body), "abcd"s, "interrupted body");

  // The same interruption inside the header block goes back to the caller, although the rest of
  // the frame is waiting in the script.
  ScriptedReader header({"Content-Len"s, kInterrupted, "gth: 2\r\n\r\n{}"s});
  expect_outcome(read_frame(header), Failure{kInterrupted.kind, kInterrupted.message},
                 "interrupted header");

  // Any other error ends the body read at once, and the two bytes already received are not
  // returned.
  ScriptedReader reset_in_body({"Content-Length: 4\r\n\r\nab"s, kReset});
  expect_outcome(read_frame(reset_in_body), Failure{kReset.kind, kReset.message}, "reset in body");

  ScriptedReader reset_in_header({"Content"s, kReset});
  expect_outcome(read_frame(reset_in_header), Failure{kReset.kind, kReset.message},
                 "reset in header");
}

TEST(WriteFrame, WritesGoldenFrames) {
  // The announced length counts bytes, not characters: the quoted two-character text has 1 + 2 + 3
  // + 1 = 7 bytes.
  const struct {
    std::string body;
    std::string frame;
  } cases[] = {
      {"hello", "Content-Length: 5\r\n\r\nhello"},
      {"", "Content-Length: 0\r\n\r\n"},
      {"\"\xC3\xA9\xE2\x82\xAC\"", "Content-Length: 7\r\n\r\n\"\xC3\xA9\xE2\x82\xAC\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"system.version","params":null})",
       "Content-Length: 64\r\n\r\n"
       R"({"jsonrpc":"2.0","id":1,"method":"system.version","params":null})"},
  };
  for (const auto& c : cases) {
    StringWriter writer;
    ASSERT_TRUE(write_frame(writer, c.body));
    EXPECT_EQ(writer.bytes(), c.frame);
    // Reading the written bytes back shows that both directions agree, not just that the output
    // matches the table.
    MemoryReader reader(writer.bytes());
    expect_outcome(read_frame(reader), c.body, c.frame.c_str());
  }
  // 17 characters for "Content-Length: 5" plus 4 for the two CR LF pairs.
  EXPECT_EQ(header_block(5).size(), 21u);
}

// Accepts at most `chunk` bytes per write and plays scripted failures first.
class ScriptedWriter final : public ByteWriter {
 public:
  // Each write call uses up one entry: a number caps the bytes accepted, an error is returned in
  // place of a write. Once the script is empty, everything offered is accepted.
  std::deque<std::variant<std::size_t, IoError>> script;
  std::optional<IoError> flush_error;
  std::string bytes;
  // The accepted pieces, one per successful call; a call that returned an error leaves no entry.
  std::vector<std::string> writes;
  int flushes = 0;

  std::expected<std::size_t, IoError> write(std::span<const char> data) override {
    std::size_t limit = data.size();
    if (!script.empty()) {
      auto step = script.front();
      script.pop_front();
      if (auto* e = std::get_if<IoError>(&step)) return std::unexpected(*e);
      limit = std::min(limit, std::get<std::size_t>(step));
    }
    writes.emplace_back(data.data(), limit);
    bytes.append(data.data(), limit);
    return limit;
  }
  // Counted before the error is returned, so a failing flush is recorded too.
  std::expected<void, IoError> flush() override {
    ++flushes;
    if (flush_error) return std::unexpected(*flush_error);
    return {};
  }
};

TEST(WriteFrame, RepeatsShortAndInterruptedWritesThenFlushes) {
  ScriptedWriter writer;
  // The first entry accepts "Con", the second fails and is retried, and 100 lets the remaining 18
  // header bytes through. The 2 then splits the body after "he", and the empty script accepts
  // "llo".
  writer.script = {std::size_t{3}, kInterrupted, std::size_t{100}, std::size_t{2}};
  ASSERT_TRUE(write_frame(writer, "hello"));
  EXPECT_EQ(writer.bytes, "Content-Length: 5\r\n\r\nhello");
  EXPECT_EQ(writer.writes,
            (std::vector<std::string>{"Con", "tent-Length: 5\r\n\r\n", "he", "llo"}));
  // One flush after the body; the header block is not flushed on its own.
  EXPECT_EQ(writer.flushes, 1);
}

TEST(WriteFrame, ReportsTheFirstFailure) {
  const IoError broken{IoErrorKind::BrokenPipe, "Broken pipe (os error 32)"};
  // The leading number chooses where the failure strikes: 4 stops inside the header block, while
  // 100 lets all 21 header bytes pass so that the error meets the body. A 0 is a successful write
  // of nothing, which must end as WriteZero instead of looping.
  const struct {
    const char* name;
    std::deque<std::variant<std::size_t, IoError>> script;
    std::optional<IoError> flush_error;
    IoError expected;
    std::string written;
  } cases[] = {
      {"broken pipe in header", {std::size_t{4}, broken}, std::nullopt, broken, "Cont"},
      {"broken pipe in body", {std::size_t{100}, broken}, std::nullopt, broken,
       "Content-Length: 5\r\n\r\n"},
      {"write of zero bytes", {std::size_t{0}}, std::nullopt,
       IoError{IoErrorKind::WriteZero, "failed to write whole buffer"}, ""},
      {"flush", {}, broken, broken, "Content-Length: 5\r\n\r\nhello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWriter writer;
    writer.script = c.script;
    writer.flush_error = c.flush_error;
    const auto result = write_frame(writer, "hello");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    // Bytes accepted before the failure stay written, so the other side may already hold part of a
    // frame.
    EXPECT_EQ(writer.bytes, c.written);
  }
}

}  // namespace
}  // namespace protocol::framing
