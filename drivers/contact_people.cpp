/*
 * Recovers the people of the address book and their phone numbers, e-mails and web addresses from
 * the person and multi-value tables, live and carved, and merges them into contact records.
 * ReadPeople and ReadValues each set the table's declared width on the PageReader, then run
 * RecoverTable with a callback that turns each record into a PersonRow or ValueRow.
 * RecoverPeopleRows makes one record per person and indexes those that have a rowid. AddValue then
 * routes each value to its person by record_id. Values of deleted rows whose person is unknown are
 * gathered into their own records, keyed by record_id.
 */
#include "drivers/contact_people.h"

#include <map>
#include <unordered_map>

#include "drivers/contact_parser.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/row_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

// A person row as read. A rowid of 0 means none is known, and RecoverPeopleRows gives such a
// person no values. Name texts stay empty when the column is missing or not text.
struct PersonRow {
  RecordStatus status = RecordStatus::Live;
  std::int32_t rowid = 0;
  std::u16string first, last, organization;
};

// A multi-value row as read: person holds record_id and property the kind of value.
struct ValueRow {
  RecordStatus status = RecordStatus::Live;
  std::int32_t person = 0;
  std::int32_t property = 0;
  std::u16string value;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Empty values are skipped, so the list never holds blank lines: appending "a", then "", then "b"
// gives "a\nb".
void AppendLine(std::u16string& list, std::u16string_view value) {
  if (value.empty()) return;
  if (!list.empty()) list += u'\n';
  list += value;
}

// Tables of no fixed width are carved for the width their declaration gives.
TableColumns Prepare(PageReader& file, const DatabaseSchema& schema, std::string_view table) {
  TableColumns declared = schema.Columns(table);
  // Without a declaration the reader keeps its own carving width.
  if (declared.declared()) file.SetDeclaredColumnCount(table, declared.count());
  return declared;
}

Status ReadPeople(PageReader& file, const DatabaseSchema& schema, std::vector<PersonRow>& people) {
  const TableColumns declared = Prepare(file, schema, kPersonTable);
  // The second argument gives the position used when the schema does not name the column, as in
  // the multi-value reader below.
  const std::int32_t first = declared.Find("First", 1);
  const std::int32_t last = declared.Find("Last", 2);
  const std::int32_t organization = declared.Find("Organization", 7);
  // A count of 0 is passed when the table has no declaration.
  RowReader reader(declared.declared() ? declared.count() : 0);
  return RecoverTable(file, kPersonTable, [&](PageReader& f, const RecordBytes& record) {
    RecordCursor row = reader.Open(f, record);
    PersonRow p;
    p.status = record.status;
    p.rowid = RecordRowid(row);
    for (Column c; row.Next(c);) {
      // Non-text values are ignored, even in the three name columns.
      if (!c.IsText()) continue;
      std::u16string* field = c.index == first          ? &p.first
                              : c.index == last         ? &p.last
                              : c.index == organization ? &p.organization
                                                        : nullptr;
      // An incomplete text rejects the whole record, even in a column that is not kept.
      if (!c.complete()) return false;
      if (field && !ReadCleanText(c, *field)) return false;
    }
    // Only deleted records without any name text are dropped; a live one is kept and named later
    // by ContactDisplayName.
    if (p.first.empty() && p.last.empty() && p.organization.empty() && record.status == RecordStatus::Deleted)
      return false;
    people.push_back(std::move(p));
    return true;
  });
}

Status ReadValues(PageReader& file, const DatabaseSchema& schema, std::vector<ValueRow>& values) {
  const TableColumns declared = Prepare(file, schema, kMultiValueTable);
  const std::int32_t person = declared.Find("record_id", 1);
  const std::int32_t property = declared.Find("property", 2);
  const std::int32_t value = declared.Find("value", 5);
  RowReader reader(declared.declared() ? declared.count() : 0);
  return RecoverTable(file, kMultiValueTable, [&](PageReader& f, const RecordBytes& record) {
    RecordCursor row = reader.Open(f, record);
    ValueRow v;
    v.status = record.status;
    bool hasPerson = false, hasProperty = false;
    for (Column c; row.Next(c);) {
      // Blobs are not checked for completeness here; an incomplete text in any column rejects the
      // row.
      if (c.IsText() && !c.complete()) return false;
      if (c.index == person) hasPerson = SmallInteger(c, v.person);
      else if (c.index == property) hasProperty = SmallInteger(c, v.property);
      else if (c.index == value && c.IsText() && !ReadCleanText(c, v.value)) return false;
    }
    // A value needs both integers and non-empty text, or it cannot be joined or shown.
    if (!hasPerson || !hasProperty || v.value.empty()) return false;
    values.push_back(std::move(v));
    return true;
  });
}

void AddValue(ContactRecord& contact, const ValueRow& v) {
  // Other properties are ignored. Phones are concatenated as spelled, each already ending in a
  // space; e-mails and URLs are joined by line feeds.
  switch (v.property) {
    case multi_value_property::kPhone: contact.phones += SpelledPhone(v.value); break;
    case multi_value_property::kEmail: AppendLine(contact.emails, v.value); break;
    case multi_value_property::kUrl: AppendLine(contact.url, v.value); break;
    default: break;
  }
}

}  // namespace

std::u16string SpelledPhone(std::u16string_view number) {
  std::u16string digits;
  bool letters = false;
  for (const char16_t c : number) {
    // A plus is kept only before the first digit, so "1+2" gives "12".
    if (IsDigit(c) || (c == u'+' && digits.empty())) digits += c;
    letters = letters || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  }
  std::u16string spelled(number);
  spelled += u' ';
  // A number with letters ("1-800-MY-APPLE") has no spelling in its digits alone.
  if (!letters && digits != number && digits.size() > 1) {
    spelled += digits;
    spelled += u' ';
  }
  return spelled;
}

Status RecoverPeopleRows(PageReader& file, const DatabaseSchema& schema, std::vector<ContactRecord>& out) {
  std::vector<PersonRow> people;
  Status status = ReadPeople(file, schema, people);
  std::vector<ValueRow> values;
  // Both tables are read even when the first read fails; the status keeps the first failure.
  Status valuesRead = ReadValues(file, schema, values);
  if (status.ok()) status = std::move(valuesRead);

  std::unordered_map<std::int32_t, std::size_t> personAt;  // live rowid → its record
  for (const PersonRow& p : people) {
    ContactRecord r;
    r.status = p.status;
    r.company = p.organization;
    r.name = ContactDisplayName(p.first, p.last, p.organization);
    // try_emplace keeps the first person seen with a rowid. A person with rowid 0 gets a record
    // but is never indexed.
    if (p.rowid != 0) personAt.try_emplace(p.rowid, out.size());
    out.push_back(std::move(r));
  }
  // The values of a person who is gone: in record_id order, one deleted record each.
  std::map<std::int32_t, ContactRecord> orphans;
  for (const ValueRow& v : values) {
    // Values of live rows whose person is not found are dropped; only deleted ones are collected
    // as orphans.
    if (const auto it = personAt.find(v.person); it != personAt.end()) {
      AddValue(out[it->second], v);
    } else if (v.status == RecordStatus::Deleted) {
      ContactRecord& orphan = orphans[v.person];
      orphan.status = RecordStatus::Deleted;
      AddValue(orphan, v);
    }
  }
  // std::map yields orphans in ascending record_id order. An orphan without a phone is discarded,
  // even if it has e-mails.
  for (auto& [person, orphan] : orphans)
    if (!orphan.phones.empty()) out.push_back(std::move(orphan));
  return status;
}

}  // namespace vesmar
