#include "drivers/calls_driver.h"

#include <algorithm>

#include "drivers/call_parser.h"
#include "drivers/contact_name_lookup.h"
#include "drivers/contact_parser.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

// Short numbers (emergency, voicemail, carrier services) would match inside any phone list.
constexpr std::size_t kShortestNamedAddress = 5;

void SortByDate(std::vector<CallRecord>& calls) {
  // Date texts are digits and separators only: letter case plays no part.
  std::stable_sort(calls.begin(), calls.end(),
                   [](const CallRecord& a, const CallRecord& b) { return a.date < b.date; });
}

}  // namespace

Status RecoverCalls(const DatabaseFile& callHistory, const DatabaseFile& addressBook, std::vector<CallRecord>& calls) {
  calls.clear();
  PageReader file;
  if (Status opened = OpenDatabase(file, callHistory); !opened.ok()) return opened;
  // A schema read in part still names the tables it reached; the table driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  const bool callRecord = schema.HasTable(kCallRecordTable) || !schema.HasTable(kCallTable);
  const std::string_view table = callRecord ? kCallRecordTable : kCallTable;
  file.settings.callTableKind = callRecord ? 1 : 0;
  CallRecordParser parser(CallColumnsFor(callRecord, schema.Columns(table)));
  Status status = RecoverTable(
      file, table, [&](PageReader& f, const RecordBytes& record) { return parser.Parse(f, record, calls); });

  // Without an address book the calls still count; they only lack names.
  if (Status opened = OpenDatabase(file, addressBook); !opened.ok()) {
    SortByDate(calls);
    return opened;
  }
  std::vector<ContactRecord> contacts;
  Status contactsRead = RecoverContactRows(file, contacts);
  if (status.ok()) status = std::move(contactsRead);
  file.Close();

  ContactNameLookup names(contacts);
  for (auto& call : calls) {
    call.name.clear();
    if (call.address.size() < kShortestNamedAddress) continue;
    if (const std::u16string* name = names.Find(call.address)) call.name = *name;
  }
  SortByDate(calls);
  return status;
}

}  // namespace vesmar
