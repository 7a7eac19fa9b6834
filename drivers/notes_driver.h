// The notes driver: the live and deleted notes of either Notes database, as text. The older
// Notes app kept them in notes.sqlite (ZNOTE with ZNOTEBODY, bodies as HTML); from iOS 9 on they
// are in NoteStore.sqlite (see note_store_driver.h). The tables present decide which is read.
#pragma once

#include <filesystem>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Replaces `notes` with the notes of the database (AppendNotes).
Status RecoverNotes(const DatabaseFile& notesDb, std::vector<NoteRecord>& notes);

// Appends the notes of the database. For notes.sqlite: first every body row (live, then deleted,
// in table-driver order), each with the title and date of the first note row that links to it
// (that note is then used up); then each note row no body took, when it has a title. Bodies carry
// their own status, notes without a body theirs. Records without title and content are dropped;
// titles and contents go through NoteHtmlToText. For NoteStore.sqlite: RecoverNoteStoreRows.
//
// The status of the open (no notes) or of the first failed read (the notes read are delivered),
// else ok.
Status AppendNotes(const DatabaseFile& notesDb, std::vector<NoteRecord>& notes);

// The join and conversion of notes.sqlite over parsed rows: `bodies` become the notes.
void JoinNotes(std::vector<NoteRecord>& bodies, std::vector<NoteRecord>&& noteRows);

}  // namespace vesmar
