#include "recovery/parse_steps.h"
#include "drivers/message_dump.h"
#include "drivers/messages_driver.h"

namespace vesmar {

Status RunParseMessages(ScanSession& session, const DatabaseLocations& db, MessageMap& out) {
  session.messages.clear();
  // The driver reports its inner points within the share this step adds, so the scan's
  // progress never runs backwards.
  ParseContext context = session.Context();
  context.stepWidth = session.stepWidth / 2;
  std::uint64_t highest = 0;
  Status parsed = RecoverMessages(db.messages, db.addressBook, session.messages, context, highest);
  session.messageMark = highest;
  out = std::move(session.messages);
  session.messages.clear();
  return session.FinishParseStep(session.stepWidth / 2, std::move(parsed));
}

Status RunWriteMessagesCsv(const ScanSession& session, const DatabaseLocations& db, const std::string& path) {
  return DumpMessageRows(db.messages, path, session.messageMark);
}

}  // namespace vesmar
