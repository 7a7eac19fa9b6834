#include "recovery/parse_steps.h"
#include "drivers/notes_driver.h"

namespace vesmar {

Status RunParseNotes(ScanSession& session, const DatabaseLocations& db, std::vector<NoteRecord>& out) {
  Status parsed = RecoverNotes(db.notes, out);
  return session.FinishParseStep(session.stepWidth / 2, std::move(parsed));
}

}  // namespace vesmar
