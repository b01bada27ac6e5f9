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

}  // namespace rp
