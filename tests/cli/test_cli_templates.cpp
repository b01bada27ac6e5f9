/*
 * Runs the CLI's template commands in sequence against one temporary home, checking exit statuses
 * and output, and then drafts from templates. Names are found in any case: "weekly" finds
 * "Weekly", and setting "weekly" leaves the list showing the new spelling. An unknown account is
 * accepted when a template is set. A bad name is status 1, a bad focus value is status 64, and a
 * missing template is status 2 for both show and draft. The second test shows that a draft appends
 * the template's text file and signature, and fails with status 1, naming the file, once that file
 * is gone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

class CliTemplates : public ::testing::Test {
 protected:
  test::ProcessResult Run(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home.path()});
    return test::RunProcess(RP_CLI, args, in);
  }
  test::TempDir home;
};

TEST_F(CliTemplates, SetShowRenameAndRemoveWithTheirExitStatuses) {
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;  // checked on success
  };
  // The steps share one home, so each depends on those before it.
  const Step steps[] = {
      {{"templates", "list"}, 0, ""},
      {{"templates", "set", "Weekly", "--subject", "Report", "--to", "boss@x", "--focus", "cc"},
       0,
       ""},
      {{"templates", "set", "Monthly", "--account", "Nobody"}, 0, ""},
      {{"templates", "show", "weekly"},
       0,
       "name: Weekly\nsubject: Report\nto: boss@x\ncc: \nbcc: \nsignature: \naccount: \n"
       "textfile: \nfocus: cc\n"},
      {{"templates", "set", "weekly", "--cc", "team@x"}, 0, ""},
      {{"templates", "list"}, 0, "weekly\nMonthly\n"},
      {{"templates", "set", "Bad]Name"}, 1, ""},
      {{"templates", "set", "x", "--focus", "side"}, 64, ""},
      {{"templates", "show", "Nope"}, 2, ""},
      {{"draft", "template", "Nope"}, 2, ""},
      {{"draft", "template", "weekly"},
       0,
       "account: \nto: boss@x\ncc: team@x\nbcc: \nsubject: Report\nfocus: cc\n--body--\n"},
      {{"templates", "rm", "Monthly"}, 0, ""},
      {{"templates", "rm", "Monthly"}, 2, ""},
      {{"templates", "list"}, 0, "weekly\n"},
  };
  for (const auto& s : steps) {
    auto r = Run(s.args);
    EXPECT_EQ(r.exit_code, s.code) << s.args[1] << " " << r.err;
    if (s.code == 0) {
      EXPECT_EQ(r.out, s.out) << s.args[1];
    } else if (s.code != 64) {
      EXPECT_FALSE(r.err.empty()) << s.args[1];
    }
  }
}

TEST_F(CliTemplates, DraftTemplateAddsTheTextFileAndTheSignature) {
  const std::string text = home.path() + "/body.txt";
  // The text file has CRLF line ends; the draft prints its line as "Hello\n", followed by blank
  // lines and the signature.
  std::ofstream(text) << "Hello\r\n";
  ASSERT_EQ(Run({"config", "set", "Locations", "Signatures", "$APPDIR/sigs/"}).exit_code, 0);
  ASSERT_EQ(Run({"signatures", "add", "Work"}, "-- \nAnn\n").exit_code, 0);
  ASSERT_EQ(Run({"templates", "set", "T", "--signature", "Work", "--text-file", text}).exit_code,
            0);
  auto r = Run({"draft", "template", "T"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "account: \nto: \ncc: \nbcc: \nsubject: \nfocus: body\n--body--\nHello\n\n\n-- \nAnn\n");
  // Set accepts a path that does not exist; the error only appears when a draft is made.
  ASSERT_EQ(Run({"templates", "set", "T", "--text-file", text + ".gone"}).exit_code, 0);
  r = Run({"draft", "template", "T"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("body.txt.gone"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace rp
