#include "recovery/parse_steps.h"
#include "drivers/notes_driver.h"
#include "platform/file_ops.h"

namespace vesmar {

// A device keeps its notes in one of the two databases, one that was upgraded perhaps in both:
// the notes of each present are listed together. With neither, the older one's status says why.
Status RunParseNotes(ScanSession& session, const DatabaseLocations& db, std::vector<NoteRecord>& out) {
  out.clear();
  const bool older = FileExists(db.notes.path);
  const bool store = !db.noteStore.empty() && FileExists(db.noteStore.path);
  Status parsed;
  if (older || !store) parsed = AppendNotes(db.notes, out);
  if (store) {
    Status read = AppendNotes(db.noteStore, out);
    if (parsed.ok() || !older) parsed = std::move(read);
  }
  return session.FinishParseStep(session.stepWidth / 2, std::move(parsed));
}

}  // namespace vesmar
