// The call history driver: the live and deleted calls of the call database, each with the name
// the address book gives its number, in date order.
#pragma once

#include <filesystem>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Replaces `calls` with the calls of `callHistory`: table ZCALLRECORD when the database has one,
// else the older table call, each read by the columns its own declaration names. A call whose
// number is longer than 4 characters takes the name of the first address-book person whose
// phones contain the number; the calls are sorted by date (stable).
//
// The status of the page reader's open of the call database (no calls); otherwise the calls are
// delivered and the status is that of the address book's open (calls without names) or of the
// first failed read, else ok.
Status RecoverCalls(const DatabaseFile& callHistory, const DatabaseFile& addressBook, std::vector<CallRecord>& calls);

}  // namespace vesmar
