// The single-instance hand-over, without its transport: what a second start
// leaves in "DA3_TempInfo.ini" of the home folder for the running instance,
// and how the running instance takes it back. The binding carries only the
// short hand-over message between the two (a local socket per home folder).
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "shell/unitParamStrSupport.h"

namespace rp {

// The hand-over message: the first private message number plus 1993.
inline constexpr const char* kHandOverMessage = "3017\n";

// Whether data received on the hand-over channel holds the hand-over
// message.
bool IsHandOverMessage(const std::string& data);

// Writes the request's Subject and MailTo into section "Info" of
// "DA3_TempInfo.ini" in home_folder (with its trailing "/"), in one write,
// with "AttachFile" and the mail link as "MailLink" when the request has
// them. A failure is swallowed: the running
// instance then opens an empty new message.
void WriteHandOverRequest(platform::FileSystem& fs, const std::string& home_folder,
                          const CustomDataRecord& request);

// Reads the handed-over request back and deletes "DA3_TempInfo.ini". A
// missing or unreadable file reads as an empty request. A "MailLink" is
// read as a mail link (recipients, subject, cc, bcc, body and focus);
// without one, FocusField is 4 (the text) when MailTo and Subject are both
// given, 3 (the subject) when only MailTo is, else 0 (To). "AttachFile" is
// taken in both cases. Throws nothing.
CustomDataRecord TakeHandOverRequest(platform::FileSystem& fs, const std::string& home_folder);

}  // namespace rp
