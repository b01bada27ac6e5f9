// Byte streams and the two base64 stream filters.
//
// TStream is the small abstract byte stream the message code writes through.
// TMemoryStream keeps its bytes in one std::string. The base64 filters are
// write-only: each is created over a target stream that it writes to and
// does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rp {

namespace platform {
class FileSystem;
}

// Raised by a stream operation that the stream does not support; the text is
// "Invalid stream operation".
class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& msg = "Invalid stream operation")
      : std::runtime_error(msg) {}
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes at the position; returns how many were read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes at the position; returns what the stream defines.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  size_t Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
};

// A growable in-memory stream.
class TMemoryStream : public TStream {
 public:
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Write;

  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  int64_t Position() const { return static_cast<int64_t>(pos_); }
  void Clear();
  // Makes room for n bytes in all without changing the content.
  void Reserve(size_t n) { data_.reserve(n); }
  // The whole content, independent of the position.
  const std::string& Bytes() const { return data_; }
  // Replaces the content (position 0).
  void SetBytes(std::string bytes);
  // Writes the content to a file, creating or replacing it. Throws
  // platform::IoError.
  void SaveToFile(platform::FileSystem& fs, const std::string& path) const;
  // Replaces the content by the file's bytes. Throws platform::IoError.
  void LoadFromFile(platform::FileSystem& fs, const std::string& path);

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Base64 encoder (RFC 2045 alphabet) writing lines of 76 characters, each
// ended by CR LF, into the target. The final group ("=" padding) is written
// by Finish(), which the destructor calls when it has not run yet.
class TBase64EncodingStream : public TStream {
 public:
  explicit TBase64EncodingStream(TStream& target);
  ~TBase64EncodingStream() override;
  TBase64EncodingStream(const TBase64EncodingStream&) = delete;
  TBase64EncodingStream& operator=(const TBase64EncodingStream&) = delete;

  // Always raises EStreamError.
  size_t Read(void* buffer, size_t count) override;
  // Encodes; returns count.
  size_t Write(const void* buffer, size_t count) override;
  // Answers position questions only (offset 0 from the current position or
  // the end, or from the beginning the number of characters written) with
  // the number of characters written, line breaks not counted; anything
  // else raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Write;

  // Writes the final group. Later calls do nothing.
  void Finish();

 private:
  TStream& target_;
  unsigned char pending_[3];
  int pending_count_ = 0;
  uint64_t input_total_ = 0;
  uint64_t chars_written_ = 0;
  bool finished_ = false;
};

// Base64 decoder. CR, LF and every other character outside the alphabet and
// "=" are skipped; a quantum left incomplete by one write is completed by the
// next. At the end of the input, Finish() decodes a last quantum that lost its
// padding; without it the incomplete quantum is dropped when the stream goes
// away.
class TBase64DecodingStream : public TStream {
 public:
  explicit TBase64DecodingStream(TStream& target);
  TBase64DecodingStream(const TBase64DecodingStream&) = delete;
  TBase64DecodingStream& operator=(const TBase64DecodingStream&) = delete;

  // Always raises EStreamError.
  size_t Read(void* buffer, size_t count) override;
  // Decodes; returns the number of bytes this write produced.
  size_t Write(const void* buffer, size_t count) override;
  // Always raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Write;

  // Ends the input: a last quantum of two or three characters (its "="
  // padding missing, or cut short before a boundary) gives the one or two
  // bytes it holds; a single character holds no whole byte and is dropped.
  // Returns the number of bytes written.
  size_t Finish();

 private:
  TStream& target_;
  unsigned char quantum_[4];
  int quantum_count_ = 0;
};

// Whole-buffer conveniences over the two streams.
std::string EncodeBase64(std::string_view bytes);  // with CR LF every 76 chars
// Decodes the whole text, an unpadded last quantum included.
std::string DecodeBase64(std::string_view text);

}  // namespace rp
