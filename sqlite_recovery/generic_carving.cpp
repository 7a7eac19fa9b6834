#include "sqlite_recovery/generic_carving.h"

#include <string>

#include "platform/text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

const char* ColumnCountSourceName(ColumnCountSource source) {
  switch (source) {
    case ColumnCountSource::KnownTable: return "known table";
    case ColumnCountSource::Given: return "given";
    case ColumnCountSource::CreateTable: return "CREATE TABLE";
    case ColumnCountSource::FirstLiveRow: return "first live row";
    case ColumnCountSource::Unknown: break;
  }
  return "unknown";
}

namespace {

// Columns of the first live row of a table, for a CREATE TABLE that SQLite cannot parse.
std::int32_t FirstLiveRowColumns(PageReader& file, std::string_view table) {
  std::vector<std::uint8_t> page(file.pageSize());
  if (!file.ReadPage(0, page.data()).ok()) return 0;
  RootPageSet roots;
  file.FindRootPages(page.data(), table, roots).IgnoreError();  // the roots found before a failed read serve
  for (const std::uint32_t root : roots) {
    if (!file.ReadPage(root, page.data()).ok()) continue;
    LeafCellMap cells;
    file.CollectLiveCells(page.data(), root, cells).IgnoreError();  // so do the cells
    std::erase_if(cells, [](const auto& entry) { return entry.second.empty(); });
    std::int32_t count = 0;
    if (file.FirstCellColumnCount(cells, count).ok() && count > 0) return count;
  }
  return 0;
}

}  // namespace

Status CarveTable(PageReader& file, const std::vector<SchemaEntry>& schema, std::string_view table,
                  std::int32_t columns, std::vector<GenericRecord>& out, CarveRun& run) {
  return CarveTable(
      file, schema, table, columns, [&out](GenericRecord&& r) { out.push_back(std::move(r)); }, run);
}

Status CarveTable(PageReader& file, const std::vector<SchemaEntry>& schema, std::string_view table,
                  std::int32_t columns, const GenericRecordSink& sink, CarveRun& run) {
  const SchemaEntry* entry = nullptr;
  for (const auto& e : schema)
    if (e.type == "table" && EqualsNoCaseAscii(e.name, table)) {
      entry = &e;
      break;
    }
  if (!entry && columns <= 0) return Status::NotFound("no table " + std::string(table) + " in the schema");
  run.table = entry ? entry->name : std::string(table);
  const DeclaredTable declared = entry ? ReadDeclaredTable(entry->sql) : DeclaredTable{};
  const bool known = IdentifyTable(run.table) != KnownTable::Other;
  if (columns > 0) {
    run.columnCount = columns;
    run.source = ColumnCountSource::Given;
  } else if (known && (run.columnCount = FirstLiveRowColumns(file, run.table)) > 0) {
    // A table the drivers know is read at the database's own width, as they read it: its live
    // rows', else its declaration's (the fixed widths are one device version's).
    run.source = ColumnCountSource::FirstLiveRow;
  } else if ((run.columnCount = declared.columns) > 0) {
    run.source = ColumnCountSource::CreateTable;
  } else if (!known && (run.columnCount = FirstLiveRowColumns(file, run.table)) > 0) {
    run.source = ColumnCountSource::FirstLiveRow;
  } else if (known) {
    run.source = ColumnCountSource::KnownTable;
  }
  if (run.source != ColumnCountSource::KnownTable) {
    file.SetDeclaredColumnCount(run.table, run.columnCount);
    if (known) file.SetFixedColumnCount(run.table, run.columnCount);
  }
  RecoverTableOptions options;
  options.carveFreelistTrunks = true;
  options.trunkMinColumns = 0;  // the examiner sees where each row came from
  options.splitMergedFreeblocks = true;
  // A freed page whose cells were all deleted first keeps them behind a reset header; the
  // parser reads each at the table's width, and the examiner sees where it came from.
  options.adoptEmptyPagesOfThisTable = true;
  // One deleted row often stands in several places (a freeblock of its leaf and the old content
  // of an interior page), and SQLite leaves old copies of live rows behind when it moves them:
  // the table driver hands each row over once (RecoverTableOptions::oneRowOneItem).
  Status status = RecoverTable(file, run.table, GenericRecordParser(sink, declared.rowidAlias), options);
  // Known tables' counts can change while their live rows are read; report the final one.
  run.columnCount = file.lastExpectedColumnCount();
  if (!entry) {
    // A dropped table's pages went to the freelist, and from there often to the tables made
    // after it: its rows stand in their free space too. Their live rows and the freelist (read
    // above) are left out; their widths are left at this one's, which this run alone reads.
    GenericRecordParser dropped(sink);
    const RecordParser freeSpaceOnly = [&dropped](PageReader& f, const RecordBytes& in) {
      return in.status == RecordStatus::Deleted && !in.onFreelistPage && dropped(f, in);
    };
    RecoverTableOptions others;
    others.freelistPages = false;
    others.carveFreelistTrunks = false;
    others.splitMergedFreeblocks = true;
    for (const SchemaEntry& other : SchemaTables(schema)) {
      file.SetFixedColumnCount(other.name, run.columnCount);
      Status read = RecoverTable(file, other.name, freeSpaceOnly, others);
      if (status.ok()) status = std::move(read);
    }
  }
  return status;
}

}  // namespace vesmar
