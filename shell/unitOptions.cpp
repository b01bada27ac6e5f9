/*
 * Reads and writes a font's eight keys in one settings section, and plays event sounds named
 * either directly or through a key of section "Sounds".
 */
#include "shell/unitOptions.h"

#include "platform/Desktop.h"

namespace rp {

void ReadFontSetting(cFontSetting& font, const platform::IniFile& f, const std::string& s) {
  // Defaults come from a freshly built cFontSetting, so each missing key falls back to the default
  // of its own field.
  const cFontSetting d;
  font.Name = f.ReadString(s, "FontName", d.Name);
  font.Size = f.ReadInteger(s, "FontSize", d.Size);
  font.Color = f.ReadInteger(s, "FontColor", d.Color);
  font.Charset = f.ReadInteger(s, "FontCharset", d.Charset);
  font.Bold = f.ReadBool(s, "FontBold", d.Bold);
  font.Italic = f.ReadBool(s, "FontItalic", d.Italic);
  font.Underline = f.ReadBool(s, "FontUnderline", d.Underline);
  font.StrikeOut = f.ReadBool(s, "FontStrikeOut", d.StrikeOut);
}

void WriteFontSetting(const cFontSetting& font, platform::IniFile& f, const std::string& s) {
  // All eight writes are made while one BatchUpdate is held on the file.
  platform::IniFile::BatchUpdate batch(f);
  f.WriteString(s, "FontName", font.Name);
  f.WriteInteger(s, "FontSize", font.Size);
  f.WriteInteger(s, "FontColor", font.Color);
  f.WriteInteger(s, "FontCharset", font.Charset);
  f.WriteBool(s, "FontBold", font.Bold);
  f.WriteBool(s, "FontItalic", font.Italic);
  f.WriteBool(s, "FontUnderline", font.Underline);
  f.WriteBool(s, "FontStrikeOut", font.StrikeOut);
}

void PlayEventSound(platform::SoundPlayer& player, const platform::IniFile& options,
                    const std::string& text, bool is_file) {
  // When is_file is false, text is a key name in "Sounds"; a missing key or an empty path plays
  // nothing.
  const std::string file = is_file ? text : options.ReadString("Sounds", text, "");
  if (!file.empty()) player.Play(file);
}

}  // namespace rp
