#include "drivers/notes_driver.h"

#include <deque>
#include <unordered_map>

#include "drivers/note_parsers.h"
#include "drivers/note_store_driver.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

void JoinNotes(std::vector<NoteRecord>& bodies, std::vector<NoteRecord>&& noteRows) {
  // Each link's note rows in order; a body takes the first one not yet taken.
  std::unordered_map<std::int32_t, std::deque<std::size_t>> byLink;
  for (std::size_t i = 0; i < noteRows.size(); ++i) byLink[noteRows[i].link].push_back(i);
  std::vector<bool> taken(noteRows.size(), false);
  for (auto& body : bodies) {
    // A carved body lost its rowid: link 0 says nothing about which note it belonged to, and a
    // note without a body (link 0) is no match for it.
    if (body.link == 0) continue;
    const auto found = byLink.find(body.link);
    if (found == byLink.end() || found->second.empty()) continue;
    const std::size_t i = found->second.front();
    found->second.pop_front();
    taken[i] = true;
    body.title = std::move(noteRows[i].title);
    body.date = std::move(noteRows[i].date);
  }
  for (std::size_t i = 0; i < noteRows.size(); ++i)
    if (!taken[i] && (!noteRows[i].title.empty() || !noteRows[i].content.empty()))
      bodies.push_back(std::move(noteRows[i]));

  // In place: a second list of every note would cost as much again in memory.
  std::erase_if(bodies, [](const NoteRecord& note) { return note.title.empty() && note.content.empty(); });
  for (auto& note : bodies) {
    note.content = NoteHtmlToText(std::move(note.content));
    note.title = NoteHtmlToText(std::move(note.title));
  }
}

Status RecoverNotes(const DatabaseFile& notesDb, std::vector<NoteRecord>& notes) {
  notes.clear();
  return AppendNotes(notesDb, notes);
}

Status AppendNotes(const DatabaseFile& notesDb, std::vector<NoteRecord>& notes) {
  PageReader file;
  if (Status opened = OpenDatabase(file, notesDb); !opened.ok()) return opened;
  // A schema read in part still names the tables it reached; the table driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  if (schema.HasTable(kNoteObjectTable) && !schema.HasTable(kNoteTable)) return RecoverNoteStoreRows(file, notes);

  const NoteColumns columns = NoteColumnsFor(schema.Columns(kNoteBodyTable), schema.Columns(kNoteTable));
  std::vector<NoteRecord> bodies;
  NoteBodyParser bodyParser(columns, file.ExpectedColumnCount(kNoteBodyTable));
  Status status = RecoverTable(file, kNoteBodyTable, [&](PageReader& f, const RecordBytes& record) {
    return bodyParser.Parse(f, record, bodies);
  });
  std::vector<NoteRecord> noteRows;
  NoteParser noteParser(columns);
  Status noteRead = RecoverTable(file, kNoteTable, [&](PageReader& f, const RecordBytes& record) {
    return noteParser.Parse(f, record, noteRows);
  });
  if (status.ok()) status = std::move(noteRead);
  file.Close();
  JoinNotes(bodies, std::move(noteRows));
  if (notes.empty()) notes = std::move(bodies);
  else notes.insert(notes.end(), std::make_move_iterator(bodies.begin()), std::make_move_iterator(bodies.end()));
  return status;
}

}  // namespace vesmar
