#include "sqlite_recovery/generic_carving.h"

#include <bit>
#include <string>
#include <unordered_set>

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

// What a record holds from column `from` on: each value's kind and content.
std::string RecordKey(const GenericRecord& record, std::size_t from) {
  std::string key;
  for (std::size_t i = from; i < record.values.size(); ++i) {
    const GenericValue& v = record.values[i];
    key += static_cast<char>('0' + static_cast<int>(v.kind));
    switch (v.kind) {
      case GenericValue::Kind::Integer: key += std::to_string(v.integer); break;
      case GenericValue::Kind::Real: key += std::to_string(std::bit_cast<std::uint64_t>(v.real)); break;
      case GenericValue::Kind::Text:
      case GenericValue::Kind::Blob: key += std::to_string(v.bytes.size()) + ':' + v.bytes; break;
      case GenericValue::Kind::Null: break;
    }
    key += '|';
  }
  return key;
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
  // of an interior page); the examiner sees it once, where it was found first. And an old copy
  // that SQLite left behind when it moved a live row (splitting or balancing pages) holds that
  // row's values: it is no deleted row. The live rows come first.
  std::unordered_set<std::string> deletedSeen, liveRows, liveRowsAfterFirst;
  const GenericRecordSink once = [&](GenericRecord&& record) {
    const std::size_t from = record.lostFirstColumn ? 1 : 0;
    const std::string key = RecordKey(record, from);
    if (record.status == RecordStatus::Live) {
      liveRows.insert(key);
      liveRowsAfterFirst.insert(RecordKey(record, 1));
    } else if ((from ? liveRowsAfterFirst : liveRows).contains(key) ||
               !deletedSeen.insert(key + (from ? "?" : "")).second) {
      return;
    }
    sink(std::move(record));
  };
  Status status = RecoverTable(file, run.table, GenericRecordParser(once, declared.rowidAlias), options);
  // Known tables' counts can change while their live rows are read; report the final one.
  run.columnCount = file.lastExpectedColumnCount();
  if (!entry) {
    // A dropped table's pages went to the freelist, and from there often to the tables made
    // after it: its rows stand in their free space too. Their live rows and the freelist (read
    // above) are left out; their widths are left at this one's, which this run alone reads.
    GenericRecordParser dropped(once);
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
