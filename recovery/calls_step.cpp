/*
 * Recovers call records, with the address book beside them, and ends the step at half the
 * session's step width.
 */
#include "recovery/parse_steps.h"
#include "drivers/calls_driver.h"

namespace vesmar {

Status RunParseCallHistory(ScanSession& session, const DatabaseLocations& db, std::vector<CallRecord>& out) {
  Status parsed = RecoverCalls(db.callHistory, db.addressBook, out);
  return session.FinishParseStep(session.stepWidth / 2, std::move(parsed));
}

}  // namespace vesmar
