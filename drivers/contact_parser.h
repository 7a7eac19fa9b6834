// The address book's rows as the contact parser reads them. Two layouts: the full-text-search
// copy of every person (table ABPersonFullTextSearch_content: name parts, organisation, phones,
// e-mails, postal address, social profiles and URLs as text), and, on devices that have no such
// table, the people (ABPerson) with their numbers and addresses (ABMultiValue). The tables
// present decide which is read. The raw rows feed the contact list and put names beside messages
// and calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/record_parser.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

class PageReader;
class TableColumns;

inline constexpr std::string_view kContactSearchTable = "ABPersonFullTextSearch_content";

// Where the search table keeps its fields (record index from 0, the docid first; −1 where the
// layout has no such column). The declaration names its columns "c<number><Field>"; the number
// moved when a field was inserted (the organisation's phonetic spelling), the field name did not,
// so the fields are found by name. Without a declaration: the positions of the 24-column layout.
struct ContactColumns {
  std::int32_t first = 1;
  std::int32_t last = 2;
  std::int32_t organization = 7;
  std::int32_t phones = 16;
  std::int32_t emails = 17;
  std::int32_t address = 18;
  std::int32_t social = 19;
  std::int32_t url = 20;
};
ContactColumns ContactColumnsFor(const TableColumns& declared);

// A person's name as people write it: first and last name with a space between; the
// organisation when both are empty; empty when that is too.
std::u16string ContactDisplayName(std::u16string_view first, std::u16string_view last,
                                  std::u16string_view organization);

// Opens a row of the search table: a cell with its spilled payload assembled, or carved bytes
// read for the table's expected column count. A live cell teaches the file its column count
// and contact header bytes, and raises the highest contact rowid.
RecordCursor OpenContactRow(PageReader& file, const RecordBytes& record);

// A text column fit for a contact: within its bytes, clean UTF-8, no NUL before its end.
bool ContactTextValid(const Column& column);

// The contact parser of the search table: every text column must pass ContactTextValid and the
// phones text must hold no control character, else the record is rejected. A deleted row without
// any value (zeroed free space) is rejected too. Accepted records are appended as they are,
// without the phone clean-up, named by ContactDisplayName.
bool ParseContactRecord(PageReader& file, const RecordBytes& record, const ContactColumns& columns,
                        std::vector<ContactRecord>& out);

// Reads the open address book in whichever layout it has and appends its people (live first,
// then deleted; see record_parser.h). The status of the first failed read, else ok.
Status RecoverContactRows(PageReader& file, std::vector<ContactRecord>& out);

}  // namespace vesmar
