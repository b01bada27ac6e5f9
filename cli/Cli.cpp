#include "cli/Cli.h"

#include <ostream>

#include "platform/Text.h"

namespace rp::cli {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& c) { Registry().push_back(c); }

const std::vector<Command>& Commands() { return Registry(); }

int UsageError(Context& ctx, const std::string& command, const std::string& msg) {
  *ctx.err << "ravenpost-cli: " << msg << "\n";
  for (auto& c : Commands())
    if (command == c.name) *ctx.err << "usage: ravenpost-cli [--home DIR] " << c.usage << "\n";
  return kExitUsage;
}

int Fail(Context& ctx, const std::string& msg, int code) {
  *ctx.err << "ravenpost-cli: " << msg << "\n";
  return code;
}

std::string ReadPasswordFile(platform::FileSystem& fs, const std::string& path) {
  std::string s = platform::ReadFile(fs, path);
  if (EndsWith(s, "\r\n")) s.resize(s.size() - 2);
  else if (EndsWith(s, "\n")) s.resize(s.size() - 1);
  return s;
}

std::string TsvField(const std::string& s) {
  std::string r;
  AppendTsvField(r, s);
  return r;
}

void AppendTsvField(std::string& out, const std::string& s) {
  const size_t at = out.size();
  out += s;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

std::string JsonString(const std::string& s) {
  const std::string u = ToDisplayUtf8(s);
  std::string out = "\"";
  for (unsigned char c : u) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          static const char* kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

bool ParsedOptions::Has(const std::string& name) const {
  for (auto& [n, v] : values)
    if (n == name) return true;
  return false;
}

std::string ParsedOptions::Get(const std::string& name, const std::string& def) const {
  std::string r = def;
  for (auto& [n, v] : values)
    if (n == name) r = v;
  return r;
}

std::vector<std::string> ParsedOptions::GetAll(const std::string& name) const {
  std::vector<std::string> r;
  for (auto& [n, v] : values)
    if (n == name) r.push_back(v);
  return r;
}

bool ParseOptions(std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions* out, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionSpec* spec = nullptr;
    for (auto& s : specs)
      if (args[i] == s.name) spec = &s;
    if (!spec) {
      rest.push_back(args[i]);
      continue;
    }
    if (spec->takes_value) {
      if (i + 1 >= args.size()) {
        *error = "option " + spec->name + " needs a value";
        return false;
      }
      out->values.emplace_back(spec->name, args[++i]);
    } else {
      out->values.emplace_back(spec->name, "");
    }
  }
  args = rest;
  return true;
}

}  // namespace rp::cli
