// The sysop's log file (--log FILE): where the door's messages for the
// sysop go when standard error would reach the caller (hosts that run the
// door on a pseudo-terminal show its standard error on the caller's
// screen). Each message is one line, appended with a time stamp.
#pragma once

#include <string>
#include <string_view>

#include "door/clock.h"

namespace door {

// "YYYY-MM-DD HH:MM:SS sleuther[PID]: text", control characters in the text
// shown as "?", so one message is one line.
std::string SysopLogLine(const LocalTime& when, long pid, std::string_view text);

// Appends the message to the file (created when missing) in one write, so
// that the lines of several nodes never mix. False, with `error` set, when
// the file cannot be written.
bool AppendToSysopLog(const std::string& path, std::string_view text, Clock& clock, std::string& error);

}  // namespace door
