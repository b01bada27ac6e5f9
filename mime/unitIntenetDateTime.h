// Internet (RFC 822) dates: writing, reading and the local time zone.
//
// A date-time is a platform::TDateTime (days since 30 December 1899). The
// time-zone bias is in minutes, positive west of UTC (local = UTC - bias).
#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace rp {

using platform::TDateTime;

// The local zone and the time come from the clock the caller passes.

// Bias of the local zone now, in minutes, positive west of UTC.
int GetTimeZoneBias(platform::Clock& clock);
// "GMT" for a bias of 0, else "+hhmm" east of UTC or "-hhmm" west of it.
std::string GetTimeZoneText(platform::Clock& clock);
// The same text for a given bias.
std::string TimeZoneTextForBias(int bias);

// dt (local time) as "Sat, 5 Jun 1999 09:07:03 +0100", with the zone offset
// in force on that date.
std::string FormatInternetDate(TDateTime dt, platform::Clock& clock);
// The local date-time of an RFC 5322 date text (the obsolete forms and the
// asctime form included), converted with the local offset in force on that
// date; 0 when it cannot be read. A missing or unknown zone counts as
// -0000 (UTC). Never throws.
TDateTime ParseInternetDate(std::string_view text, platform::Clock& clock);
// The offset a zone text ("+0200", "-0500", "EST", "GMT") stands for, in
// days; anything unreadable, military letters included, gives 0. With
// relative_to_local today's local offset is subtracted. Never throws.
double ZoneOffset(std::string_view text, bool relative_to_local, platform::Clock& clock);

}  // namespace rp
