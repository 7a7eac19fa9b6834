/*
 * Maps the full-text-search table's columns to contact fields and parses its rows.
 * RecoverContactRows reads the schema and switches to the people tables when only those exist.
 * Otherwise it builds a ContactColumns from the declared names and runs ParseContactRecord over
 * each record through the table driver. Each record is opened by OpenContactRow, which stores the
 * header byte count, column count and highest rowid of live cells in the file settings. Carved
 * rows and the dump rely on those values.
 */
#include "drivers/contact_parser.h"

#include <algorithm>

#include "drivers/contact_people.h"
#include "sqlite_recovery/column_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

bool HasControlCharacter(std::u16string_view text) {
  // Any UTF-16 unit below U+0020 counts, tab and newline included.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < u' '; });
}

// "c16Phone" → "Phone": the field a search-table column holds, without its number.
std::string_view FieldName(std::string_view column) {
  // Digits after a leading c or C are stripped: "c16Phone" → "Phone". "cPhone" stays as is, and
  // "c12" becomes empty.
  if (column.size() < 2 || (column[0] != 'c' && column[0] != 'C')) return column;
  std::size_t i = 1;
  while (i < column.size() && column[i] >= '0' && column[i] <= '9') ++i;
  return i == 1 ? column : column.substr(i);
}

std::int32_t FieldIndex(const TableColumns& declared, std::string_view field) {
  const auto& names = declared.names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (EqualsNoCaseAscii(FieldName(names[i]), field)) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

ContactColumns ContactColumnsFor(const TableColumns& declared) {
  ContactColumns m;
  // Without a declaration the 24-column defaults stay; with one, any field it lacks becomes -1.
  if (!declared.declared()) return m;
  m.first = FieldIndex(declared, "First");
  m.last = FieldIndex(declared, "Last");
  m.organization = FieldIndex(declared, "Organization");
  m.phones = FieldIndex(declared, "Phone");
  m.emails = FieldIndex(declared, "Email");
  m.address = FieldIndex(declared, "Address");
  m.social = FieldIndex(declared, "SocialProfile");
  m.url = FieldIndex(declared, "URL");
  return m;
}

std::u16string ContactDisplayName(std::u16string_view first, std::u16string_view last,
                                  std::u16string_view organization) {
  std::u16string name(first);
  // The space is added only when both parts are present: "Ann" and "" give "Ann"; two empty parts
  // fall back to the organization.
  if (!name.empty() && !last.empty()) name += u' ';
  name += last;
  if (name.empty()) name = organization;
  return name;
}

RecordCursor OpenContactRow(PageReader& file, const RecordBytes& record) {
  auto& s = file.settings;
  // A carved row is read for the column count of the live rows, not for their serial-type
  // bytes: those vary with the length of every text, the count does not.
  if (record.form == RecordForm::Header)
    return RecordCursor::Header(record.bytes, record.available, file.CurrentColumnCount());
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  if (record.status == RecordStatus::Live) {
    // Type bytes are the header length minus the size of its own varint, e.g. a 30-byte header
    // with a 1-byte length gives 29.
    const auto typeBytes = static_cast<std::int64_t>(row.headerLength()) - row.headerLengthSize();
    bool complete = true;
    const std::int32_t columns = row.ColumnCount(complete);
    // The settings change only when every type was read, the count is known and the byte count
    // fits in int32.
    if (row.typesComplete() && complete && typeBytes > 0 && typeBytes <= INT32_MAX) {
      s.contactHeaderBytes = static_cast<std::int32_t>(typeBytes);
      s.contactColumnCount = columns;
    }
    const auto rowid = static_cast<std::uint64_t>(row.rowid());
    // The highest rowid only ever rises, so rows numbered later in the dump come after every live
    // rowid seen.
    if (rowid > s.highestContactRowid) s.highestContactRowid = rowid;
  }
  return row;
}

bool ContactTextValid(const Column& column) { return column.complete() && column.Text().valid; }

bool ParseContactRecord(PageReader& file, const RecordBytes& record, const ContactColumns& m,
                        std::vector<ContactRecord>& out) {
  RecordCursor row = OpenContactRow(file, record);
  ContactRecord r;
  r.status = record.status;
  std::u16string first, last;
  bool holdsValue = false;
  for (Column c; row.Next(c);) {
    // Any non-NULL column, text or not, counts as a value.
    holdsValue = holdsValue || !c.IsNull();
    if (!c.IsText()) continue;
    DecodedText text = ColumnText(c);
    // One bad text rejects the whole row, including texts in unmapped columns.
    if (!c.complete() || !text.valid) return false;
    const std::int32_t i = c.index;
    if (i == m.first) {
      first = std::move(text.text);
    } else if (i == m.last) {
      last = std::move(text.text);
    } else if (i == m.organization) {
      r.company = std::move(text.text);
    } else if (i == m.phones) {
      // ContactNameLookup relies on this: its separator is a control character, so a match cannot
      // cross between two contacts' phones.
      if (HasControlCharacter(text.text)) return false;
      r.phones = std::move(text.text);
    } else if (i == m.emails) {
      r.emails = std::move(text.text);
    } else if (i == m.address) {
      r.address = std::move(text.text);
    } else if (i == m.social) {
      r.social = std::move(text.text);
    } else if (i == m.url) {
      r.url = std::move(text.text);
    }
  }
  // Zeroed free space reads as rows of NULLs; a deleted row without a value is none.
  if (record.status == RecordStatus::Deleted && !holdsValue) return false;
  // First and last are held apart until the loop ends, so the name is built once from both.
  r.name = ContactDisplayName(first, last, r.company);
  out.push_back(std::move(r));
  return true;
}

Status RecoverContactRows(PageReader& file, std::vector<ContactRecord>& out) {
  // A schema read in part still names the tables it reached; the table driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  // The people tables are read only when the search table is absent and ABPerson is present;
  // otherwise the table driver reads the search table and reports any failure.
  if (!schema.HasTable(kContactSearchTable) && schema.HasTable(kPersonTable))
    return RecoverPeopleRows(file, schema, out);
  const ContactColumns columns = ContactColumnsFor(schema.Columns(kContactSearchTable));
  return RecoverTable(file, kContactSearchTable, [&](PageReader& f, const RecordBytes& record) {
    return ParseContactRecord(f, record, columns, out);
  });
}

}  // namespace vesmar
