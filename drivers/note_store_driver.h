// The notes of the Notes app from iOS 9 on (NoteStore.sqlite). Table ZICCLOUDSYNCINGOBJECT holds
// the notes, their folders and their attachments side by side, each kind in its own columns
// (ZTITLE1 a note's title, ZTITLE2 a folder's, ...); table ZICNOTEDATA holds each note's body,
// gzip-compressed (encrypted for a locked note).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

class PageReader;

inline constexpr std::string_view kNoteObjectTable = "ZICCLOUDSYNCINGOBJECT";
inline constexpr std::string_view kNoteDataTable = "ZICNOTEDATA";

// Appends the notes of the open NoteStore database: live, then carved, each with its title (the
// first line of its body when it has none), folder, creation and modification dates and body
// text, the attachments it holds named on lines of their own after the text ("[Attachment: name]").
// A locked note is listed, marked locked, without a body; a note in the folder of recently deleted
// notes (or marked for deletion) is marked so. A carved body finds its note through the note's
// rowid it keeps, a carved note its body through the body's rowid; a body without a note
// becomes a deleted note of its own. The status of the first failed read, else ok.
Status RecoverNoteStoreRows(PageReader& file, std::vector<NoteRecord>& notes);

}  // namespace vesmar
