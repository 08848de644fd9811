// Signatures made for this run by the release signer stand-in (node:crypto) and by Debian's
// minisign, each checked by the other side and by our verifier.
#include "host_updates/minisign.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include "standin_tools.hpp"

namespace host_updates {
namespace {

using namespace host_updates::testing;

std::string base64(const std::string& bytes) {
  // The length sodium reports includes the terminating zero it writes: 3 bytes encode to 4
  // characters, so the buffer is 5 long until the last one is dropped.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

std::string unbase64(const std::string& text) {
  // Four characters decode to at most three bytes, so a buffer as long as the text is large
  // enough. It is cut to the decoded length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture makes the keys and signatures once for the whole suite, since that means running
// outside tools. Tests share them through static pointers and must copy before altering anything,
// as the flipped content and the altered comment do.
class Signatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // sodium_init gives 0 the first time and 1 when it has already run; both are fine, and a
    // negative value is failure.
    ASSERT_EQ(sodium_init() >= 0, true);
    dir_ = new fs::path(make_scratch("corvane-minisign"));
    const fs::path& d = *dir_;
    // The readable start gives a test a known byte to flip, and the long tail makes the content
    // well over a single hash block.
    content_ = new std::string("release archive bytes\n" + std::string(100000, 'x'));
    write_bytes(d / "release.tar.gz", *content_);
    node_ = new SignerKey(SignerKey::make(d / "node"));
    node_ed_ = new std::string(node_->sign(d / "release.tar.gz"));
    // The true argument asks for the legacy form, which signs the file itself instead of its hash.
    // The signature case table below expects prehashed to be false for it.
    node_legacy_ = new std::string(node_->sign(d / "release.tar.gz", true));

    // -W makes a key without a password, so the signing commands below can run without a prompt.
    ASSERT_EQ(run_tool({"minisign", "-G", "-W", "-p", (d / "m.pub").string(), "-s", (d / "m.key").string()}).code, 0);
    // The -t text becomes the trusted comment, which later tests read back and alter. The legacy
    // form below is chosen with -l.
    ASSERT_EQ(run_tool({"minisign", "-S", "-s", (d / "m.key").string(), "-m", (d / "release.tar.gz").string(),
                        "-x", (d / "m-ed.minisig").string(), "-t", "made by minisign"}).code, 0);
    ASSERT_EQ(run_tool({"minisign", "-S", "-l", "-s", (d / "m.key").string(), "-m", (d / "release.tar.gz").string(),
                        "-x", (d / "m-legacy.minisig").string()}).code, 0);
    // The verifier takes whole minisign files wrapped in one more layer of Base64, so the files
    // are encoded here, comment lines included. The key and signature lines inside are Base64
    // themselves.
    minisign_key_ = new std::string(base64(read_text(d / "m.pub")));
    minisign_ed_ = new std::string(base64(read_text(d / "m-ed.minisig")));
    minisign_legacy_ = new std::string(base64(read_text(d / "m-legacy.minisig")));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_, delete content_, delete node_, delete node_ed_, delete node_legacy_;
    delete minisign_key_, delete minisign_ed_, delete minisign_legacy_;
  }
  // A view over the string's storage without a copy, so the string must live until the call that
  // uses it returns.
  static std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  static inline fs::path* dir_;
  static inline std::string* content_;
  static inline SignerKey* node_;
  static inline std::string *node_ed_, *node_legacy_, *minisign_key_, *minisign_ed_, *minisign_legacy_;
};

TEST_F(Signatures, EachSideChecksTheOthers) {
  // minisign checks the stand-in's signatures (both forms) with the stand-in's key.
  for (const auto* signature : {node_ed_, node_legacy_}) {
    // minisign reads plain signature files, so the outer Base64 layer comes off first. The same
    // file name is written again for the second form.
    write_bytes(*dir_ / "node.minisig", unbase64(*signature));
    EXPECT_EQ(run_tool({"minisign", "-V", "-q", "-p", (*dir_ / "node" / "release.pub").string(), "-m",
                        (*dir_ / "release.tar.gz").string(), "-x", (*dir_ / "node.minisig").string()})
                  .code,
              0);
  }
  // Key and signature are references to the suite's strings, which outlive this table.
  struct Case {
    const char* name;
    const std::string& key;
    const std::string& signature;
    bool prehashed;
  };
  const Case cases[] = {
      {"stand-in ED", node_->pubkey, *node_ed_, true},
      {"stand-in Ed", node_->pubkey, *node_legacy_, false},
      {"minisign ED", *minisign_key_, *minisign_ed_, true},
      {"minisign Ed", *minisign_key_, *minisign_legacy_, false},
  };
  for (const auto& c : cases) {
    auto parsed = minisign::parse_signature(c.signature);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    // The form is read from the signature itself; verify is given no hint and must pick the
    // matching check for both.
    EXPECT_EQ(parsed->prehashed, c.prehashed) << c.name;
    auto checked = minisign::verify(c.key, c.signature, bytes(*content_));
    EXPECT_TRUE(checked) << c.name << ": " << (checked ? "" : checked.error());
  }
  EXPECT_EQ(minisign::parse_signature(*minisign_ed_)->trusted_comment, "made by minisign");
}

TEST_F(Signatures, RefusesWhatDoesNotCheckOut) {
  std::string flipped = *content_;
  // Changes the s of "release" to an r. One bit is enough to break both forms, and the length
  // stays the same.
  flipped[5] ^= 0x01;
  // The trusted comment changed while the signature line stays.
  std::string altered = unbase64(*minisign_ed_);
  // 16 is the length of "made by minisign". The signature line still matches the content, so what
  // must catch this change is the global signature, which also covers the trusted comment.
  altered.replace(altered.find("made by minisign"), 16, "made by somebody");

  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string content;
    std::string error;
  };
  // Key ids are random for each generated key, so the expected message is put together from the
  // parsed keys. The signature's own id comes first in it and the expected one second.
  const auto other_key_id = minisign::key_id_text(minisign::parse_public_key(*minisign_key_)->key_id);
  const auto node_key_id = minisign::key_id_text(minisign::parse_public_key(node_->pubkey)->key_id);
  // The third row pairs a good signature over the right content with a different key. The answer
  // must name the key ids rather than blame the content.
  const Case cases[] = {
      {"a flipped byte, ED", node_->pubkey, *node_ed_, flipped, "the file's signature does not match its content"},
      {"a flipped byte, Ed", *minisign_key_, *minisign_legacy_, flipped,
       "the file's signature does not match its content"},
      {"another key", node_->pubkey, *minisign_ed_, *content_,
       "the file was signed with another key (key id " + other_key_id + ", expected " + node_key_id + ")"},
      {"an altered trusted comment", *minisign_key_, base64(altered), *content_,
       "the signature's trusted comment does not match its global signature"},
  };
  for (const auto& c : cases) {
    auto checked = minisign::verify(c.key, c.signature, bytes(c.content));
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error(), c.error) << c.name;
  }
}

TEST_F(Signatures, RefusesMalformedKeysAndSignatures) {
  const std::string key_file = unbase64(node_->pubkey);
  // The key file is a comment line followed by the key line; this keeps what comes after the first
  // line break.
  const std::string key_line = key_file.substr(key_file.find('\n') + 1);
  const std::string sig_file = unbase64(*node_ed_);
  auto lines = [&](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Collects the text before each line break, so anything after the last one is dropped. For the
    // signature file the indexes are 0 untrusted comment, 1 signature, 2 trusted comment and 3
    // global signature.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  };
  const auto sig = lines(sig_file);
  auto join = [](std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += p + "\n";
    return out;
  };
  // The signature line decodes to 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
  // signature. Keeping 73 is one too few while the text stays valid Base64, so the length check is
  // what answers.
  const std::string short_line = base64(unbase64(sig[1]).substr(0, 73));
  // A global signature is 64 bytes, so 63 is again one short.
  const std::string short_global = base64(unbase64(sig[3]).substr(0, 63));

  struct KeyCase {
    std::string key;
    std::string error;
  };
  // A whole key is 2 + 8 + 32 = 42 bytes, or 56 Base64 characters; the third row keeps 41. The
  // fourth changes the first 4 characters, which are 3 bytes and so cover the algorithm, while the
  // length stays right. The last is made of valid Base64 characters, so its size alone refuses it.
  const KeyCase keys[] = {
      {"not base64!", "the update public key is not Base64 text"},
      {base64(key_line), "the update public key is not a minisign public key file"},
      {base64("untrusted comment: k\n" + base64(unbase64(key_line.substr(0, 56)).substr(0, 41)) + "\n"),
       "the update public key has a malformed key line"},
      {base64("untrusted comment: k\nAAAA" + key_line.substr(4)), "the update public key is not an Ed25519 key"},
      {std::string(20000, 'A'), "the update public key is too long"},
  };
  for (const auto& c : keys) {
    auto parsed = minisign::parse_public_key(c.key);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
  struct SigCase {
    std::string signature;
    std::string error;
  };
  // From the second row on, one part of a good signature file is dropped or changed. In the last
  // row 3 characters carry 18 bits, which cover the 2 algorithm bytes and 2 bits of the key id, so
  // the line keeps its length and is refused for its algorithm.
  const SigCase signatures[] = {
      {"@@@@", "the signature is not Base64 text"},
      {base64(join({sig[0], sig[1], sig[2]})), "the signature is not a minisign signature file"},
      {base64(join({sig[0], sig[1], "comment: x", sig[3]})), "the signature is not a minisign signature file"},
      {base64(join({sig[0], short_line, sig[2], sig[3]})), "the signature has a malformed signature line"},
      {base64(join({sig[0], sig[1], sig[2], short_global})), "the signature has a malformed global signature line"},
      {base64(join({sig[0], "RUx" + sig[1].substr(3), sig[2], sig[3]})), "the signature uses an unknown algorithm"},
  };
  for (const auto& c : signatures) {
    auto parsed = minisign::parse_signature(c.signature);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace host_updates
