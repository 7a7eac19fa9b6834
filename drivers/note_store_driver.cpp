#include "drivers/note_store_driver.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "drivers/note_document.h"
#include "platform/text.h"
#include "sqlite_recovery/date_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/row_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

// ZFOLDERTYPE of the folder that keeps recently deleted notes.
constexpr std::int32_t kTrashFolder = 1;

// The columns of ZICCLOUDSYNCINGOBJECT read here; −1 where the layout has none.
struct ObjectColumns {
  std::int32_t noteTitle, folderTitle, folder, noteData, locked, markedForDeletion, folderType;
  std::int32_t created1, created3, created, modified1, modified;
  std::int32_t identifier, typeUti, attachmentTitle, media, fileName, count;
};

ObjectColumns ObjectColumnsFor(const TableColumns& d) {
  ObjectColumns m{};
  m.noteTitle = d.Find("ZTITLE1");
  m.folderTitle = d.Find("ZTITLE2");
  m.folder = d.Find("ZFOLDER");
  m.noteData = d.Find("ZNOTEDATA");
  m.locked = d.Find("ZISPASSWORDPROTECTED");
  m.markedForDeletion = d.Find("ZMARKEDFORDELETION");
  m.folderType = d.Find("ZFOLDERTYPE");
  m.created1 = d.Find("ZCREATIONDATE1");
  m.created3 = d.Find("ZCREATIONDATE3");
  m.created = d.Find("ZCREATIONDATE");
  m.modified1 = d.Find("ZMODIFICATIONDATE1");
  m.modified = d.Find("ZMODIFICATIONDATE");
  m.identifier = d.Find("ZIDENTIFIER");
  m.typeUti = d.Find("ZTYPEUTI");
  m.attachmentTitle = d.Find("ZTITLE");
  m.media = d.Find("ZMEDIA");
  m.fileName = d.Find("ZFILENAME");
  m.count = d.count();
  return m;
}

// One row of ZICCLOUDSYNCINGOBJECT, whatever it stands for.
struct ObjectRow {
  RecordStatus status = RecordStatus::Live;
  std::int32_t rowid = 0;
  std::u16string noteTitle, folderTitle, identifier, typeUti, attachmentTitle, fileName;
  std::int32_t folder = 0, noteData = 0, media = 0, folderType = 0;
  bool locked = false, markedForDeletion = false, hasNoteData = false;
  double created = 0, modified = 0;
  bool hasCreated = false, hasModified = false;
};

struct DataRow {
  RecordStatus status = RecordStatus::Live;
  std::int32_t rowid = 0;
  std::int32_t note = 0;
  std::vector<std::uint8_t> data;
};

// Core Data keeps dates as doubles of seconds since 2001; a whole number may be stored as an integer.
bool ReadDate(const Column& c, double& out) {
  if (!c.complete()) return false;
  if (c.IsReal()) out = c.Real();
  else if (c.IsInteger()) out = static_cast<double>(c.Integer());
  else return false;
  return true;
}

bool ReadFlag(const Column& c) {
  std::int32_t value = 0;
  return SmallInteger(c, value) && value != 0;
}

// A note's row is wide (some 200 columns): one can fill a page, which deleting it frees whole.
RecoverTableOptions WideRowOptions() {
  RecoverTableOptions options;
  options.adoptEmptyPagesOfThisTable = true;
  return options;
}

Status ReadObjects(PageReader& file, const ObjectColumns& m, std::vector<ObjectRow>& rows) {
  RowReader reader(m.count);
  return RecoverTable(
      file, kNoteObjectTable,
      [&](PageReader& f, const RecordBytes& record) {
        RecordCursor row = reader.Open(f, record);
        ObjectRow r;
        r.status = record.status;
        r.rowid = RecordRowid(row);
        // Creation dates: the newest layout's column wins over the older ones.
        double created1 = 0, created3 = 0, created0 = 0;
        bool has1 = false, has3 = false, has0 = false;
        double modified1 = 0, modified0 = 0;
        bool hasModified1 = false, hasModified0 = false;
        for (Column c; row.Next(c);) {
          if ((c.IsText() || c.IsBlob()) && !c.complete()) return false;
          const std::int32_t i = c.index;
          if (c.IsText()) {
            std::u16string* field = i == m.noteTitle         ? &r.noteTitle
                                    : i == m.folderTitle     ? &r.folderTitle
                                    : i == m.identifier      ? &r.identifier
                                    : i == m.typeUti         ? &r.typeUti
                                    : i == m.attachmentTitle ? &r.attachmentTitle
                                    : i == m.fileName        ? &r.fileName
                                                             : nullptr;
            if (field && !ReadCleanText(c, *field)) return false;
            continue;
          }
          if (i == m.folder) SmallInteger(c, r.folder);
          else if (i == m.noteData) r.hasNoteData = SmallInteger(c, r.noteData);
          else if (i == m.media) SmallInteger(c, r.media);
          else if (i == m.folderType) SmallInteger(c, r.folderType);
          else if (i == m.locked) r.locked = ReadFlag(c);
          else if (i == m.markedForDeletion) r.markedForDeletion = ReadFlag(c);
          else if (i == m.created1) has1 = ReadDate(c, created1);
          else if (i == m.created3) has3 = ReadDate(c, created3);
          else if (i == m.created) has0 = ReadDate(c, created0);
          else if (i == m.modified1) hasModified1 = ReadDate(c, modified1);
          else if (i == m.modified) hasModified0 = ReadDate(c, modified0);
        }
        r.hasCreated = has3 || has1 || has0;
        r.created = has3 ? created3 : has1 ? created1 : created0;
        r.hasModified = hasModified1 || hasModified0;
        r.modified = hasModified1 ? modified1 : modified0;
        // Carved bytes that name no note, folder or attachment are no row of ours.
        if (r.status == RecordStatus::Deleted && !r.hasNoteData && r.noteTitle.empty() && r.folderTitle.empty() &&
            r.identifier.empty())
          return false;
        rows.push_back(std::move(r));
        return true;
      },
      WideRowOptions());
}

Status ReadNoteData(PageReader& file, const TableColumns& declared, std::vector<DataRow>& rows) {
  const std::int32_t noteColumn = declared.Find("ZNOTE", 3);
  const std::int32_t dataColumn = declared.Find("ZDATA", 6);
  RowReader reader(declared.declared() ? declared.count() : 7);
  return RecoverTable(
      file, kNoteDataTable,
      [&](PageReader& f, const RecordBytes& record) {
        RecordCursor row = reader.Open(f, record);
        DataRow r;
        r.status = record.status;
        r.rowid = RecordRowid(row);
        for (Column c; row.Next(c);) {
          if ((c.IsText() || c.IsBlob()) && !c.complete()) return false;
          if (c.index == noteColumn) {
            SmallInteger(c, r.note);
          } else if (c.index == dataColumn && c.IsBlob()) {
            const std::string_view bytes = c.Bytes();
            r.data.assign(bytes.begin(), bytes.end());
          }
        }
        if (r.data.empty() && r.note == 0) return false;
        rows.push_back(std::move(r));
        return true;
      },
      WideRowOptions());
}

std::u16string FirstLine(std::u16string_view text) {
  const std::size_t end = text.find(u'\n');
  return std::u16string(end == std::u16string_view::npos ? text : text.substr(0, end));
}

// The body's text, without the U+FFFC that stands for each attachment, and its attachments' names.
std::u16string BodyText(const NoteDocument& document, const std::unordered_map<std::u16string, std::u16string>& names) {
  std::u16string text;
  for (const char16_t c : Utf8ToUtf16(document.text))
    if (c != u'\uFFFC') text += c;
  for (const auto& attachment : document.attachments) {
    const std::u16string id = Utf8ToUtf16(attachment.identifier);
    const auto found = names.find(id);
    std::u16string name =
        found != names.end() && !found->second.empty() ? found->second : Utf8ToUtf16(attachment.typeUti);
    if (name.empty()) continue;
    if (!text.empty() && text.back() != u'\n') text += u'\n';
    text += u"[Attachment: " + name + u"]";
  }
  return text;
}

}  // namespace

Status RecoverNoteStoreRows(PageReader& file, std::vector<NoteRecord>& notes) {
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  const TableColumns objectColumns = schema.Columns(kNoteObjectTable);
  const TableColumns dataColumns = schema.Columns(kNoteDataTable);
  // Tables of no fixed width are carved for the width their declaration gives.
  if (objectColumns.declared()) file.SetDeclaredColumnCount(kNoteObjectTable, objectColumns.count());
  if (dataColumns.declared()) file.SetDeclaredColumnCount(kNoteDataTable, dataColumns.count());
  // Without its declaration the table's many columns cannot be told apart.
  if (!objectColumns.declared()) return Status::InvalidData("the notes table has no readable declaration");

  std::vector<ObjectRow> objects;
  Status status = ReadObjects(file, ObjectColumnsFor(objectColumns), objects);
  std::vector<DataRow> data;
  Status dataRead = ReadNoteData(file, dataColumns, data);
  if (status.ok()) status = std::move(dataRead);

  // Folders and attachment names by rowid and identifier; media file names by rowid.
  std::unordered_map<std::int32_t, const ObjectRow*> folders;
  std::unordered_map<std::int32_t, const std::u16string*> mediaNames;
  for (const auto& o : objects) {
    if (o.rowid == 0) continue;
    if (!o.folderTitle.empty() || o.folderType != 0) folders.try_emplace(o.rowid, &o);
    if (!o.fileName.empty()) mediaNames.try_emplace(o.rowid, &o.fileName);
  }
  std::unordered_map<std::u16string, std::u16string> attachmentNames;
  for (const auto& o : objects) {
    if (o.identifier.empty() || o.typeUti.empty()) continue;
    std::u16string name = o.attachmentTitle;
    if (name.empty())
      if (const auto it = mediaNames.find(o.media); it != mediaNames.end()) name = *it->second;
    attachmentNames.try_emplace(o.identifier, std::move(name));
  }
  // Bodies by their own rowid and by their note's.
  std::unordered_map<std::int32_t, std::size_t> dataById, dataByNote;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i].rowid != 0) dataById.try_emplace(data[i].rowid, i);
    if (data[i].note != 0) dataByNote.try_emplace(data[i].note, i);
  }
  std::vector<bool> dataTaken(data.size(), false);

  const auto decode = [&](const DataRow& body, NoteRecord& note) {
    if (body.data.empty()) return;
    const NoteDataResult decoded = DecodeNoteData(std::span<const std::uint8_t>(body.data));
    if (decoded.document) note.content = BodyText(*decoded.document, attachmentNames);
  };

  const std::size_t begin = notes.size();
  for (const auto& o : objects) {
    const bool isNote = o.hasNoteData || !o.noteTitle.empty();
    if (!isNote) continue;
    NoteRecord note;
    note.status = o.status;
    note.link = o.rowid;
    note.title = o.noteTitle;
    if (o.hasModified) note.date = AppleDateTextFromDouble(o.modified);
    if (o.hasCreated) note.created = AppleDateTextFromDouble(o.created);
    note.locked = o.locked ? 1 : 0;
    bool inTrash = o.markedForDeletion;
    if (const auto it = folders.find(o.folder); it != folders.end()) {
      note.folder = it->second->folderTitle;
      inTrash = inTrash || it->second->folderType == kTrashFolder;
    }
    note.recentlyDeleted = inTrash ? 1 : 0;
    std::size_t body = data.size();
    if (o.rowid != 0)
      if (const auto it = dataByNote.find(o.rowid); it != dataByNote.end()) body = it->second;
    if (body == data.size() && o.hasNoteData)
      if (const auto it = dataById.find(o.noteData); it != dataById.end()) body = it->second;
    if (body < data.size()) {
      dataTaken[body] = true;
      // A locked note's body is encrypted: it is listed without one.
      if (!o.locked) decode(data[body], note);
    }
    if (note.title.empty()) note.title = FirstLine(note.content);
    notes.push_back(std::move(note));
  }
  // An older version of a live note's row (the log and rebuilt pages keep them) that has the
  // live note's title and no body of its own tells the user nothing the live note does not.
  std::unordered_map<std::int32_t, std::u16string> liveTitles;
  for (std::size_t n = begin; n < notes.size(); ++n)
    if (notes[n].status == RecordStatus::Live && notes[n].link != 0)
      liveTitles.try_emplace(notes[n].link, notes[n].title);
  const auto repeatsLive = [&liveTitles](const NoteRecord& note) {
    if (note.status != RecordStatus::Deleted || note.link == 0 || !note.content.empty()) return false;
    const auto it = liveTitles.find(note.link);
    return it != liveTitles.end() && it->second == note.title;
  };
  notes.erase(std::remove_if(notes.begin() + static_cast<std::ptrdiff_t>(begin), notes.end(), repeatsLive),
              notes.end());
  // Bodies no note took. A carved note and a carved body both lost their own rowid, which the
  // other names: a deleted note without body takes the first such body whose first line is its
  // title (the device titles a note by that line); the others become notes of their own.
  std::unordered_map<std::u16string, std::size_t> untitledBody;
  for (std::size_t n = begin; n < notes.size(); ++n)
    if (notes[n].status == RecordStatus::Deleted && notes[n].content.empty() && !notes[n].locked &&
        !notes[n].title.empty())
      untitledBody.try_emplace(notes[n].title, n);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (dataTaken[i]) continue;
    NoteRecord body;
    decode(data[i], body);
    if (body.content.empty()) continue;
    const std::u16string title = FirstLine(body.content);
    if (const auto it = untitledBody.find(title); it != untitledBody.end() && data[i].status == RecordStatus::Deleted) {
      notes[it->second].content = std::move(body.content);
      untitledBody.erase(it);
      continue;
    }
    body.status = data[i].status;
    body.title = title;
    notes.push_back(std::move(body));
  }
  return status;
}

}  // namespace vesmar
