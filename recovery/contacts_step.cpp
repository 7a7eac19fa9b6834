/*
 * Recovers contacts from the address book and writes them as CSV; parsing stores a mark in the
 * session that the CSV dump reads, so parsing must come first.
 */
#include "recovery/parse_steps.h"
#include "drivers/contact_dump.h"
#include "drivers/contacts_driver.h"

namespace vesmar {

Status RunParseContacts(ScanSession& session, const DatabaseLocations& db, std::vector<ContactRecord>& out) {
  std::uint64_t highest = 0;
  Status parsed = RecoverContacts(db.addressBook, out, highest);
  session.contactMark = highest;
  // Contacts advance progress by half a step width.
  return session.FinishParseStep(session.stepWidth / 2, std::move(parsed));
}

Status RunWriteContactsCsv(const ScanSession& session, const DatabaseLocations& db, const std::string& path) {
  return DumpContactRows(db.addressBook, path, session.contactMark);
}

}  // namespace vesmar
