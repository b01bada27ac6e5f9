// The single-instance hand-over, without its transport: what a second start
// leaves in "DA3_TempInfo.ini" of the home folder for the running instance,
// and how the running instance takes it back. The binding carries only the
// short hand-over message between the two (a local socket per home folder).
#pragma once

#include <optional>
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

// The hand-over socket of a home folder: "ravenpost-" and 16 hex digits of
// the folder's SHA-256, in the user's private runtime folder (a bare name
// would land in the shared temporary folder, where another local user could
// take the predictable name first and swallow every start), or in the home
// folder itself when there is no runtime folder.
std::string HandOverSocketPath(const std::string& home_folder, const std::string& runtime_folder);

// The second start's side: connects to the running instance of home_folder
// (socket_path), leaves the request (if any) in the home folder and sends
// the hand-over message. False, with nothing written, when no instance
// answers (no socket, or one left by a program that died).
bool HandOverToRunningInstance(platform::FileSystem& fs, const std::string& home_folder,
                               const std::string& socket_path,
                               const std::optional<CustomDataRecord>& request);

}  // namespace rp
