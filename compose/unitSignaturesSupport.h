// The signatures as the composer reads them: the index "DA3_Signatures.ini"
// (one section per signature, its "FileName" key naming the text file of
// its lines) and the default signature ("DefaultSig" of section
// "Signatures" in the options file). Read each time they are needed;
// nothing is cached.
#pragma once

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/unitUtils.h"

namespace rp {

// The signature names, in the order of the index file.
std::vector<std::string> SignatureNames(const cSettingsFiles& s);
// "DefaultSig" when set (not checked against the index); otherwise the
// first signature; otherwise empty.
std::string DefaultSignatureName(const cSettingsFiles& s);
// The lines of the named signature's file; none when the name has no
// section or its file is missing. A read error gives no lines.
std::vector<std::string> SignatureLines(const cSettingsFiles& s, platform::FileSystem& fs,
                                        const std::string& name);

// The changes below return an empty text when they succeeded and otherwise
// the message for the user; nothing is changed when a check refuses.

inline constexpr const char* kSignatureExists = "A signature with this name already exists!";

// A name that a section of the index can hold, trimmed of leading and
// trailing blanks; error receives the message when it cannot (empty, or
// holding "[", "]" or a line break).
std::string CheckSignatureName(const std::string& name, std::string& error);
// Writes "DefaultSig".
void SetDefaultSignature(cSettingsFiles& s, const std::string& name);
// Writes the lines (each ended by CR LF) to path, replacing the file
// atomically; an empty path makes a new file in the signatures folder,
// created so that it never takes a name already in use. Then writes the
// name's "Filename" key. seed starts the search for a free file name.
std::string SaveSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                          const std::vector<std::string>& lines, std::string path, unsigned seed);
// A new signature; refused when the name is taken.
std::string AddSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                         const std::vector<std::string>& lines, unsigned seed);
// Replaces the lines of an existing signature in its own file.
std::string SetSignatureLines(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                              const std::vector<std::string>& lines, unsigned seed);
// Renames a signature; the default keeps being the default. Refused when
// the new name is another signature's (a change of letter case alone is
// allowed).
std::string RenameSignature(cSettingsFiles& s, const std::string& old_name,
                            const std::string& new_name);
// Erases the signature's section; its text file is deleted only when it
// lies directly in the signatures folder, so a hand-edited index never
// makes us delete an unrelated file. "DefaultSig" is left as it is.
std::string DeleteSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name);

}  // namespace rp
