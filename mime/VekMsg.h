// One internet message: its header fields, body text and attachments, and
// the parser that fills them from the received lines.
//
// The parser is lenient: it never fails on malformed content, reads only a
// fixed set of header fields, gathers every text part into Text (converted
// to UTF-8) and turns every other part into an attachment held in memory.
// The result is flat: the structure of the message is not kept.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mime/VekMIME.h"
#include "mime/vek_util.h"

namespace rp {

namespace platform {
class FileSystem;
}

enum TPriority { prHighest = 0, prHigh = 1, prNormal = 2, prLow = 3, prLowest = 4 };
enum TTextEncoding { te8Bit = 0, teBase64 = 1 };

// Raised by TAttachedFile::SaveToFile on an item without data ("Invalid op.")
// and by the uudecoder on a character outside its alphabet ("Oops...").
class EVekError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TAttachedFile {
 public:
  std::string FileName;                 // bare name, used in headers and when saving
  std::string PathName;                 // the name the item was added with
  TStringList EncodedLines;             // encoded content (outgoing: base64 lines)
  std::unique_ptr<TMemoryStream> Data;  // decoded content of a received item
  std::string MimeType;                 // from the file name's extension

  // Writes Data to path, creating or replacing the file. Raises EVekError
  // "Invalid op." when there is no Data; platform::IoError when the file
  // cannot be written.
  void SaveToFile(platform::FileSystem& fs, const std::string& path) const;
};

class TAttachedFiles {
 public:
  // Appends an item: FileName = name after its last "/", "\" or ":",
  // PathName = name, MimeType = GetMimeType(name). The reference stays
  // valid until the collection is cleared.
  TAttachedFile& Add(const std::string& name);
  int Count() const { return static_cast<int>(items_.size()); }
  TAttachedFile& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TAttachedFile& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TAttachedFile& operator[](int index) { return Items(index); }
  const TAttachedFile& operator[](int index) const { return Items(index); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TAttachedFile>> items_;
};

class TVekMsg {
 public:
  TVekMsg();
  TVekMsg(const TVekMsg&) = delete;
  TVekMsg& operator=(const TVekMsg&) = delete;

  TPriority Priority = prNormal;
  std::string UserName;
  std::string From;
  std::string Sender;
  std::string MessageId;
  std::string InReplyTo;
  std::string ReturnPath;
  std::string ReplyTo;
  std::string SendTo;
  std::string CC;
  std::string BCC;
  std::string Date;
  std::string Subject;
  TStringList Text;
  TStringList ExtraHeaders;
  TAttachedFiles AttachedFiles;
  std::string ContentType;
  std::string ContentTransferEncoding;
  TStringList Headers;
  std::string CharSet = "ISO-8859-1";
  std::string UIDL;
  TStringList RawMail;
  bool ClearRawMailAfterParse = true;
  TTextEncoding TextEncoding = te8Bit;

  // Parses RawMail into the other fields; does nothing when RawMail is
  // empty. Malformed content never raises: a uuencoded block with a
  // character outside its alphabet keeps the bytes decoded before it. When
  // ClearRawMailAfterParse is set, the lines of RawMail are released as
  // they are decoded, so a large attachment is not held twice, and RawMail
  // is empty afterwards.
  void Parse();

 private:
  friend class VekMsgParser;  // the parser works on the fields directly
};

// Decodes one uuencoded block (begin line first) into target. Raises
// EVekError "Oops..." for a character outside the alphabet.
void UUDecode(const TStringList& lines, TStream& target);
void UUDecode(const std::string* first, const std::string* last, TStream& target);

// A name made fit for a file: the characters \ / : * ? " < > | and control
// characters removed; a name of dots and blanks only gives "".
std::string CleanFileName(const std::string& name);

}  // namespace rp
