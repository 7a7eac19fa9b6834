/*
 * Reads the older Notes tables. NoteColumnsFor locates fields by name in the ZNOTEBODY and ZNOTE
 * declarations and keeps the default positions otherwise. The two parsers turn each record into a
 * NoteRecord through their RowReader, and NoteHtmlToText turns stored HTML into plain text by
 * fixed string replacements.
 */
#include "drivers/note_parsers.h"

#include <algorithm>

#include "sqlite_recovery/date_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"

namespace vesmar {

namespace {

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  std::size_t start = 0;
  // The search resumes after each match in the original text, so inserted text is not rescanned;
  // "a&amp;b" with "&amp;" becomes "a&" and then the tail "b".
  for (std::size_t at; (at = text.find(from, start)) != std::u16string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  // `start` stays 0 only when nothing matched, so an unmatched text is returned without a copy.
  if (start == 0) return;
  out.append(text, start, std::u16string::npos);
  text = std::move(out);
}

}  // namespace

NoteColumns NoteColumnsFor(const TableColumns& body, const TableColumns& note) {
  NoteColumns m;
  m.bodyContent = body.Find("ZCONTENT", m.bodyContent);
  m.noteLink = note.Find("ZBODY", m.noteLink);
  m.noteDate = note.Find("ZMODIFICATIONDATE", m.noteDate);
  m.noteTitle = note.Find("ZTITLE", m.noteTitle);
  // Without a declaration, the default count of 20 stays for carved rows.
  if (note.declared()) m.noteColumns = note.count();
  return m;
}

namespace {

std::u16string NoteDateText(const Column& c) {
  if (c.IsSmallInteger() && c.complete()) return AppleDateText(c.Integer());
  if (c.IsReal() && c.complete()) return AppleDateTextFromDouble(c.Real());
  return {};
}

}  // namespace

bool NoteBodyParser::Parse(PageReader& file, const RecordBytes& record, std::vector<NoteRecord>& out) {
  RecordCursor row = reader_.Open(file, record);
  NoteRecord r;
  r.status = record.status;
  r.link = RecordRowid(row);
  // The loop stops past bodyContent, so only an incomplete text at or before it rejects the row.
  for (Column c; row.Next(c) && c.index <= columns_.bodyContent;) {
    if (c.IsText() && !c.complete()) return false;
    if (c.index == columns_.bodyContent && c.IsText() && !ReadCleanText(c, r.content)) return false;
  }
  out.push_back(std::move(r));
  return true;
}

bool NoteParser::Parse(PageReader& file, const RecordBytes& record, std::vector<NoteRecord>& out) {
  RecordCursor row = reader_.Open(file, record);
  NoteRecord r;
  r.status = record.status;
  // A column of −1 never matches an index, and the row is read only up to the last column needed.
  const std::int32_t last = std::max({columns_.noteLink, columns_.noteDate, columns_.noteTitle});
  for (Column c; row.Next(c) && c.index <= last;) {
    if (c.IsText() && !c.complete()) return false;
    if (c.index == columns_.noteLink) {
      // Body 1 is stored as the constant 1 (serial type 9), which has no content bytes.
      SmallInteger(c, r.link);
    } else if (c.index == columns_.noteDate) {
      r.date = NoteDateText(c);
    } else if (c.index == columns_.noteTitle && c.IsText() && !ReadCleanText(c, r.title)) {
      return false;
    }
  }
  out.push_back(std::move(r));
  return true;
}

std::u16string NoteHtmlToText(std::u16string text) {
  static constexpr std::u16string_view kReplacements[][2] = {
      {u"&#39;", u"'"}, {u"&quot;", u"\""}, {u"&lt;", u"<"},  {u"&gt;", u">"},  {u"&nbsp;", u" "},
      {u"&amp;", u"&"}, {u"<div>", u"\n"},  {u"</div>", u""}, {u"<br>", u"\n"},
  };
  // Order matters: each pass works on the previous pass's output, and &amp; runs after the other
  // entities.
  for (const auto& [from, to] : kReplacements) ReplaceAll(text, from, to);
  return text;
}

}  // namespace vesmar
