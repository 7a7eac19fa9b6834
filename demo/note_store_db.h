// NoteStore.sqlite, the Notes database from iOS 9 on, made by the real SQLite library with the
// tables iOS 17 declares: notes and folders are rows of ZICCLOUDSYNCINGOBJECT (201 columns), each
// note's body a row of ZICNOTEDATA, gzip-compressed (a locked note's is encrypted; random bytes
// stand for it here).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo/sqlite_db.h"

namespace vesmar::demo {

// An attachment of a note: U+FFFC in the text stands for it, an attribute run of length 1 over
// that character names it by the ZIDENTIFIER of its own row.
struct NoteStoreAttachment {
  std::string identifier;
  std::string typeUti;  // "public.jpeg", ...
  std::string title;    // ZTITLE of its row; may be empty
};

// The body as the device stores it: the note's text in the note document (root field 2,
// document field 3, note field 2) and one attribute run (note field 5) per stretch of text or
// attachment, gzip-compressed.
std::string NoteStoreBody(const std::string& text, const std::vector<NoteStoreAttachment>& attachments = {});

struct NoteStoreNote {
  std::string title;
  std::string text;  // the body's text; its first line is the title; U+FFFC for each attachment
  bool locked = false;
  bool markedForDeletion = false;
  std::string created = "700000000.25";   // seconds since 2001
  std::string modified = "700000100.75";  // seconds since 2001
  std::vector<NoteStoreAttachment> attachments = {};
};

class NoteStoreDatabase {
 public:
  explicit NoteStoreDatabase(const std::filesystem::path& path, int pageSize = 4096);

  // Folder type 1 is the folder of recently deleted notes. Returns the folder's rowid.
  long long AddFolder(const std::string& title, int folderType = 0);
  struct Rows {
    long long note = 0;
    long long data = 0;
  };
  Rows AddNote(long long folder, const NoteStoreNote& note);
  // Deletes the note's row and its body, as emptying Recently Deleted does.
  void DeleteNote(const Rows& rows);

  SqliteDb& db() { return db_; }
  void Close() { db_.Close(); }

 private:
  SqliteDb db_;
};

}  // namespace vesmar::demo
