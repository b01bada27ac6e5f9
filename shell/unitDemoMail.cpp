/*
 * Builds a fixed set of sample mail messages for one recipient and returns each as raw mail bytes
 * with CR LF line ends, named by its place in date order. DemoSampleMessages creates a Maker. Its
 * Make shuffles a list of message kinds, spreads them over two years and builds each one with One,
 * then adds a reply thread and a bounce report, sorts everything by date and numbers the files.
 * Every random choice comes from one seeded generator, drawn in a fixed order, so the same
 * recipient always gives the same messages. Adding, removing or reordering a draw changes every
 * message made after it. The helpers above Maker encode text (charset conversion, Base64,
 * quoted-printable, header encoded words) and build PNG, PDF and zip attachments by hand, with
 * iconv as the only library.
 */
#include "shell/unitDemoMail.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace rp {
namespace {

// A small generator of its own (xorshift64*), so that the set does not
// depend on how a library's distributions are implemented.
class Random {
 public:
  // A zero seed would leave the state at zero for good, since shifting and xoring zero gives zero;
  // kSeed is not zero.
  explicit Random(uint64_t seed) : s_(seed) {}
  // Three xor-shifts scramble the stored state, and only the returned value is multiplied. The
  // product wraps modulo 2^64, and the state itself stays unmultiplied.
  uint64_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 2685821657736338717ULL;
  }
  // Reduces one Next value by remainder to the range 0 to n-1. Each call advances the shared
  // sequence by exactly one step, and n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Draws one index with Below, so the vector must not be empty; every pick costs one step of the
  // sequence.
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
  }

 private:
  uint64_t s_;
};

// Every Maker starts from this seed, which is why each run produces the same demo set.
constexpr uint64_t kSeed = 0x5EED20241201ULL;

// --- Encodings ---------------------------------------------------------------

std::string Recode(const std::string& utf8, const std::string& charset) {
  // A UTF-8 target returns the text unchanged and never opens iconv.
  if (charset == "UTF-8") return utf8;
  // iconv_open takes the target charset first and the source second; an unknown name yields
  // (iconv_t)-1, which is turned into an exception.
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no conversion from UTF-8 to " + charset);
  // The whole conversion is done in one call, so the buffer is sized for the worst case: four
  // bytes per input byte plus slack for shift sequences.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* o = out.data();
  size_t out_left = out.size();
  // iconv moves in and o forward and counts down in_left and out_left as it converts. It returns
  // (size_t)-1 when it stops early, for example at a character the charset lacks.
  const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  // Shift sequences (ISO-2022-JP) end with a return to ASCII.
  iconv(cd, nullptr, nullptr, &o, &out_left);
  // The descriptor is closed before the error check, so it is released on both the success path
  // and the throwing path.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1))
    throw std::runtime_error("text not representable in " + charset);
  // out_left is the unused tail of the buffer; dropping it leaves exactly the converted bytes.
  out.resize(out.size() - out_left);
  return out;
}

// Turns each group of three bytes into four characters and pads a short last group with '='.
// Example: the two bytes "Ma" give v = 0x4D6100, which yields T, W, E and '='. A line of 0 means
// no breaks, which encoded words need.
std::string Base64(const std::string& bytes, size_t line = 76) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t b0 = static_cast<unsigned char>(bytes[i]);
    const uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? k[v & 63] : '=';
    col += 4;
    if (line && col >= line && i + 3 < bytes.size()) {
      out += "\r\n";
      col = 0;
    }
  }
  return out;
}

// Writes a byte as '=' followed by two upper-case hex digits, the escape shared by
// quoted-printable and Q encoding; 0xE9 gives "=E9".
std::string Hex2(unsigned char c) {
  static const char* k = "0123456789ABCDEF";
  return std::string{'=', k[c >> 4], k[c & 15]};
}

// Quoted-printable of a body with CR LF line ends, soft breaks at 76.
std::string QuotedPrintable(const std::string& text) {
  // line collects the current output line. It is moved to out at each CR LF in the input, or when
  // the next piece would push it past 75 characters, leaving room for the '=' of a soft break
  // within 76.
  std::string out, line;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only a CR directly followed by LF counts as a line end. A lone CR or LF falls through and is
    // escaped below as a control byte.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // A space or tab at the end of a line is escaped so it survives any stripping of trailing
      // blanks; "a " becomes "a=20".
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        const unsigned char last = static_cast<unsigned char>(line.back());
        line.pop_back();
        line += Hex2(last);
      }
      out += line + "\r\n";
      line.clear();
      // Also skips the LF of the pair.
      ++i;
      continue;
    }
    // '=', bytes above 126 and control bytes other than tab become escapes; space and all other
    // printable ASCII are kept as they are.
    std::string piece =
        (c == '=' || c > 126 || (c < 32 && c != '\t')) ? Hex2(c) : std::string(1, char(c));
    // Each piece moves whole to the next line, so an escape like "=C3" is never split by a soft
    // break.
    if (line.size() + piece.size() > 75) {
      out += line + "=\r\n";
      line.clear();
    }
    line += piece;
  }
  // The last line gets no CR LF added, so the output ends the way the input does.
  return out + line;
}

// Any byte of 128 or more marks the text as non-ASCII; every byte of a multibyte UTF-8 sequence is
// in that range.
bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// An RFC 2047 encoded word of UTF-8 text in charset, B or Q; ASCII text is
// returned as it is.
std::string Encoded(const std::string& utf8, const std::string& charset, char how) {
  // Only text with a non-ASCII byte is encoded, so ASCII names and subjects stay readable in the
  // raw header.
  if (IsAscii(utf8)) return utf8;
  const std::string bytes = Recode(utf8, charset);
  // B form: the charset bytes in Base64 with no line breaks, because an encoded word cannot
  // contain whitespace.
  if (how == 'B') return "=?" + charset + "?B?" + Base64(bytes, 0) + "?=";
  std::string q;
  // Q form: space becomes '_'. Bytes that are not printable ASCII, or that have a meaning inside
  // an encoded word or a display name ('=', '?', '_', '"'), are escaped. For example, "aü b" in
  // ISO-8859-1 gives =?ISO-8859-1?Q?a=FC_b?=.
  for (unsigned char c : bytes) {
    if (c == ' ')
      q += '_';
    else if (c > 126 || c < 33 || c == '=' || c == '?' || c == '_' || c == '"')
      q += Hex2(c);
    else
      q += static_cast<char>(c);
  }
  return "=?" + charset + "?Q?" + q + "?=";
}

// --- Binary attachments -------------------------------------------------------

uint32_t Crc32(const std::string& data, uint32_t crc = 0) {
  crc = ~crc;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the most significant byte first, as PNG lengths, CRCs and the zlib trailer need; zip
// fields and stored-block lengths use the little-endian writers below.
void PutBE32(std::string& s, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xFF);
}
void PutLE16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, which makes the whole value little-endian.
void PutLE32(std::string& s, uint32_t v) {
  PutLE16(s, v & 0xFFFF);
  PutLE16(s, v >> 16);
}

// A PNG picture of size x size pixels: a colour gradient with rings, stored
// without compression (zlib "stored" blocks), so that sizes vary with the
// picture's size.
std::string Png(int size, int hue) {
  // Each row starts with a filter byte of zero, followed by three bytes (R, G, B) per pixel, so
  // raw holds size * (3 * size + 1) bytes; a size of 32 gives 32 * 97 = 3104.
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < size; ++x) {
      const int dx = x - size / 2, dy = y - size / 2;
      // The squared distance from the centre, divided by a quarter of the size, picks one of 16
      // ring bands. std::max keeps sizes below 4 from dividing by zero.
      const int ring = ((dx * dx + dy * dy) / std::max(1, size / 4)) % 16;
      // Each channel value is wrapped into one byte with & 0xFF.
      raw += static_cast<char>((x * 255 / size + hue) & 0xFF);
      raw += static_cast<char>((y * 255 / size + ring * 8) & 0xFF);
      raw += static_cast<char>((hue * 3 + ring * 12) & 0xFF);
    }
  }
  // The two-byte zlib header; as zlib requires, 0x7801 read as one number is a multiple of 31.
  std::string z = "\x78\x01";
  // Splits the data into stored blocks of at most 65535 bytes. Each block header is a byte holding
  // the final flag, then the length and its one's complement in little-endian. The at == 0 test
  // still writes one empty final block when raw is empty. Example: at size 256, raw is 196864
  // bytes, giving three full blocks and a final block of 259 bytes.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    PutLE16(z, static_cast<uint32_t>(n));
    PutLE16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z += raw.substr(at, n);
    if (at + n >= raw.size()) break;
  }
  // Adler-32 of the uncompressed data, with both sums reduced modulo 65521, written big-endian
  // after the blocks as the zlib trailer.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(z, (b << 16) | a);

  // A chunk is the data length, then the type and data, then the CRC of type and data together;
  // the length does not count the type.
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    out += body;
    PutBE32(out, Crc32(body));
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(size));
  PutBE32(ihdr, static_cast<uint32_t>(size));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bit RGB
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A one-page (or longer) PDF document of text lines.
std::string Pdf(const std::string& title, const std::vector<std::string>& lines) {
  // Places the title at 72,740 with 16 points between lines; each T* moves down one line before
  // the next string is shown. Lines go into PDF string literals unescaped; the callers here pass
  // only text without parentheses or backslashes.
  std::string content = "BT /F1 12 Tf 72 740 Td 16 TL (" + title + ") Tj\n";
  for (const auto& l : lines) content += "T* (" + l + ") Tj\n";
  content += "ET\n";
  // Objects are numbered by their position from 1 (catalog, page tree, page, content stream,
  // font), and every "n 0 R" reference relies on this order.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  // Records where each object starts, for the cross-reference table.
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table lists object 0 as the free-list head, then one entry per object. Each entry is
  // exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, the type letter,
  // a space and a newline.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  // startxref gives the byte offset of the xref keyword, which lets a reader find the table by
  // working back from the end of the file.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A zip archive of the files given, stored without compression.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out, central;
  for (const auto& file : files) {
    // Plain references: clang before 16 cannot capture structured bindings
    // in the lambda below.
    const std::string& name = file.first;
    const std::string& data = file.second;
    // Where this file's local header starts; the central entry stores it so a reader can jump
    // straight to the file.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(data);
    // One lambda writes both header forms, so their shared fields always agree. The central form
    // adds "made by" at the front and the comment, disk, attribute and offset fields before the
    // name.
    auto header = [&](std::string& s, bool in_central) {
      PutLE32(s, in_central ? 0x02014b50 : 0x04034b50);
      if (in_central) PutLE16(s, 20);  // made by
      PutLE16(s, 10);                  // needed to extract
      PutLE16(s, 0);                   // flags
      PutLE16(s, 0);                   // stored
      PutLE16(s, 0x6000);              // 12:00
      PutLE16(s, 0x5A8D);              // 2025-04-13
      PutLE32(s, crc);
      // The compressed and uncompressed sizes are equal because the data is stored, not
      // compressed.
      PutLE32(s, static_cast<uint32_t>(data.size()));
      PutLE32(s, static_cast<uint32_t>(data.size()));
      PutLE16(s, static_cast<uint32_t>(name.size()));
      PutLE16(s, 0);  // extra
      if (in_central) {
        PutLE16(s, 0);  // comment
        PutLE16(s, 0);  // disk
        PutLE16(s, 0);  // internal attributes
        PutLE32(s, 0);  // external attributes
        PutLE32(s, offset);
      }
      s += name;
    };
    header(out, false);
    out += data;
    header(central, true);
  }
  const uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  // The end record holds the signature, two disk numbers, the entry count on this disk and in
  // total, the directory size, the directory offset and a comment length of zero.
  PutLE32(out, 0x06054b50);
  PutLE16(out, 0);
  PutLE16(out, 0);
  PutLE16(out, static_cast<uint32_t>(files.size()));
  PutLE16(out, static_cast<uint32_t>(files.size()));
  PutLE32(out, static_cast<uint32_t>(central.size()));
  PutLE32(out, cd_offset);
  PutLE16(out, 0);
  return out;
}

// --- Dates --------------------------------------------------------------------

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Counts in 400-year eras of 146097 days, rounding era down for negative z. Within an era, mp
  // numbers months from March (0) to February (11), so m is mp + 3 for March to December and mp -
  // 9 for January and February, which belong to the following year; that is why y adds one when m
  // <= 2. Example: day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, so d 1, m 1, y 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// An RFC 5322 date of a UTC time, written in the sender's zone.
std::string DateHeader(int64_t utc, int zone_minutes) {
  // Day 0 of the count fell on a Thursday, so days % 7 indexes this list directly.
  static const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Shifts into the sender's zone first, so the weekday, date and time are all local, and the
  // suffix gives the offset back to UTC. Example: a zone of 330 adds 19800 seconds and prints
  // +0530; a zone of -300 prints -0500.
  const int64_t local = utc + zone_minutes * 60;
  const int64_t days = local / 86400;
  const int64_t secs = local % 86400;
  int y, m, d;
  CivilFromDays(days, &y, &m, &d);
  const int z = zone_minutes < 0 ? -zone_minutes : zone_minutes;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDays[days % 7], d,
                kMonths[m - 1], y, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60), zone_minutes < 0 ? '-' : '+', z / 60, z % 60);
  return buf;
}

// --- People and texts ---------------------------------------------------------

struct Person {
  std::string name;  // UTF-8
  std::string address;
  std::string charset;  // how the name is encoded in headers
  char how;             // 'B' or 'Q'
  int zone;             // minutes east of UTC
};

// Built once, on first use, and returned by reference. The order matters: kLocal and Thread's cast
// pick people by index, and the random picks depend on the list's size.
const std::vector<Person>& People() {
  static const std::vector<Person> people = {
      {"Alice Marsh", "alice.marsh@example.org", "UTF-8", 'Q', 0},
      {"Jürgen Weiß", "juergen.weiss@example.de", "ISO-8859-1", 'Q', 60},
      {"Zofia Wójcik", "zofia@example.pl", "ISO-8859-2", 'Q', 60},
      {"Дмитрий Соколов", "dmitry@example.ru", "KOI8-R", 'B', 180},
      {"山田 花子", "hanako.yamada@example.jp", "ISO-2022-JP", 'B', 540},
      {"François Dupont", "f.dupont@example.fr", "windows-1252", 'Q', 60},
      {"Ελένη Παππά", "eleni@example.gr", "UTF-8", 'B', 120},
      {"Bob Okafor", "bob.okafor@example.com", "UTF-8", 'Q', -300},
      {"Carmen Núñez", "carmen@example.es", "ISO-8859-15", 'Q', 60},
      {"李伟", "li.wei@example.cn", "GB2312", 'B', 480},
      {"Priya Raman", "priya@example.in", "UTF-8", 'Q', 330},
      {"Tom Baker", "tom@example.co.uk", "UTF-8", 'Q', 0},
  };
  return people;
}

// The display name as an encoded word in the person's own charset and form, followed by the
// address in angle brackets.
std::string Mailbox(const Person& p) {
  return Encoded(p.name, p.charset, p.how) + " <" + p.address + ">";
}

// All ASCII, so a subject picked from this list is never encoded.
const std::vector<std::string>& Topics() {
  static const std::vector<std::string> topics = {
      "Lunch on Thursday?",    "Quarterly figures",
      "The garden fence",      "Photos from Sunday",
      "Book club: next title", "Invoice 2291",
      "Train times",           "Your parcel",
      "Meeting notes",         "Draft for review",
      "Weekend plans",         "Question about the budget",
      "Holiday rota",          "New office keys",
      "Printer on floor 3",    "Birthday collection",
      "Flat viewing Saturday", "Concert tickets",
      "Recipe you asked for",  "Server maintenance window"};
  return topics;
}

// Subjects in the sender's own language, where there is one.
std::string LocalSubject(const Person& p, Random& rnd) {
  // Chooses text by charset, so each local-language subject goes only to people whose charset can
  // hold it. The one UTF-8 person with a local subject is matched by name, because other people
  // share that charset. Everyone else gets a topic. Every path draws exactly one random number.
  if (p.charset == "ISO-8859-1")
    return rnd.Below(2) ? "Grüße aus München" : "Prüfung der Änderungen";
  if (p.charset == "ISO-8859-2") return rnd.Below(2) ? "Spotkanie w środę" : "Zdjęcia z wycieczki";
  if (p.charset == "KOI8-R") return rnd.Below(2) ? "Привет из Москвы" : "Отчёт за неделю";
  if (p.charset == "ISO-2022-JP") return rnd.Below(2) ? "会議の資料について" : "週末の予定";
  if (p.charset == "windows-1252")
    return rnd.Below(2) ? "Réunion déplacée à jeudi" : "Café demain ?";
  if (p.charset == "ISO-8859-15")
    return rnd.Below(2) ? "Mañana: reunión a las 10 €" : "Años de datos";
  if (p.charset == "GB2312") return rnd.Below(2) ? "下周的会议" : "项目进展";
  if (p.name == "Ελένη Παππά")
    return rnd.Below(2) ? "Καλημέρα από την Αθήνα" : "Σχέδια για το Σάββατο";
  return rnd.Pick(Topics());
}

// Writes count paragraphs, each 2 to 5 random sentences wrapped into CR LF lines and followed by
// an empty line, so the text always ends in a blank line.
std::string Paragraphs(Random& rnd, int count) {
  static const std::vector<std::string> sentences = {
      "Thanks for getting back to me so quickly.",
      "I have attached the notes from last time, in case they help.",
      "Could you have a look before Friday?",
      "The numbers look better than we expected.",
      "Let me know if the time does not suit you.",
      "I will bring the rest of the things on Monday.",
      "We still need someone to book the room.",
      "Nothing urgent, just keeping you in the loop.",
      "The weather forecast says rain, so plan B may be needed.",
      "I spoke to the others and everyone agrees.",
      "There is a small change to the plan: we start an hour later.",
      "Happy to help with the next steps if you want."};
  std::string out;
  for (int p = 0; p < count; ++p) {
    const int n = 2 + rnd.Below(4);
    std::string para;
    for (int i = 0; i < n; ++i) {
      if (!para.empty()) para += ' ';
      para += rnd.Pick(sentences);
    }
    // Wrapped at about 70 columns, as a mail program would.
    std::string line;
    size_t at = 0;
    while (at < para.size()) {
      size_t sp = para.find(' ', at);
      if (sp == std::string::npos) sp = para.size();
      const std::string word = para.substr(at, sp - at);
      // A word starts a new line when a space plus the word would pass 70 characters; a word
      // longer than 70 still goes on a line of its own.
      if (!line.empty() && line.size() + 1 + word.size() > 70) {
        out += line + "\r\n";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      // sp + 1 steps over the space; after the last word it lands past the end, which ends the
      // loop.
      at = sp + 1;
    }
    out += line + "\r\n\r\n";
  }
  return out;
}

// Escapes the three characters that would start a tag or an entity; quotes are kept, since the
// text only appears between tags.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

// Each non-empty CR LF line becomes escaped text plus a space, and each empty line closes the
// paragraph and opens a new one. Example: "a\r\n\r\nb" gives <p>a </p>\r\n<p>b </p>.
std::string HtmlOf(const std::string& text) {
  std::string out = "<p>";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    out += line.empty() ? "</p>\r\n<p>" : Html(line) + " ";
    // end + 2 skips the CR LF; at the last line it goes past the end and stops the loop.
    at = end + 2;
  }
  return out + "</p>";
}

// --- Messages -----------------------------------------------------------------

struct Draft {
  // Time in UTC seconds, the only key Make sorts by.
  int64_t date = 0;
  std::string bytes;
};

// Collects the finished messages in drafts_, each with its send time. Make appends to drafts_ and
// moves the counters and the generator on, so a second call on the same Maker would return both
// sets.
class Maker {
 public:
  // The recipient is formatted once, as UTF-8 in Q form, and reused in every To header and in the
  // bounce.
  Maker(const std::string& to_name, const std::string& to_address)
      : rnd_(kSeed), to_(Encoded(to_name, "UTF-8", 'Q') + " <" + to_address + ">") {}

  std::vector<cDemoMessage> Make() {
    // Two years, from 2024-12-01 00:00 UTC.
    const int64_t start = 20058LL * 86400;
    const int64_t span = 730LL * 86400;
    // One entry per message kind; the counts add up to 175, and the thread and bounce bring the
    // total to 200 files.
    std::vector<std::string> kinds;
    auto add = [&kinds](const char* kind, int n) { kinds.insert(kinds.end(), n, kind); };
    add("plain", 97);
    add("local", 24);
    add("alternative", 18);
    add("newsletter", 8);
    add("pdf", 4);
    add("png", 4);
    add("ics", 3);
    add("zip", 3);
    add("list", 12);
    add("forward", 2);
    // Shuffles from the end: each slot swaps with a random slot at or before it, so any order can
    // come out and the result depends only on the seed.
    for (size_t i = kinds.size(); i > 1; --i)
      std::swap(kinds[i - 1], kinds[static_cast<size_t>(rnd_.Below(static_cast<int>(i)))]);
    // Message i gets the slot i/175 of the way through the span, plus up to 20 hours. Slots are
    // about 4.17 days apart (span / 175 = 360411 seconds), so the times rise with i. One uses i as
    // the message number n.
    for (size_t i = 0; i < kinds.size(); ++i) {
      const int64_t when = start +
                           span * static_cast<int64_t>(i) / static_cast<int64_t>(kinds.size()) +
                           rnd_.Below(20 * 3600);
      One(kinds[i], when, static_cast<int>(i));
    }
    // The thread starts 200 days in and the bounce 400 days in at 09:00 UTC. Both are made after
    // the shuffled messages, so their random draws come after all of those.
    Thread(start + 200LL * 86400, 24);
    Bounce(start + 400LL * 86400 + 3600 * 9);

    // stable_sort keeps equal times in creation order, so the file numbering never changes between
    // runs.
    std::stable_sort(drafts_.begin(), drafts_.end(),
                     [](const Draft& a, const Draft& b) { return a.date < b.date; });
    std::vector<cDemoMessage> out;
    for (size_t i = 0; i < drafts_.size(); ++i) {
      char name[32];
      // The 1-based position in date order, four digits wide, so the first file is 0001.eml.
      std::snprintf(name, sizeof name, "%04zu.eml", i + 1);
      out.push_back({name, drafts_[i].bytes});
    }
    return out;
  }

 private:
  // Each id combines a running count with 32 random bits, so ids stay distinct within a Maker even
  // if two random values repeat.
  std::string NewId() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<demo.%04d.%08llx@example.net>", ++ids_,
                  static_cast<unsigned long long>(rnd_.Next() & 0xFFFFFFFFULL));
    return buf;
  }
  // The boundary starts with "=_", which the quoted-printable and Base64 encoders here never
  // produce, so it cannot occur inside an encoded part; the count keeps nested boundaries
  // distinct.
  std::string NewBoundary() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "=_demo_%04d_%08llx", ++boundaries_,
                  static_cast<unsigned long long>(rnd_.Next() & 0xFFFFFFFFULL));
    return buf;
  }

  // Writes the common header block in a fixed order. extra goes in just before MIME-Version and
  // must end in its own CR LF; the caller adds Content-Type and the body. The subject uses the
  // sender's charset and form.
  std::string Headers(const Person& from, const std::string& subject_utf8, int64_t when,
                      const std::string& id, const std::string& extra = "") {
    std::string h = "From: " + Mailbox(from) + "\r\n";
    h += "To: " + to_ + "\r\n";
    h += "Subject: " + Encoded(subject_utf8, from.charset, from.how) + "\r\n";
    h += "Date: " + DateHeader(when, from.zone) + "\r\n";
    h += "Message-ID: " + id + "\r\n";
    h += extra;
    h += "MIME-Version: 1.0\r\n";
    return h;
  }

  void Add(int64_t when, std::string bytes) { drafts_.push_back({when, std::move(bytes)}); }

  // A part header and a quoted-printable UTF-8 body; the callers write the boundary lines around
  // it.
  std::string TextPart(const std::string& body) {
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
           "quoted-printable\r\n\r\n" +
           QuotedPrintable(body);
  }

  // The Base64 body is broken at 76 and ends in CR LF, so the next boundary starts on its own
  // line. name is put into the quotes as it is.
  std::string Attachment(const std::string& type, const std::string& name,
                         const std::string& data) {
    return "Content-Type: " + type + "; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(data) + "\r\n";
  }

  // Layout: headers, the mixed boundary, a preamble for readers without MIME, the text part, then
  // part (which must end in CR LF), then the closing boundary. The boundary is drawn before the
  // id.
  std::string WithAttachment(const Person& from, const std::string& subject, int64_t when,
                             const std::string& body, const std::string& part) {
    const std::string b = NewBoundary();
    return Headers(from, subject, when, NewId()) + "Content-Type: multipart/mixed; boundary=\"" +
           b + "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n--" + b + "\r\n" +
           TextPart(body) + "\r\n--" + b + "\r\n" + part + "--" + b + "--\r\n";
  }

  // Builds one message of the given kind and adds it. The sender is drawn first for every kind,
  // even the kinds that then use another sender (local, newsletter, list), so each call moves the
  // generator on by at least one step.
  void One(const std::string& kind, int64_t when, int n) {
    const auto& people = People();
    const Person& from = rnd_.Pick(people);
    if (kind == "plain") {
      // One to three paragraphs between the greeting and the sender's name used as a signature.
      const std::string body =
          "Hi,\r\n\r\n" + Paragraphs(rnd_, 1 + rnd_.Below(3)) + from.name + "\r\n";
      Add(when, Headers(from, rnd_.Pick(Topics()), when, NewId()) +
                    "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                    "quoted-printable\r\n\r\n" +
                    QuotedPrintable(body));
    } else if (kind == "local") {
      // Subject, sender and body in the sender's own character set.
      static const size_t kLocal[] = {1, 2, 3, 4, 5, 6, 8, 9};
      // kLocal holds the indices of everyone whose charset is not UTF-8, plus the one UTF-8 person
      // that LocalSubject matches by name; Below(8) picks among these 8 entries.
      const Person& p = people[kLocal[rnd_.Below(8)]];
      const std::string subject = LocalSubject(p, rnd_);
      const std::string body = subject + "\r\n\r\n" + Paragraphs(rnd_, 1) + p.name + "\r\n";
      // Below is drawn before the charset test, so it is drawn for every local message.
      // ISO-2022-JP is always sent as 7bit, since its output is 7-bit with shift sequences; the
      // other charsets go out as quoted-printable or raw 8bit with even odds.
      const bool qp = rnd_.Below(2) == 0 && p.charset != "ISO-2022-JP";
      const std::string bytes = Recode(body, p.charset);
      Add(when, Headers(p, subject, when, NewId()) + "Content-Type: text/plain; charset=" +
                    p.charset + "\r\nContent-Transfer-Encoding: " +
                    (qp                           ? "quoted-printable"
                     : p.charset == "ISO-2022-JP" ? "7bit"
                                                  : "8bit") +
                    "\r\n\r\n" + (qp ? QuotedPrintable(bytes) : bytes));
    } else if (kind == "alternative") {
      // The same body is sent twice: as the plain part and, through HtmlOf, as the HTML part, both
      // quoted-printable.
      const std::string body = "Hello,\r\n\r\n" + Paragraphs(rnd_, 2) + from.name + "\r\n";
      const std::string b = NewBoundary();
      Add(when, Headers(from, rnd_.Pick(Topics()), when, NewId()) +
                    "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n--" + b +
                    "\r\n" + TextPart(body) + "\r\n--" + b +
                    "\r\nContent-Type: text/html; charset=UTF-8\r\n"
                    "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                    QuotedPrintable("<html><body style=\"font-family: sans-serif\">\r\n" +
                                    HtmlOf(body) + "\r\n</body></html>\r\n") +
                    "\r\n--" + b + "--\r\n");
    } else if (kind == "newsletter") {
      // HTML only, with a picture on a remote server: a message view that
      // loads it would tell the sender the message was read.
      static const Person shop{"Northwind Outdoor", "news@northwind.example.com", "UTF-8", 'Q',
                               -300};
      char issue[64];
      // n % 50 keeps issue numbers between 40 and 89.
      std::snprintf(issue, sizeof issue, "Northwind news no. %d: autumn gear", 40 + n % 50);
      const std::string html =
          "<html><head><title>Northwind news</title></head>\r\n"
          "<body style=\"font-family: sans-serif; background: #f4f1ea\">\r\n"
          "<img src=\"https://images.northwind.example.com/banner.png?u=demo\" width=\"600\" "
          "height=\"120\" alt=\"Northwind Outdoor\">\r\n"
          "<h1>New this month</h1>\r\n<p>Rain jackets, warm socks and a tent that packs into a "
          "bottle. <b>20% off</b> until Sunday.</p>\r\n"
          "<p><a href=\"https://northwind.example.com/shop\">Visit the shop</a></p>\r\n"
          "<img src=\"https://track.northwind.example.com/open.gif?id=" +
          std::to_string(n) +
          "\" width=\"1\" height=\"1\">\r\n"
          "<p style=\"font-size: small\">You receive this because you signed up. "
          "<a href=\"https://northwind.example.com/unsubscribe\">Unsubscribe</a></p>\r\n"
          "</body></html>\r\n";
      // The sender is the fixed shop entry, not the person drawn at the top of One.
      Add(when, Headers(shop, issue, when, NewId()) +
                    "Content-Type: text/html; charset=UTF-8\r\n"
                    "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                    QuotedPrintable(html));
    } else if (kind == "pdf") {
      std::vector<std::string> lines;
      // The last one is long: several hundred lines, a larger file.
      const int count = n % 4 == 3 ? 2500 : 20 + rnd_.Below(30);
      for (int i = 0; i < count; ++i)
        lines.push_back("Item " + std::to_string(i + 1) + ": " + rnd_.Pick(Topics()));
      // The year is 2025 plus n % 2, and the month is 1 + n % 12; n 13 gives month 2 of the later
      // year.
      const std::string name =
          "report-" + std::to_string(2025 + n % 2) + "-" + std::to_string(1 + n % 12) + ".pdf";
      Add(when, WithAttachment(from, "Report attached", when,
                               "Hi,\r\n\r\nThe report is attached.\r\n\r\n" + from.name + "\r\n",
                               Attachment("application/pdf", name, Pdf("Monthly report", lines))));
    } else if (kind == "png") {
      // The size follows n % 4. At 256 pixels the raw image is 196864 bytes, stored uncompressed
      // and then grown by Base64.
      static const int sizes[] = {32, 96, 160, 256};
      const int size = sizes[n % 4];
      Add(when, WithAttachment(from, "A picture for you", when,
                               "Here is the picture I mentioned.\r\n\r\n" + from.name + "\r\n",
                               Attachment("image/png", "picture-" + std::to_string(size) + ".png",
                                          Png(size, rnd_.Below(256)))));
    } else if (kind == "ics") {
      int y, m, d;
      // The event falls seven days after the message's UTC day, from 14:00 to 15:00 UTC; DTSTAMP
      // uses the same day.
      CivilFromDays(when / 86400 + 7, &y, &m, &d);
      char day[16];
      std::snprintf(day, sizeof day, "%04d%02d%02d", y, m, d);
      const std::string ics =
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Raven Post demo//EN\r\nBEGIN:VEVENT\r\n"
          "UID:demo-" +
          std::to_string(n) + "@example.net\r\nDTSTAMP:" + day + "T090000Z\r\nDTSTART:" + day +
          "T140000Z\r\nDTEND:" + day + "T150000Z\r\nSUMMARY:Planning meeting\r\n" +
          "LOCATION:Room 4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
      Add(when, WithAttachment(from, "Invitation: planning meeting", when,
                               "You are invited to the planning meeting.\r\n",
                               Attachment("text/calendar; method=REQUEST", "invite.ics", ics)));
    } else if (kind == "zip") {
      std::string csv = "date,item,amount\r\n";
      // 200, 800 or 1400 rows depending on n % 3, so the zip attachments differ in size.
      const int rows = 200 + 600 * (n % 3);
      for (int i = 0; i < rows; ++i)
        csv += "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "," +
               rnd_.Pick(Topics()) + "," + std::to_string(rnd_.Below(10000)) + "\r\n";
      const std::string zip = Zip({{"notes.txt", Paragraphs(rnd_, 3)}, {"figures.csv", csv}});
      Add(when, WithAttachment(from, "The files, zipped", when,
                               "Both files are in the zip.\r\n\r\n" + from.name + "\r\n",
                               Attachment("application/zip", "files.zip", zip)));
    } else if (kind == "list") {
      // List posts come from two fixed posters, alternating with n.
      static const Person list_people[] = {
          {"Ola Nordmann", "ola@example.no", "UTF-8", 'Q', 60},
          {"Sam Lee", "sam.lee@example.com", "UTF-8", 'Q', -480},
      };
      static const std::vector<std::string> threads = {
          "Filtering mail into folders", "Importing an old mbox", "Tray icon on KDE",
          "Keyboard shortcuts list",     "Release 3.1 planning",  "Signature per account"};
      const Person& p = list_people[n % 2];
      const std::string subject = std::string(kDemoListTag) + " " + rnd_.Pick(threads);
      // Written by hand because To is the list rather than the demo user, and the list headers
      // must come before MIME-Version. The body is ASCII, so no transfer encoding is given.
      std::string h = "From: " + Mailbox(p) +
                      "\r\nTo: Raven users <raven-users@lists.example.org>\r\nSubject: " + subject +
                      "\r\nDate: " + DateHeader(when, p.zone) + "\r\nMessage-ID: " + NewId() +
                      "\r\nList-Id: Raven Post users <raven-users.lists.example.org>\r\n"
                      "List-Unsubscribe: <mailto:raven-users-leave@lists.example.org>\r\n"
                      "Precedence: list\r\nMIME-Version: 1.0\r\n";
      Add(when, h + "Content-Type: text/plain; charset=UTF-8\r\n\r\n" + Paragraphs(rnd_, 2) +
                    "-- \r\nraven-users mailing list\r\nhttps://lists.example.org/raven-users\r\n");
    } else if (kind == "forward") {
      // The original sender is drawn from everyone, apart from from, so a person may forward their
      // own message.
      const Person& orig = people[static_cast<size_t>(rnd_.Below(static_cast<int>(people.size())))];
      const int64_t earlier = when - 3 * 86400;
      // A complete message with its own headers, dated three days earlier, carried whole and
      // unencoded in a message/rfc822 part.
      const std::string inner =
          "From: " + Mailbox(orig) + "\r\nTo: " + Mailbox(from) +
          "\r\nSubject: " + Encoded("Directions to the cottage", "UTF-8", 'Q') +
          "\r\nDate: " + DateHeader(earlier, orig.zone) + "\r\nMessage-ID: " + NewId() +
          "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
          "charset=UTF-8\r\n\r\nTake the second left after the bridge, "
          "then follow the lake for two kilometres.\r\n";
      const std::string b = NewBoundary();
      Add(when, Headers(from, "Fwd: Directions to the cottage", when, NewId()) +
                    "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" +
                    TextPart("See the message below, in case you need it.\r\n") + "\r\n--" + b +
                    "\r\nContent-Type: message/rfc822\r\nContent-Disposition: inline\r\n\r\n" +
                    inner + "\r\n--" + b + "--\r\n");
    }
  }

  // A long thread of replies, each quoting the one before.
  void Thread(int64_t when, int count) {
    const auto& people = People();
    // The speakers are people 0, 1, 2 and 7 in turn, repeating every four replies.
    const Person* cast[] = {&people[0], &people[1], &people[2], &people[7]};
    std::string references, previous_id, previous_body;
    const std::string topic = "Spring hiking trip";
    for (int i = 0; i < count; ++i) {
      const Person& from = *cast[i % 4];
      const std::string id = NewId();
      std::string extra;
      // Each reply after the first gets In-Reply-To with the previous id and References with all
      // earlier ids, folded one per line with CR LF and a space.
      if (!previous_id.empty()) {
        extra = "In-Reply-To: " + previous_id + "\r\nReferences: " + references + "\r\n";
      }
      std::string body = Paragraphs(rnd_, 1) + from.name + "\r\n";
      if (!previous_body.empty()) {
        body += "\r\n";
        size_t at = 0;
        int lines = 0;
        // Quotes at most the first 12 lines of the previous body, each behind "> ". The previous
        // body already holds its own quote, so quotes nest deeper as the thread goes on.
        while (at < previous_body.size() && lines < 12) {
          size_t end = previous_body.find("\r\n", at);
          if (end == std::string::npos) end = previous_body.size();
          body += "> " + previous_body.substr(at, end - at) + "\r\n";
          at = end + 2;
          ++lines;
        }
      }
      std::string h = Headers(from, i == 0 ? topic : "Re: " + topic, when, id, extra);
      Add(when, h +
                    "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                    "quoted-printable\r\n\r\n" +
                    QuotedPrintable(body));
      references = references.empty() ? id : references + "\r\n " + id;
      previous_id = id;
      previous_body = body;
      // Replies come 2 to 31 hours apart.
      when += 3600 * (2 + rnd_.Below(30));
    }
  }

  // A delivery failure report for a message the demo user sent.
  void Bounce(int64_t when) {
    // A multipart/report with a readable notice, a delivery-status part and the headers of the
    // returned message. That message is shown as sent by the demo user one minute earlier; all
    // dates are UTC.
    const std::string b = NewBoundary();
    const std::string failed = "nobody-here@example.invalid";
    const std::string date = DateHeader(when, 0);
    std::string m =
        "From: Mail Delivery System <MAILER-DAEMON@mx.example.net>\r\nTo: " + to_ +
        "\r\nSubject: Undelivered Mail Returned to Sender\r\nDate: " + date +
        "\r\nMessage-ID: " + NewId() +
        "\r\nAuto-Submitted: auto-replied\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/report; report-type=delivery-status; boundary=\"" +
        b + "\"\r\n\r\n--" + b +
        "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
        "This is the mail system at host mx.example.net.\r\n\r\n"
        "I'm sorry to have to inform you that your message could not\r\n"
        "be delivered to one or more recipients.\r\n\r\n<" +
        failed + ">: host mail.example.invalid said: 550 5.1.1 User unknown\r\n\r\n--" + b +
        "\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.net\r\n"
        "Arrival-Date: " +
        date + "\r\n\r\nFinal-Recipient: rfc822; " + failed +
        "\r\nAction: failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 User unknown\r\n"
        "\r\n--" +
        b + "\r\nContent-Type: text/rfc822-headers\r\n\r\nFrom: " + to_ + "\r\nTo: <" + failed +
        ">\r\nSubject: Minutes of the meeting\r\nDate: " + DateHeader(when - 60, 0) + "\r\n\r\n--" +
        b + "--\r\n";
    Add(when, m);
  }

  // The single source of every random draw; the order of its calls fixes all content.
  Random rnd_;
  std::string to_;
  // The messages in creation order until Make sorts them by date.
  std::vector<Draft> drafts_;
  // Counts the ids and boundaries given out, so each is numbered from 1 within a Maker.
  int ids_ = 0;
  int boundaries_ = 0;
};

}  // namespace

// Builds a fresh Maker on every call, so each call starts from the seed and returns the same set
// for the same recipient.
std::vector<cDemoMessage> DemoSampleMessages(const std::string& to_name,
                                             const std::string& to_address) {
  return Maker(to_name, to_address).Make();
}

}  // namespace rp
