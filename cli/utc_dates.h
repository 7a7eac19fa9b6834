// --utc: every date the program formats (records, documents, the report) is written in UTC.
#pragma once

namespace vesmar::cli {

// Dates are formatted in the process's time zone; this makes it UTC for the rest of the run.
void UseUtcDates();

}  // namespace vesmar::cli
