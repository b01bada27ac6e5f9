// How a new message, a reply, a forward or a request from another part of
// the program is pre-filled before its composer is shown: subject and
// prefix, recipients, account, signature and its place, the quoted source
// with its introduction line, the optional date line and the field that
// gets the focus.
//
// The assembly is a pure function of the settings, the signature files,
// the source message and the moment: it answers the content, and the
// composer (cNewMessageLogic::Fill) shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitUtils.h"
#include "store/unitCRV3Message.h"

namespace rp {

enum class TAssemblyKind { kNew = 0, kReply = 1, kForward = 2, kRequest = 3 };

// Focus fields of a composer, as CustomDataRecord::FocusField numbers them.
enum : int { kFocusTo = 0, kFocusCC = 1, kFocusBCC = 2, kFocusSubject = 3, kFocusBody = 4 };

// Lines of a source message that are still to be quoted: each goes into
// the body as Prefix followed by the line and "\n". Lines is shared with
// the message it belongs to, which it keeps alive.
struct cQuotation {
  std::shared_ptr<const std::vector<std::string>> Lines;
  std::string Prefix;
};

// Appends the quotation's lines to body as its text (each line after the
// prefix, followed by "\n").
void AppendQuotation(std::string& body, const cQuotation& quote);

// What a composer opens with.
struct cComposeContent {
  std::string Account;
  std::string To, CC, BCC, Subject;
  // The body as one text, each line followed by "\n" (BodyText). A long
  // quotation is then one block of memory that moves into the window, not
  // tens of thousands of strings to make, copy and free.
  std::string Body;
  // With a quotation left to the window (AssembleMessage given the
  // source's owner), Body is the text in front of the quoted lines, Quote
  // the lines and BodyAfterQuote what follows them; WholeBody joins them.
  // A window can then write out only the quoted lines it shows.
  cQuotation Quote;
  std::string BodyAfterQuote;
  std::vector<std::string> Attachments;
  int FocusField = kFocusTo;
  // Show the CC line in this window even when "CCField" hides it (a
  // request that brings CC addresses); the option is left as it is.
  bool ShowCC = false;
  bool ShowBCC = false;  // the same for the BCC line
  // The filled window counts as changed (closing it unchanged asks whether
  // to save), as a message started from a template does.
  bool Modified = false;
  // Build the address completion list once filled; a message started from
  // a template gets none.
  bool AddressCompletion = true;
};

// The prefix in front of subject, unless subject already begins with it
// (ASCII case ignored). No blank is put between them.
std::string PrefixSubject(const std::string& subject, const std::string& prefix);

// The date text of the introduction line and of the date stamp.
std::string ShortDateText(platform::TDateTime t);
std::string LongTimeText(platform::TDateTime t);
// Short date, blank, long time.
std::string DateTimeText(platform::TDateTime t);

// The lines a quote shows of a message: its body, or for an HTML message
// the text of its HTML (tags dropped, entities decoded, paragraphs and
// line breaks kept as lines).
std::vector<std::string> QuotableLines(const cDA3Message& msg);
std::vector<std::string> HtmlToTextLines(const std::string& html);

// Lines as a body text: each followed by "\n". SplitLines turns it back.
std::string BodyText(const std::vector<std::string>& lines);

// The whole body text of a content: Body, the quoted lines, BodyAfterQuote.
std::string WholeBody(const cComposeContent& content);

// Splits an address list at the commas outside quotes and angle brackets;
// entries come back trimmed, empty ones dropped.
std::vector<std::string> SplitAddressList(const std::string& list);

// The request "Reply all" makes for source: the reply subject, To the
// author (and the reply address when it differs), CC everyone else the
// source went to (SendTo, then CC) less the user's own addresses and
// duplicates, the default signature and account, focus on the body, and
// the selected message quoted.
CustomDataRecord MakeReplyAllRequest(const cSettingsFiles& s, const cDA3Message& source);

// Assembles a composer's content. source: the message the command works on
// (kinds 1 and 2; kind 3 when request->QuoteSelected), nullptr when none.
// request: kind 3 only. now: local time, for the date line.
// source_owner: what keeps *source alive; given, the quoted lines are not
// copied into Body but left in Quote, sharing it (WholeBody is the same
// text either way).
cComposeContent AssembleMessage(const cSettingsFiles& s, platform::FileSystem& fs,
                                TAssemblyKind kind, bool force_quote,
                                const CustomDataRecord* request, const cDA3Message* source,
                                platform::TDateTime now,
                                std::shared_ptr<const void> source_owner = nullptr);

}  // namespace rp
