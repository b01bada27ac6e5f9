// The sample message record of the tests, built one way: a subject, the
// sender "Ann Example <ann@example.org>", the recipient bob@example.org, the
// account "Work", a fixed date, plain text, unread, and the body
// {"Hello <subject>", "second line"}. Each With... call changes one thing:
//
//   store(SampleMessage("Lunch").WithRead().WithBody({"At noon."}));
//
// It is a cDA3Message, so it goes wherever one is taken.
#pragma once

#include <string>
#include <vector>

#include "store/unitCRV3Message.h"

namespace rp::test {

struct SampleMessage : cDA3Message {
  explicit SampleMessage(const std::string& subject) {
    Subject = subject;
    From = "Ann Example <ann@example.org>";
    FromName = "Ann Example";
    FromAddress = "ann@example.org";
    SendTo = "bob@example.org";
    Account = "Work";
    ContentType = "Text/Plain";
    Date = 46000.5;  // 9 Dec 2025, noon
    Body = {"Hello " + subject, "second line"};
  }
  SampleMessage& WithRead(bool read = true) {
    Read = read;
    return *this;
  }
  SampleMessage& WithHtml(bool html = true) {
    IsHTML = html;
    return *this;
  }
  // The From line as a composer leaves it (FromName and FromAddress empty).
  SampleMessage& WithFrom(const std::string& from) {
    From = from;
    FromName.clear();
    FromAddress.clear();
    return *this;
  }
  SampleMessage& WithTo(const std::string& send_to) {
    SendTo = send_to;
    return *this;
  }
  SampleMessage& WithAccount(const std::string& account) {
    Account = account;
    return *this;
  }
  SampleMessage& WithBody(std::vector<std::string> body) {
    Body = std::move(body);
    return *this;
  }
};

}  // namespace rp::test
