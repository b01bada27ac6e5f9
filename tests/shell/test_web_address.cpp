// The one place that opens web addresses: which addresses are opened,
// and by which program.
#include <gtest/gtest.h>

#include "shell/unitOptions.h"
#include "shell/unitWebAddress.h"
#include "tests/support/TestEnv.h"

namespace rp {
namespace {

TEST(WebAddress, WhatEachTextIsTakenFor) {
  using K = TAddressKind;
  struct Row {
    const char* text;
    K kind;
    const char* url;
  };
  const Row rows[] = {
      {"https://example.org/a?b=c", K::kWeb, "https://example.org/a?b=c"},
      {"HTTP://EXAMPLE.ORG/", K::kWeb, "HTTP://EXAMPLE.ORG/"},
      {"ftp://ftp.example.org/pub", K::kWeb, "ftp://ftp.example.org/pub"},
      {" www.example.org ", K::kWeb, "http://www.example.org"},
      {"example.org:8080/x", K::kWeb, "http://example.org:8080/x"},
      {"mailto:ann@example.org?subject=Hi", K::kMailLink, "mailto:ann@example.org?subject=Hi"},
      {"MailTo:ann@example.org", K::kMailLink, "MailTo:ann@example.org"},
      {"file:///etc/passwd", K::kRefused, ""},
      {"javascript:alert(1)", K::kRefused, ""},
      {"javascript://alert(1)", K::kRefused, ""},
      {"data:text/html,<b>x</b>", K::kRefused, ""},
      {"http:evil", K::kRefused, ""},
      {"smb://server/share", K::kRefused, ""},
      {"two words", K::kRefused, ""},
      {"https://example.org/\nfile:///x", K::kRefused, ""},
      {"", K::kRefused, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const cAddress a = ClassifyAddress(r.text);
    EXPECT_EQ(a.Kind, r.kind);
    // A refused address's Url is not checked.
    if (r.kind != K::kRefused) {
      EXPECT_EQ(a.Url, r.url);
    }
  }
}

// Each test gets a fresh TestEnv whose desktop records each address it opens and each program run
// it starts, plus an options file on its file system.
class OpenWebAddressTest : public ::testing::Test {
 protected:
  test::TestEnv t_;
  platform::IniFile options_{t_.fs, "/DA3_Options.ini"};
};

TEST_F(OpenWebAddressTest, TheDesktopOpensItWithoutAUserBrowser) {
  // The path is kept while the box is off: it does not count.
  WriteOption(options_, opt::CustomBrowser, std::string("/usr/bin/links"));
  EXPECT_TRUE(OpenWebAddress(options_, t_.desktop, "www.example.org"));
  EXPECT_EQ(t_.desktop.opened, std::vector<std::string>{"http://www.example.org"});
  EXPECT_TRUE(t_.desktop.started.empty());
}

TEST_F(OpenWebAddressTest, TheUsersBrowserGetsTheAddressAsItsOneArgument) {
  WriteOption(options_, opt::UseCustomBrowser, true);
  WriteOption(options_, opt::CustomBrowser, std::string("/opt/My Browser/browse"));
  // Quotes and shell words stay inside the one argument.
  const std::string url = "https://example.org/a?x=1&y=$(id);z=`id`&q='\"|>x";
  EXPECT_TRUE(OpenWebAddress(options_, t_.desktop, url));
  ASSERT_EQ(t_.desktop.started.size(), 1u);
  // Each entry of started is one program run's argument list: the browser path, then the address
  // unchanged as a single element.
  EXPECT_EQ(t_.desktop.started[0], (std::vector<std::string>{"/opt/My Browser/browse", url}));
  EXPECT_TRUE(t_.desktop.opened.empty());
}

TEST_F(OpenWebAddressTest, OtherSchemesReachNoProgram) {
  // Both settings are tried, so neither route may let a refused address through.
  for (bool own_browser : {false, true}) {
    SCOPED_TRACE(own_browser);
    WriteOption(options_, opt::UseCustomBrowser, own_browser);
    WriteOption(options_, opt::CustomBrowser, std::string("/usr/bin/browse"));
    for (const char* text : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.org",
                             "smb://server/x", "-new-window"}) {
      SCOPED_TRACE(text);
      // "-new-window" reads as a host name, so it goes out as an http address
      // and can never reach the browser as an option.
      const bool web = std::string(text) == "-new-window";
      EXPECT_EQ(OpenWebAddress(options_, t_.desktop, text), web);
    }
  }
  // Across both passes the web text reached the desktop once, with the user browser off, and the
  // program once, with it on.
  EXPECT_EQ(t_.desktop.opened, std::vector<std::string>{"http://-new-window"});
  ASSERT_EQ(t_.desktop.started.size(), 1u);
  EXPECT_EQ(t_.desktop.started[0][1], "http://-new-window");
}

TEST_F(OpenWebAddressTest, AUserBrowserSwitchedOnWithoutAPathOpensNothing) {
  WriteOption(options_, opt::UseCustomBrowser, true);
  // The desktop would report success, so the false result and empty records come from the missing
  // browser path alone.
  t_.desktop.answer = true;
  EXPECT_FALSE(OpenWebAddress(options_, t_.desktop, "https://example.org/"));
  EXPECT_TRUE(t_.desktop.started.empty());
  EXPECT_TRUE(t_.desktop.opened.empty());
}

}  // namespace
}  // namespace rp
