// parse FILE [--json]: parses one message file the way a retrieved message
// is parsed and prints what the parser found. Reads only.
#include <cerrno>
#include <ostream>

#include "cli/Cli.h"
#include "mime/VekMsg.h"
#include "mime/unitIntenetDateTime.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace rp::cli {
namespace {

// Hashes the bytes with SHA-256 and returns the digest as hex text; for no bytes, it returns the
// digest of the empty input.
std::string Sha256Hex(const std::string& bytes) {
  const auto d = platform::Sha256(bytes);
  return platform::ToHex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Joins with "\n" only between lines and adds none at the end: {"a","b"} gives "a\nb", and an
// empty list gives "".
std::string JoinLines(const TStringList& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) s += "\n";
    s += lines[i];
  }
  return s;
}

void PrintJson(std::ostream& out, const TVekMsg& m, platform::Clock& clock) {
  // A result of 0 is taken as "date not understood" and becomes null here and "-" in the plain
  // output.
  const TDateTime dv = ParseInternetDate(m.Date, clock);
  out << "{";
  // Every field ends with ", ", so the object can only close after the hand-written "attachments"
  // array, which ends with "]}".
  auto field = [&](const char* key, const std::string& value) {
    out << "\"" << key << "\": " << JsonString(value) << ", ";
  };
  field("subject", m.Subject);
  field("from", m.From);
  field("sender", m.Sender);
  field("reply_to", m.ReplyTo);
  field("to", m.SendTo);
  field("cc", m.CC);
  field("message_id", m.MessageId);
  field("in_reply_to", m.InReplyTo);
  field("return_path", m.ReturnPath);
  field("date", m.Date);
  out << "\"date_value\": "
      << (dv == 0 ? std::string("null") : JsonString(platform::FormatDateTime(dv, true))) << ", ";
  field("content_type", m.ContentType);
  field("content_transfer_encoding", m.ContentTransferEncoding);
  out << "\"headers\": [";
  // The first header gets no leading separator, giving ["h1", "h2"].
  for (size_t i = 0; i < m.Headers.size(); ++i) out << (i ? ", " : "") << JsonString(m.Headers[i]);
  out << "], ";
  field("text", JoinLines(m.Text));
  out << "\"attachments\": [";
  for (int i = 0; i < m.AttachedFiles.Count(); ++i) {
    const TAttachedFile& a = m.AttachedFiles[i];
    // An attachment without Data counts as zero bytes, with the hash of empty input.
    const std::string& bytes = a.Data ? a.Data->Bytes() : std::string();
    out << (i ? ", " : "") << "{\"file_name\": " << JsonString(a.FileName)
        << ", \"mime_type\": " << JsonString(a.MimeType) << ", \"size\": " << bytes.size()
        << ", \"sha256\": \"" << Sha256Hex(bytes) << "\"}";
  }
  out << "]}\n";
}

void PrintPlain(std::ostream& out, const TVekMsg& m, platform::Clock& clock) {
  const TDateTime dv = ParseInternetDate(m.Date, clock);
  auto line = [&](const char* label, const std::string& value) {
    // Plain output passes values through ToDisplayUtf8, while the JSON output passes the raw
    // values to JsonString.
    out << label << ": " << ToDisplayUtf8(value) << "\n";
  };
  line("Subject", m.Subject);
  line("From", m.From);
  line("Sender", m.Sender);
  line("Reply-To", m.ReplyTo);
  line("To", m.SendTo);
  line("Cc", m.CC);
  line("Message-ID", m.MessageId);
  line("In-Reply-To", m.InReplyTo);
  line("Return-Path", m.ReturnPath);
  line("Date", m.Date);
  line("Date (local)", dv == 0 ? std::string("-") : platform::FormatDateTime(dv));
  line("Content-Type", m.ContentType);
  line("Content-Transfer-Encoding", m.ContentTransferEncoding);
  out << "Header lines: " << m.Headers.size() << "\n";
  out << "Attachments: " << m.AttachedFiles.Count() << "\n";
  for (int i = 0; i < m.AttachedFiles.Count(); ++i) {
    const TAttachedFile& a = m.AttachedFiles[i];
    const std::string& bytes = a.Data ? a.Data->Bytes() : std::string();
    out << "  " << ToDisplayUtf8(a.FileName) << "\t" << a.MimeType << "\t" << bytes.size()
        << " bytes\t" << Sha256Hex(bytes) << "\n";
  }
  // The line count comes first, so a reader can tell where the text ends even when it has blank
  // lines.
  out << "Text (" << m.Text.size() << " lines):\n";
  for (const auto& l : m.Text) out << ToDisplayUtf8(l) << "\n";
}

int RunParse(Context& ctx) {
  std::vector<std::string> args = ctx.args;
  ParsedOptions opts;
  std::string error;
  // --json is a flag and takes no value.
  if (!ParseOptions(args, {{"--json", false}}, &opts, &error))
    return UsageError(ctx, "parse", error);
  // After the options are removed, exactly one file must remain.
  if (args.size() != 1) return UsageError(ctx, "parse", "parse takes one message file");
  TVekMsg msg;
  {
    std::string bytes;
    try {
      bytes = platform::ReadFile(*ctx.fs, args[0]);
    } catch (const platform::IoError& e) {
      // A missing file exits with kExitNotFound, and any other read error with kExitFailed.
      return Fail(ctx, e.what(), e.error() == ENOENT ? kExitNotFound : kExitFailed);
    }
    // SplitMailLines takes CR LF or LF endings, as the help text promises.
    msg.RawMail = SplitMailLines(bytes);
  }  // the file's bytes go before parsing, so the message is held once
  // Parse works from RawMail, which must be filled first.
  msg.Parse();
  if (opts.Has("--json"))
    PrintJson(*ctx.out, msg, ctx.env->Time());
  else
    PrintPlain(*ctx.out, msg, ctx.env->Time());
  return kExitOk;
}

// The parse command only reads, so it never asks for the write lock.
bool ParseWrites(const std::vector<std::string>&) {
  return false;
}

const CommandRegistrar kParse({"parse", "parse FILE [--json]", RunParse, ParseWrites,
                               "Parses one message file the way a fetched message is parsed and "
                               "prints what the parser found: the header fields, the attachments "
                               "and the text. Reads only.",
                               "FILE\tthe message as a server sends it, with CR LF or LF line "
                               "ends\n"
                               "--json\tprint one JSON object instead of text"});

}  // namespace
}  // namespace rp::cli
