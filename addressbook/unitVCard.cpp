/*
 * Reads and writes vCard text for contacts. On reading, Unfold joins physical lines into logical
 * ones, ParseProperty splits each into name, types, encoding, charset and raw value, and Apply
 * maps it into the cContact of a CardBuilder, which ReadVCards keeps at END:VCARD only if its
 * cleaned name is usable. BEGIN:VCARD resets the builder, so properties outside a BEGIN/END pair
 * are ignored and a card without END is never kept. WriteVCards emits one 4.0 card per contact,
 * escaping each value and folding every line through FoldVCardLine.
 */
#include "addressbook/unitVCard.h"

#include "addressbook/unitContactsSupport.h"
#include "mime/VekMIME.h"
#include "platform/Text.h"

namespace rp {
namespace {

struct Property {
  std::string name;                // upper case, group prefix removed
  std::vector<std::string> types;  // lower case: TYPE values and 2.1 bare parameters
  std::string encoding;            // lower case
  std::string charset;
  std::string value;  // raw, after unfolding
};

// Splits text into logical lines: a line that begins with a blank or a tab
// continues the one before it; a quoted-printable line ending in "=" goes on
// on the next line.
std::vector<std::string> Unfold(const std::string& text) {
  std::vector<std::string> out;
  // True when the logical line so far ends in a quoted-printable soft break, e.g.
  // "NOTE;ENCODING=QUOTED-PRINTABLE:abc=" followed by "def" becomes
  // "NOTE;ENCODING=QUOTED-PRINTABLE:abcdef".
  bool qp_soft = false;
  for (const std::string& line : SplitLines(text)) {
    // The soft-break case is tested first, so a quoted-printable continuation that starts with a
    // blank keeps that blank.
    if (qp_soft && !out.empty()) {
      out.back().pop_back();  // the "=" of the soft break
      out.back() += line;
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty()) {
      // Exactly one leading blank or tab is removed; further ones stay in the value.
      out.back() += line.substr(1);
    } else {
      out.push_back(line);
    }
    const std::string& last = out.back();
    // Without a colon the min keeps the whole line as the head; the head is taken from the joined
    // logical line, so parameters on its first physical line still count.
    const std::string head =
        UpperAscii(last.substr(0, std::min<size_t>(last.find(':'), last.size())));
    qp_soft =
        !last.empty() && last.back() == '=' && head.find("QUOTED-PRINTABLE") != std::string::npos;
  }
  return out;
}

// Splits at unescaped separators (a backslash escapes the next character;
// quoted parameter values keep their separators when quotes is set).
std::vector<std::string> SplitUnescaped(const std::string& s, char sep, bool quotes = false) {
  // Starts with one empty part, so empty input yields one empty part and a trailing separator
  // yields a trailing empty part; callers rely on index 0 existing.
  std::vector<std::string> parts(1);
  bool in_quotes = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both the backslash and the escaped character are kept for Unescape to handle later; this
    // only stops "\;" from splitting, e.g. "a\;b;c" gives "a\;b" and "c".
    if (c == '\\' && i + 1 < s.size() && !quotes) {
      parts.back() += c;
      parts.back() += s[++i];
    } else if (quotes && c == '"') {
      in_quotes = !in_quotes;
    } else if (c == sep && !in_quotes) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// "\n" or "\N" becomes a line break and any other escaped character stands for itself; a lone
// trailing backslash is kept.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// CR is dropped so CR LF ends up as "\n", e.g. "a;b\r\nc" gives "a\;b\nc".
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == ',' || c == ';')
      out += '\\', out += c;
    else if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// Fails only when no unquoted colon exists, which ReadVCards treats as a line to skip; unknown
// parameters are ignored.
bool ParseProperty(const std::string& line, Property& p) {
  // The name and parameters end at the first ":" outside quotes.
  size_t colon = std::string::npos;
  bool q = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Quote tracking keeps a colon inside a quoted parameter value from ending the name.
    if (line[i] == '"') q = !q;
    if (line[i] == ':' && !q) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  auto params = SplitUnescaped(line.substr(0, colon), ';', true);
  std::string name = params[0];
  // A group prefix such as "item1.EMAIL" is cut at the last dot.
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  p.name = UpperAscii(Trim(name));
  p.value = line.substr(colon + 1);
  for (size_t i = 1; i < params.size(); ++i) {
    const std::string& prm = params[i];
    const size_t eq = prm.find('=');
    const std::string key = LowerAscii(Trim(prm.substr(0, eq)));
    const std::string val = eq == std::string::npos ? "" : prm.substr(eq + 1);
    if (eq == std::string::npos) {
      // 2.1's bare parameters: "HOME", "CELL", "QUOTED-PRINTABLE", "UTF-8".
      if (key == "quoted-printable" || key == "base64" || key == "b")
        p.encoding = key;
      else
        p.types.push_back(key);
    } else if (key == "type") {
      // "TYPE=home,work" adds two types, and repeated TYPE parameters accumulate.
      for (const auto& t : SplitUnescaped(val, ',')) p.types.push_back(LowerAscii(Trim(t)));
    } else if (key == "encoding") {
      p.encoding = LowerAscii(Trim(val));
    } else if (key == "charset") {
      // The charset keeps its case, unlike encoding and types.
      p.charset = Trim(val);
    }
  }
  return true;
}

// Compares exactly against the lower-cased types, so callers pass lower-case names.
bool Has(const Property& p, const char* type) {
  for (const auto& t : p.types)
    if (t == type) return true;
  return false;
}

// The property's value as text: decoded, in UTF-8.
std::string Decoded(const Property& p) {
  // Only quoted-printable is decoded; any other encoding leaves the raw value for the charset
  // conversion.
  std::string v = p.value;
  if (p.encoding == "quoted-printable") v = DecodeQuotedPrintable(v, false);
  return ConvertToUtf8(v, p.charset);
}

// "example.org" (no colon) and "example.org:8080/x" (a dot before the colon) count as web
// addresses; "mailto:a@b" does not; the scheme is compared in lower case.
bool IsWebAddress(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return true;
  const std::string scheme = LowerAscii(url.substr(0, colon));
  // "host:port/..." without a scheme is not a scheme either.
  if (scheme.find_first_of("./") != std::string::npos) return true;
  return scheme == "http" || scheme == "https" || scheme == "ftp";
}

std::string JoinNonEmpty(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + ", " + b;
}

// Holds one card between BEGIN and END; emails counts EMAIL properties so the first goes to Email,
// the second to SecondaryEmail and later ones are dropped.
struct CardBuilder {
  cContact c;
  std::string n_name;  // from N when there is no FN
  int emails = 0;
  bool pane_set = false;
};

// Unknown property names are ignored; most fields take the last value seen, while TEL fills only
// empty fields.
void Apply(CardBuilder& b, const Property& p, std::vector<std::string>& problems) {
  cContact& c = b.c;
  const std::string text = Decoded(p);
  auto one = [&](const std::string& v) { return CleanContactField(Unescape(v)); };
  auto parts = [&] {
    std::vector<std::string> out;
    // Splitting happens before unescaping, so an escaped ";" stays inside its component.
    for (const auto& s : SplitUnescaped(text, ';')) out.push_back(Unescape(s));
    return out;
  };
  const std::string& n = p.name;
  if (n == "FN") {
    // FN is not cleaned here; ReadVCards cleans the chosen name at END.
    c.Name = Unescape(text);
  } else if (n == "N") {
    auto v = parts();
    // Resizing makes short values safe: "Doe;John;;;" gives "John Doe", and "Doe" gives "Doe"
    // after Trim.
    v.resize(2);
    b.n_name = Trim(v[1] + " " + v[0]);
  } else if (n == "NICKNAME") {
    c.NickName = one(text);
  } else if (n == "EMAIL") {
    if (b.emails == 0)
      c.Email = one(text);
    else if (b.emails == 1)
      c.SecondaryEmail = one(text);
    ++b.emails;
  } else if (n == "URL") {
    const std::string url = one(text);
    if (IsWebAddress(url))
      c.HomePage = url;
    else
      problems.push_back("a home page that is not a web address was left out: " + url);
  } else if (n == "ADR") {
    auto v = parts();
    v.resize(7);  // post box, extended, street, locality, region, code, country
    // Street and locality share one field: ";;1 Main St;Springfield;IL;62701;USA" gives "1 Main
    // St, Springfield"; the postal code is not stored.
    const std::string street = JoinNonEmpty(v[2], v[3]);
    if (Has(p, "work")) {
      c.WorkAddress = CleanContactField(street);
      c.WorkStateOrProvince = CleanContactField(JoinNonEmpty(v[4], v[6]));
    } else {
      c.HomeAddress = CleanContactField(street);
      c.HomeStateOrProvince = CleanContactField(v[4]);
      c.HomeCountry = CleanContactField(v[6]);
    }
  } else if (n == "TEL") {
    std::string number = one(text);
    if (StartsWith(LowerAscii(number), "tel:")) number = number.substr(4);
    const bool work = Has(p, "work");
    // Pager wins over fax, fax over cell, cell over work; an untyped number goes to HomePhone
    // while it is empty, so two untyped TELs fill HomePhone then WorkPhone.
    std::string* field;
    if (Has(p, "pager"))
      field = &c.workPager;
    else if (Has(p, "fax"))
      field = work ? &c.WorkFax : &c.HomeFax;
    else if (Has(p, "cell"))
      field = &c.HomeMobile;
    else if (work)
      field = &c.WorkPhone;
    else
      field = c.HomePhone.empty() || Has(p, "home") ? &c.HomePhone : &c.WorkPhone;
    if (field->empty()) *field = number;
  } else if (n == "ORG") {
    c.WorkCompany = CleanContactField(parts()[0]);
  } else if (n == "BDAY") {
    c.BirthDate = one(text);
  } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY") {
    c.Anniversary = one(text);
  } else if (n == "IMPP" || n == "X-ICQ") {
    const std::string v = one(text);
    if (n == "X-ICQ")
      c.ICQNumber = v;
    else if (StartsWith(LowerAscii(v), "icq:"))
      c.ICQNumber = v.substr(4);
  } else if (n == "GENDER") {
    const std::string g = UpperAscii(parts()[0]);
    // Only the first component counts: "F;she" gives 2, anything but M or F gives 0.
    c.Gender = g == "M" ? 1 : g == "F" ? 2 : 0;
  } else if (n == "NOTE") {
    // CR LF is first collapsed to LF so existing pairs are not doubled when every LF becomes CR
    // LF.
    c.Notes = ReplaceAll(ReplaceAll(Unescape(text), "\r\n", "\n"), "\n", "\r\n");
  } else if (n == "X-RAVENPOST-ACCOUNT") {
    c.UseAccount = one(text);
  } else if (n == "X-RAVENPOST-SIGNATURE") {
    c.UseSignature = one(text);
  } else if (n == "X-RAVENPOST-CONTACTPANE") {
    // Anything but "0", including an empty value, shows the contact.
    c.ShowOnContactPane = Trim(text) != "0";
  }
}

std::string Line(const std::string& name, const std::string& value) {
  return FoldVCardLine(name + ":" + value);
}

}  // namespace

// The first physical line takes 75 octets and later ones 74 plus the leading blank; a cut is moved
// back over UTF-8 continuation bytes, and only if that leaves nothing is the cut made at the
// limit. A 150-byte ASCII line gives 75, then " "+74, then " "+1.
std::string FoldVCardLine(const std::string& line) {
  std::string out;
  size_t i = 0;
  size_t limit = 75;  // the first line; continuations carry a blank
  while (i < line.size()) {
    size_t take = std::min(limit, line.size() - i);
    if (i + take < line.size())
      while (take > 0 && (static_cast<unsigned char>(line[i + take]) & 0xC0) == 0x80) --take;
    if (take == 0) take = std::min(limit, line.size() - i);
    if (!out.empty()) out += " ";
    out.append(line, i, take);
    out += "\r\n";
    i += take;
    limit = 74;
  }
  // An empty line still yields a bare CR LF.
  if (out.empty()) out = "\r\n";
  return out;
}

cVCardRead ReadVCards(const std::string& text) {
  cVCardRead r;
  bool in_card = false;
  CardBuilder b;
  // Counts BEGIN lines from 1 and numbers the problem messages.
  int card = 0;
  for (const std::string& raw : Unfold(text)) {
    Property p;
    if (!ParseProperty(raw, p)) continue;
    if (p.name == "BEGIN" && SameTextAscii(Trim(p.value), "VCARD")) {
      in_card = true;
      b = CardBuilder{};
      ++card;
      continue;
    }
    if (!in_card) continue;
    if (p.name == "END" && SameTextAscii(Trim(p.value), "VCARD")) {
      in_card = false;
      // The name built from N is used only when FN is empty.
      std::string name = b.c.Name.empty() ? b.n_name : b.c.Name;
      const std::string clean = CleanContactName(name);
      if (clean.empty()) {
        r.Problems.push_back("card " + std::to_string(card) +
                             ": its name cannot be used for a contact; the card was skipped");
        continue;
      }
      b.c.Name = clean;
      r.Contacts.push_back(b.c);
      continue;
    }
    std::vector<std::string> problems;
    Apply(b, p, problems);
    for (auto& pr : problems) r.Problems.push_back("card " + std::to_string(card) + ": " + pr);
  }
  return r;
}

std::string WriteVCards(const std::vector<cContact>& contacts) {
  std::string out;
  for (const cContact& c : contacts) {
    auto put = [&](const char* name, const std::string& v) {
      if (!v.empty()) out += Line(name, Escape(v));
    };
    // FN and X-RAVENPOST-CONTACTPANE are written even when empty or false; other fields only when
    // set.
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    out += Line("FN", Escape(c.Name));
    put("NICKNAME", c.NickName);
    // An empty first address is written too when a second one follows, so
    // that the second comes back as the second.
    if (!c.Email.empty() || !c.SecondaryEmail.empty()) out += Line("EMAIL", Escape(c.Email));
    put("EMAIL", c.SecondaryEmail);
    put("URL", c.HomePage);
    if (!c.HomeAddress.empty() || !c.HomeStateOrProvince.empty() || !c.HomeCountry.empty())
      out +=
          Line("ADR;TYPE=home", ";;" + Escape(c.HomeAddress) + ";;" +
                                    Escape(c.HomeStateOrProvince) + ";;" + Escape(c.HomeCountry));
    if (!c.WorkAddress.empty() || !c.WorkStateOrProvince.empty())
      out += Line("ADR;TYPE=work",
                  ";;" + Escape(c.WorkAddress) + ";;" + Escape(c.WorkStateOrProvince) + ";;");
    put("TEL;TYPE=home,voice", c.HomePhone);
    put("TEL;TYPE=home,fax", c.HomeFax);
    put("TEL;TYPE=cell", c.HomeMobile);
    put("TEL;TYPE=work,voice", c.WorkPhone);
    put("TEL;TYPE=work,fax", c.WorkFax);
    put("TEL;TYPE=pager", c.workPager);
    put("ORG", c.WorkCompany);
    put("BDAY;VALUE=text", c.BirthDate);
    put("ANNIVERSARY;VALUE=text", c.Anniversary);
    if (!c.ICQNumber.empty()) out += Line("IMPP", "icq:" + Escape(c.ICQNumber));
    if (c.Gender == 1 || c.Gender == 2) out += Line("GENDER", c.Gender == 1 ? "M" : "F");
    // CR LF becomes LF here, Escape writes it as "\n", and reading turns it back into CR LF.
    put("NOTE", ReplaceAll(c.Notes, "\r\n", "\n"));
    put("X-RAVENPOST-ACCOUNT", c.UseAccount);
    put("X-RAVENPOST-SIGNATURE", c.UseSignature);
    out += Line("X-RAVENPOST-CONTACTPANE", c.ShowOnContactPane ? "1" : "0");
    out += "END:VCARD\r\n";
  }
  return out;
}

}  // namespace rp
