/*
 * Builds the starting content of a compose window from the options file, the signature index and
 * an optional source message. AssembleMessage fills a cComposeContent for a new message, a reply,
 * a forward or a request record. cAssembler adds the date line, signature and quotation to the
 * body in a fixed order. A quotation can be left unwritten as a cQuotation that shares the
 * source's lines, with the text after it split into BodyAfterQuote; WholeBody joins the three
 * parts again. Around this are helpers for subject prefixes, date texts, HTML as plain lines,
 * address lists and reply-to-all.
 */
#include "compose/unitMessageAssembly.h"

#include <algorithm>
#include <cstdint>

#include "compose/unitReplyLineParser.h"
#include "compose/unitSignaturesSupport.h"
#include "mime/VekMIME.h"
#include "platform/Text.h"
#include "shell/unitOptions.h"
#include "transport/unitAccountsSupport.h"

namespace rp {

std::string PrefixSubject(const std::string& subject, const std::string& prefix) {
  // The test ignores ASCII case, so "RE: x" with the prefix "Re: " is kept as it is. A subject
  // shorter than the prefix is compared whole and gets the prefix.
  if (LowerAscii(std::string_view(subject).substr(0, prefix.size())) == LowerAscii(prefix))
    return subject;
  return prefix + subject;
}

std::string DateTimeText(platform::TDateTime t) {
  return platform::FormatDateTime(t);
}

// The first ten characters of the formatted date and time; LongTimeText below skips those ten and
// the one after them.
std::string ShortDateText(platform::TDateTime t) {
  return DateTimeText(t).substr(0, 10);
}

std::string LongTimeText(platform::TDateTime t) {
  return DateTimeText(t).substr(11);
}

// ---- HTML as quoted text ------------------------------------------------------

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  // Zero, surrogates and anything past U+10FFFF become U+FFFD. The rest take one to four bytes by
  // range; for example U+20AC becomes E2 82 AC.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the entity at html[i] ('&'); answers false (nothing consumed)
// when it is not one that is known.
bool DecodeEntity(const std::string& html, size_t& i, std::string& out) {
  const size_t semi = html.find(';', i + 1);
  // The ';' may lie at most 12 characters past the '&', so names are at most eleven characters
  // long. A stray '&' therefore cannot swallow a far-off ';'.
  if (semi == std::string::npos || semi - i > 12) return false;
  const std::string name = html.substr(i + 1, semi - i - 1);
  if (name.empty()) return false;
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t cp = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      // Clamped once past the Unicode range, so a long digit string cannot overflow; the clamped
      // value, like &#0;, is written as U+FFFD.
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    AppendUtf8(out, cp);
  } else {
    static const std::pair<const char*, uint32_t> kNamed[] = {
        {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},
        {"apos", '\''},    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},
        {"euro", 0x20AC},  {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
        {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
        {"laquo", 0xAB},   {"raquo", 0xBB},    {"auml", 0xE4},    {"ouml", 0xF6},
        {"uuml", 0xFC},    {"Auml", 0xC4},     {"Ouml", 0xD6},    {"Uuml", 0xDC},
        {"szlig", 0xDF},   {"eacute", 0xE9},   {"egrave", 0xE8},  {"bull", 0x2022}};
    bool found = false;
    // Names are matched case-sensitively, so "&AMP;" stays as written.
    for (const auto& [n, cp] : kNamed) {
      if (name == n) {
        // A no-break space reads as a blank in a quote.
        AppendUtf8(out, cp == 0xA0 ? ' ' : cp);
        found = true;
        break;
      }
    }
    // An unknown name leaves i on the '&', and the caller copies the '&' as plain text.
    if (!found) return false;
  }
  i = semi + 1;
  return true;
}

bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

}  // namespace

std::vector<std::string> HtmlToTextLines(const std::string& html) {
  // Text is gathered into out with '\n' for the breaks the markup asks for;
  // runs of white space in the source are one blank, as a browser shows
  // them.
  std::string out;
  bool pending_space = false;
  // Line ends already at the end of out count toward count. So a <p> after a <br> adds one more,
  // not two. While out is empty nothing is added, which keeps leading breaks out of the text.
  auto breakLine = [&](int count) {
    pending_space = false;
    // count 1: end the current line; 2: leave an empty line after it.
    size_t trailing = 0;
    while (trailing < out.size() && out[out.size() - 1 - trailing] == '\n') ++trailing;
    if (out.empty()) return;
    while (trailing < static_cast<size_t>(count)) {
      out += '\n';
      ++trailing;
    }
  };
  size_t i = 0;
  const size_t n = html.size();
  while (i < n) {
    const char c = html[i];
    if (c == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        const size_t end = html.find("-->", i + 4);
        // An unclosed comment hides the rest of the source.
        i = end == std::string::npos ? n : end + 3;
        continue;
      }
      const size_t end = html.find('>', i + 1);
      // A '<' with no '>' after it ends the conversion, and the rest of the source is dropped.
      if (end == std::string::npos) break;
      std::string tag = LowerAscii(std::string_view(html).substr(i + 1, end - i - 1));
      i = end + 1;
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.erase(0, 1);
      const size_t name_end = tag.find_first_of(" \t\r\n/");
      const std::string name = tag.substr(0, name_end);
      if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
        // The content is skipped up to the closing tag, searched in a lower-cased copy of the
        // whole source. Without a closing tag, the rest of the source is dropped.
        const size_t stop = LowerAscii(html).find("</" + name, i);
        i = stop == std::string::npos ? n : stop;
        continue;
      }
      // br always adds a line end, so two in a row leave an empty line.
      if (name == "br") {
        pending_space = false;
        out += '\n';
      } else if (name == "p" || name == "h1" || name == "h2" || name == "h3" || name == "h4" ||
                 name == "h5" || name == "h6" || name == "blockquote" || name == "pre" ||
                 name == "table" || name == "ul" || name == "ol") {
        breakLine(2);
      } else if (name == "div" || name == "li" || name == "tr" || name == "hr" || name == "dt" ||
                 name == "dd") {
        breakLine(1);
      } else if (name == "td" || name == "th") {
        // A closing cell only asks for a blank, so the cells of a row run together on one line.
        if (closing) pending_space = true;
      }
      continue;
    }
    if (IsHtmlSpace(c)) {
      pending_space = true;
      ++i;
      continue;
    }
    // A pending blank is written only between text on one line, never at a line start.
    if (pending_space && !out.empty() && out.back() != '\n') out += ' ';
    pending_space = false;
    if (c == '&' && DecodeEntity(html, i, out)) continue;
    out += c;
    ++i;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  // start may equal size, so a final '\n' yields a last empty line, which the trimming below
  // drops. For example "<p>Hi</p>" gives out "Hi\n\n", then the lines "Hi", "", "", then just
  // "Hi".
  while (start <= out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

std::vector<std::string> QuotableLines(const cDA3Message& msg) {
  // A plain body is returned as stored. HTML lines are joined with '\n' first, so a tag split
  // across lines still parses.
  if (!msg.IsHTML) return msg.Body;
  std::string html;
  for (const std::string& line : msg.Body) {
    html += line;
    html += '\n';
  }
  return HtmlToTextLines(html);
}

// ---- Recipients ---------------------------------------------------------------

std::vector<std::string> SplitAddressList(const std::string& list) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  int angle = 0;
  // Inside quotes every character is kept, including separators and a backslash-escaped quote.
  // Outside them, a ',' or ';' splits only when not within angle brackets. For example "\"Doe, J\"
  // <a@b>; c@d" gives two entries, and empty entries are dropped.
  for (size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      cur += c;
      if (c == '\\' && i + 1 < list.size())
        cur += list[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '<') ++angle;
    if (c == '>' && angle > 0) --angle;
    if ((c == ',' || c == ';') && angle == 0) {
      std::string t = Trim(cur);
      if (!t.empty()) out.push_back(t);
      cur.clear();
      continue;
    }
    cur += c;
  }
  std::string t = Trim(cur);
  if (!t.empty()) out.push_back(t);
  return out;
}

CustomDataRecord MakeReplyAllRequest(const cSettingsFiles& s, const cDA3Message& source) {
  CustomDataRecord r;
  r.Subject = PrefixSubject(source.Subject, ReadOption(*s.OptionsFile, opt::ReplyPrefix));
  r.MailTo = source.FromAddress;
  // Reply-To becomes a second recipient only when its text differs from the From address.
  if (!source.ReplyTo.empty() && source.ReplyTo != source.FromAddress)
    r.MailTo += "," + source.ReplyTo;

  // Addresses that get no copy: the user's own, and everyone already
  // written to.
  std::vector<std::string> seen;
  auto bare = [](const std::string& entry) {
    // The comparison key is the bare address, trimmed and lower-cased, so "A@B" and "a@b" count as
    // one.
    return LowerAscii(Trim(ExtractAddress(entry, false)));
  };
  if (s.AccountsFile)
    for (const std::string& account : AccountNames(s)) {
      const std::string own = s.AccountsFile->ReadString(account, "email", "");
      if (!Trim(own).empty()) seen.push_back(bare(own));
    }
  for (const std::string& entry : SplitAddressList(r.MailTo)) seen.push_back(bare(entry));
  std::vector<std::string> cc;
  for (const std::string* list : {&source.SendTo, &source.CC}) {
    for (const std::string& entry : SplitAddressList(*list)) {
      const std::string address = bare(entry);
      // An entry is dropped when it has no address, or when its address belongs to one of the
      // user's accounts, to the To recipients or to an earlier copy. Kept entries keep their
      // original text, display name included.
      if (address.empty() || std::find(seen.begin(), seen.end(), address) != seen.end()) continue;
      seen.push_back(address);
      cc.push_back(entry);
    }
  }
  for (size_t k = 0; k < cc.size(); ++k) r.MailCC += (k ? ", " : "") + cc[k];
  r.SignatureName = DefaultSignatureName(s);
  r.AccountName = GetDefaultAccount(s);
  r.FocusField = kFocusBody;
  r.QuoteSelected = true;
  return r;
}

// ---- The assembly ---------------------------------------------------------------

std::string BodyText(const std::vector<std::string>& lines) {
  size_t bytes = 0;
  // Sizes the text once: each line plus its '\n'. No lines give an empty text.
  for (const std::string& line : lines) bytes += line.size() + 1;
  std::string text;
  text.reserve(bytes);
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

namespace {

void AddLine(std::string& body, std::string_view line) {
  body += line;
  body += '\n';
}

// Adds text to the body as lines, one per piece between line ends.
void AddText(std::string& body, std::string_view text) {
  size_t start = 0;
  while (true) {
    // CR, LF and CR LF each end one line, so "a\r\nb\rc" gives three lines. The last piece always
    // becomes a line, so a text that ends in a line end adds an empty line.
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      AddLine(body, text.substr(start));
      return;
    }
    AddLine(body, text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// The body field is the content's Body, so each step writes into the result directly.
// AssembleMessage calls SignatureStep(false) first, then Quote, then SignatureStep(true).
struct cAssembler {
  const cSettingsFiles& s;
  platform::FileSystem& fs;
  std::string& body;
  bool insert_sig;
  bool sig_bottom;
  std::string quote;
  std::string signature;
  size_t top = 0;  // where the first line after the date line starts
  // Given: the quoted lines are left to the window (cComposeContent::Quote)
  // and quote_at is where in body they belong.
  std::shared_ptr<const void> source_owner;
  cQuotation* deferred = nullptr;
  size_t quote_at = std::string::npos;

  void AppendSignature() {
    if (signature.empty()) return;
    // Two line ends come first, then each line of the named signature; an empty name adds nothing.
    body += "\n\n";
    for (const std::string& line : SignatureLines(s, fs, signature)) AddLine(body, line);
  }
  void SignatureStep(bool late) {
    // With signatures off, only the early call acts: it puts two empty lines at top, below the
    // date line and above any request body. With signatures on, the signature is added at the call
    // that matches its position: at the early call when sig_bottom is false, at the late one when
    // it is true.
    if (!insert_sig) {
      // Without a signature the body starts with two empty lines.
      if (!late) body.insert(top, "\n\n");
    } else if (sig_bottom == late) {
      AppendSignature();
    }
  }
  void Quote(const cDA3Message& m) {
    const std::string format = ReadOption(*s.OptionsFile, opt::ReplyFormat);
    // The leading "\r\n" makes AddText write an empty line above the reply line.
    AddText(body, "\r\n" + MakeReplyLine(format, m.FromName, DateTimeText(m.Date)));
    if (source_owner && deferred) {
      // The source's own lines, or the text of its HTML, stay as they are
      // until the window writes them out.
      deferred->Prefix = quote;
      // For a plain source, the aliasing pointer shares ownership with source_owner while it
      // points at the message's own Body, so no lines are copied. HTML gets a freshly converted
      // vector instead.
      deferred->Lines =
          m.IsHTML ? std::make_shared<const std::vector<std::string>>(QuotableLines(m))
                   : std::shared_ptr<const std::vector<std::string>>(source_owner, &m.Body);
      // Records the point just after the reply line; AssembleMessage later moves everything from
      // here on, a bottom signature for instance, into BodyAfterQuote.
      quote_at = body.size();
      return;
    }
    // A plain body is quoted as it stands, without a copy of its lines
    // first: a long message has tens of thousands of them.
    if (m.IsHTML)
      QuoteLines(QuotableLines(m));
    else
      QuoteLines(m.Body);
  }
  void QuoteLines(const std::vector<std::string>& lines) {
    size_t bytes = 0;
    for (const std::string& line : lines) bytes += quote.size() + line.size() + 1;
    body.reserve(body.size() + bytes + 1024);  // and room for a signature below
    for (const std::string& line : lines) {
      body += quote;
      AddLine(body, line);
    }
  }
};

}  // namespace

void AppendQuotation(std::string& body, const cQuotation& quote) {
  // Writes the same layout as QuoteLines, prefix then line then '\n'; without lines the body is
  // left untouched.
  if (!quote.Lines) return;
  size_t bytes = 0;
  for (const std::string& line : *quote.Lines) bytes += quote.Prefix.size() + line.size() + 1;
  body.reserve(body.size() + bytes);
  for (const std::string& line : *quote.Lines) {
    body += quote.Prefix;
    AddLine(body, line);
  }
}

std::string WholeBody(const cComposeContent& c) {
  // Body, the quoted lines and then BodyAfterQuote: the whole text the window shows.
  std::string body = c.Body;
  AppendQuotation(body, c.Quote);
  body += c.BodyAfterQuote;
  return body;
}

cComposeContent AssembleMessage(const cSettingsFiles& s, platform::FileSystem& fs,
                                TAssemblyKind kind, bool force_quote,
                                const CustomDataRecord* request, const cDA3Message* source,
                                platform::TDateTime now, std::shared_ptr<const void> source_owner) {
  const platform::IniFile& o = *s.OptionsFile;
  cComposeContent c;
  const std::string def_bcc = ReadOption(o, opt::DefBCC);
  // The fields are filled in declaration order; the signature name is chosen for each kind below.
  cAssembler a{s,
               fs,
               c.Body,
               ReadOption(o, opt::InsertDefSig),
               ReadOption(o, opt::SigPositionBottom),
               ReadOption(o, opt::MsgQuoteChar),
               {}};
  a.source_owner = std::move(source_owner);
  a.deferred = &c.Quote;
  // The default BCC applies to every kind; a request may add its own BCC in front of it.
  c.BCC = def_bcc;
  // The date line leads whatever follows.
  if (ReadOption(o, opt::InsertDateTime)) {
    AddLine(c.Body, DateTimeText(now));
    AddLine(c.Body, "");
    // top is moved only when there is a date line; otherwise it stays 0 and the early empty lines
    // go at the very start.
    a.top = c.Body.size();
  }
  switch (kind) {
    case TAssemblyKind::kNew:
      c.FocusField = kFocusTo;
      c.Subject = ReadOption(o, opt::DefSubject);
      a.signature = DefaultSignatureName(s);
      c.Account = GetDefaultAccount(s);
      a.SignatureStep(false);
      break;
    case TAssemblyKind::kReply: {
      static const cDA3Message kNone;
      // Without a source the reply is built from an empty message, but the quotation below still
      // needs a real source.
      const cDA3Message& m = source ? *source : kNone;
      c.FocusField = kFocusBody;
      c.Subject = PrefixSubject(m.Subject, ReadOption(o, opt::ReplyPrefix));
      a.signature = DefaultSignatureName(s);
      c.To = !m.ReplyTo.empty() ? m.ReplyTo : m.FromAddress;
      c.Account = ResolveAccount(s, m.Account);
      a.SignatureStep(false);
      if (source && (force_quote || ReadOption(o, opt::QuoteReplies))) a.Quote(m);
      break;
    }
    case TAssemblyKind::kForward: {
      static const cDA3Message kNone;
      const cDA3Message& m = source ? *source : kNone;
      c.FocusField = kFocusTo;
      c.Subject = PrefixSubject(m.Subject, ReadOption(o, opt::ForwardPrefix));
      a.signature = DefaultSignatureName(s);
      c.Account = ResolveAccount(s, m.Account);
      a.SignatureStep(false);
      if (source && (force_quote || ReadOption(o, opt::QuoteForwards))) a.Quote(m);
      // A forward carries the attachments even when it is not quoted.
      c.Attachments = m.Attachments;
      break;
    }
    case TAssemblyKind::kRequest: {
      static const CustomDataRecord kEmpty;
      const CustomDataRecord& r = request ? *request : kEmpty;
      c.FocusField = r.FocusField;
      c.Subject = r.Subject.empty() ? ReadOption(o, opt::DefSubject) : r.Subject;
      a.signature = r.SignatureName.empty() ? DefaultSignatureName(s) : r.SignatureName;
      // The request's own text comes before the signature step, so a top signature follows it.
      if (!r.Body.empty()) AddText(c.Body, r.Body);
      a.SignatureStep(false);
      // A request quotes only when it asks to and a source is given. force_quote overrides the
      // QuoteReplies option, which requests share with replies.
      if (r.QuoteSelected && source && (force_quote || ReadOption(o, opt::QuoteReplies)))
        a.Quote(*source);
      if (!r.AttachFile.empty()) c.Attachments.push_back(r.AttachFile);
      c.Account = ResolveAccount(s, r.AccountName);
      c.To = r.MailTo;
      if (!r.MailCC.empty()) {
        c.CC = r.MailCC;
        c.ShowCC = true;
      }
      // The request's BCC comes first, followed by the default BCC after a comma.
      if (!r.MailBCC.empty()) c.BCC = def_bcc.empty() ? r.MailBCC : r.MailBCC + "," + def_bcc;
      break;
    }
  }
  a.SignatureStep(true);
  // After a deferred quotation, Body ends at the reply line and the rest moves out. Without one,
  // quote_at is still npos and Body keeps everything.
  if (a.quote_at != std::string::npos) {
    c.BodyAfterQuote = c.Body.substr(a.quote_at);
    c.Body.resize(a.quote_at);
  }
  return c;
}

}  // namespace rp
