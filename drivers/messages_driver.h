// The messages driver: recovers the live and deleted messages of sms.db, gives each its
// correspondent's address, address-book name and first attachment, and groups them by
// correspondent.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/progress.h"
#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Reads tables message, handle, attachment and message_attachment_join of `messagesDb` and the
// raw contact rows of `addressBook`, then appends each message, in date order, to the
// conversation of its handle id in `grouped`. `highestRowid` receives the highest rowid of a live
// message (the row dump numbers deleted rows after it).
//
// Progress goes through `context`: base + step/5, /4, /3 and /2 after each table, base + step
// after the address book and once more at the end (also after a stop or an error). A stop
// answered to one of the first five ends the run and nothing is delivered; a stop answered to
// any report makes the result Stopped. Otherwise the status of the messages database's open
// (nothing delivered), or of the first failed read or the address book's open (messages
// delivered, without names when the address book could not be opened), else ok.
Status RecoverMessages(const DatabaseFile& messagesDb, const DatabaseFile& addressBook, MessageMap& grouped,
                       const ParseContext& context, std::uint64_t& highestRowid);

}  // namespace vesmar
