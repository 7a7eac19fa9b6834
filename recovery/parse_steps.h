// The database steps of a scan, the same for both sources: each hands its database(s) to the
// driver, adds its share to the progress scale and reports.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "recovery/scan_session.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Each ends with Stopped when its final progress report was answered with a stop, else with the
// driver's status (what it could not read; what it read is delivered all the same).
Status RunParseMessages(ScanSession& session, const DatabaseLocations& db, MessageMap& out);
Status RunParseContacts(ScanSession& session, const DatabaseLocations& db, std::vector<ContactRecord>& out);
Status RunParseCallHistory(ScanSession& session, const DatabaseLocations& db, std::vector<CallRecord>& out);
Status RunParseNotes(ScanSession& session, const DatabaseLocations& db, std::vector<NoteRecord>& out);
Status RunParseWhatsApp(ScanSession& session, const DatabaseLocations& db, WhatsAppChatMap& out);

// Raw row dumps of the messages database and the address book, numbered after the marks the
// parses left in the session.
Status RunWriteMessagesCsv(const ScanSession& session, const DatabaseLocations& db, const std::string& path);
Status RunWriteContactsCsv(const ScanSession& session, const DatabaseLocations& db, const std::string& path);

}  // namespace vesmar
