// The WhatsApp driver: the live and deleted messages of ChatStorage.sqlite, completed with their
// chat's and sender's names and numbers and their media paths, grouped by chat.
#pragma once

#include <filesystem>

#include "base/progress.h"
#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Reads ZWAMEDIAITEM, ZWACHATSESSION, ZWAGROUPMEMBER and ZWAMESSAGE, completes the messages
// (whatsapp_joins.h) and appends those with text, in date order, to the sequence of their chat id
// in `grouped`. SQLite only tells whether ZWAMESSAGE can be queried and how many columns it has;
// that count is the table's expected column count and picks the message layout.
//
// Progress goes through `context`: base + step/4 after the three lookup tables and base + 3·step/4
// after the messages; a stop answered there ends the run with Stopped and delivers nothing.
// Otherwise the status of SQLite's open of the file, InvalidData when ZWAMESSAGE cannot be
// queried, the page reader's open (nothing delivered either way), or the first failed read (the
// messages read are delivered), else ok.
Status RecoverWhatsApp(const DatabaseFile& chatDb, WhatsAppChatMap& grouped, const ParseContext& context = {});

}  // namespace vesmar
