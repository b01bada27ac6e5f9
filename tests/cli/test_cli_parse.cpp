/*
 * Runs the command-line parser as a child process on message files and checks its JSON: header
 * fields, the text with a forwarded message's From and Subject lines placed above its own text,
 * valid UTF-8 even when the input is not, and the exit codes. The expected attachment entry is not
 * fixed in the test: its bytes are decoded from the same file with OpenSSL, then their size and
 * platform::Sha256 digest build the expected JSON object.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/Crypto.h"
#include "platform/Text.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

test::ProcessResult Cli(const std::vector<std::string>& args) {
  return test::RunProcess(RP_CLI, args);
}

// Decodes the base64 lines that follow the first "base64" part header of a
// message, with OpenSSL rather than our own decoder.
std::string FirstBase64Part(const std::string& eml) {
  auto lines = SplitLines(eml);
  size_t i = 0;
  while (i < lines.size() && lines[i].find("base64") == std::string::npos) ++i;
  while (i < lines.size() && !lines[i].empty()) ++i;
  std::string b64;
  // The loop starts just past the blank line and joins encoded lines until the next blank line or
  // a boundary line starting with '-'. If no base64 header exists, b64 stays empty and the result
  // is empty, which the caller rejects.
  for (++i; i < lines.size() && !lines[i].empty() && lines[i][0] != '-'; ++i) b64 += lines[i];
  std::string out(b64.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(b64.data()),
                          static_cast<int>(b64.size()));
  out.resize(static_cast<size_t>(n));
  // For example, "QQ==" makes EVP_DecodeBlock return 3, and the two pops leave the single real
  // byte.
  while (!b64.empty() && b64.back() == '=') {  // EVP_DecodeBlock counts padding as zero bytes
    b64.pop_back();
    out.pop_back();
  }
  return out;
}

TEST(CliParse, JsonCarriesFieldsTextAndAttachmentDigests) {
  const std::string file = std::string(RP_TEST_DATA) + "/mime/nested-rfc822-message.eml";
  auto r = Cli({"parse", file, "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(IsValidUtf8(r.out));
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_NE(r.out.find("\"subject\": \"Fwd: report\""), std::string::npos);
  EXPECT_NE(r.out.find("\"date_value\": null"), std::string::npos);
  // The forwarded message's own From and Subject lines stand above its text.
  EXPECT_NE(
      r.out.find("\"text\": \"Forwarding the report below.\\n\\nFrom: inner@example.com\\n"
                 "Subject: Inner subject that is not kept\\n\\nInner text with caf\xC3\xA9.\""),
      std::string::npos)
      << r.out;
  const std::string bytes = FirstBase64Part(test::ReadFileBytes(file));
  ASSERT_FALSE(bytes.empty());
  auto digest = platform::Sha256(bytes);
  // The attachment must appear in the JSON as exactly this object, keys in this order, with size
  // and a hex SHA-256 of the independently decoded bytes.
  const std::string expect =
      "{\"file_name\": \"chart.png\", \"mime_type\": \"image/png\", \"size\": " +
      std::to_string(bytes.size()) + ", \"sha256\": \"" +
      platform::ToHex(std::string(digest.begin(), digest.end())) + "\"}";
  EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
}

TEST(CliParse, BytesThatAreNotUtf8StillGiveValidJson) {
  test::TempDir dir;
  test::WriteFileBytes(
      dir.file("m.eml"),
      "From: a@b\nSubject: caf\xE9 \"quoted\"\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n\nbody\n");
  auto r = Cli({"parse", dir.file("m.eml"), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(IsValidUtf8(r.out));
  // Quotes in a field come out escaped as \" inside the JSON string.
  EXPECT_NE(r.out.find("\\\"quoted\\\""), std::string::npos);
  // Only the date part of the parsed Date is checked; the text after 'T' is not compared.
  EXPECT_NE(r.out.find("\"date_value\": \"2026-12-07T"), std::string::npos);
}

TEST(CliParse, MissingFileExits2AndUsageExits64) {
  // 2 means the file could not be read; 64 means a required argument is missing.
  EXPECT_EQ(Cli({"parse", "/nonexistent/file.eml"}).exit_code, 2);
  EXPECT_EQ(Cli({"parse"}).exit_code, 64);
}

}  // namespace
}  // namespace rp
