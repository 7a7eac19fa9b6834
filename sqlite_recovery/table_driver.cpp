#include "sqlite_recovery/table_driver.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "sqlite_recovery/deleted_candidates.h"
#include "sqlite_recovery/expected_columns.h"
#include "sqlite_recovery/old_page_versions.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/record_copies.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/schema_reader.h"
#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

// The column count the table's CREATE TABLE declares, registered once per file for the tables
// that follow their rows, so a table without live rows is still carved with its real width.
void RegisterDeclaredCount(PageReader& file, std::string_view table) {
  if (!FollowsItsRows(IdentifyTable(table)) || file.HasDeclaredColumnCount(table)) return;
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();  // a schema read in part still names the table
  std::int32_t columns = 0;
  for (const auto& entry : schema)
    if (entry.type == "table" && EqualsNoCaseAscii(entry.name, table)) columns = ReadDeclaredTable(entry.sql).columns;
  file.SetDeclaredColumnCount(table, columns);
}

// Reads pages of a map one after another into one buffer and hands every entry to the parser.
class MapParser {
 public:
  MapParser(PageReader& file, const RecordParser& parser, bool onFreelistPage)
      : file_(file), parser_(parser), onFreelistPage_(onFreelistPage), page_(file.pageSize()) {}

  Status ParseCells(const LeafCellMap& map, RecordStatus status) {
    const std::uint32_t ps = file_.pageSize();
    const bool followsRows = FollowsItsRows(file_.currentKnownTable());
    for (const auto& [index, cells] : map) {
      if (cells.empty()) continue;
      if (Status read = file_.ReadPage(index, page_.data()); !read.ok()) return read;
      // A cell ends where the next larger offset of its page begins.
      sorted_.assign(cells.begin(), cells.end());
      std::sort(sorted_.begin(), sorted_.end());
      for (const std::uint16_t offset : cells) {
        if (offset >= ps) continue;
        const auto next = std::upper_bound(sorted_.begin(), sorted_.end(), offset);
        RecordBytes in;
        in.bytes = page_.data() + offset;
        in.available = ps - offset;
        // A damaged pointer array may name offsets past the page: a cell ends with the page.
        in.cellEnd = next == sorted_.end() ? ps : std::min<std::uint32_t>(ps, *next);
        in.form = RecordForm::Cell;
        in.status = status;
        in.page = page_.data();
        in.pageIndex = index;
        in.offset = offset;
        in.origin = RecordOrigin::Cell;
        in.onFreelistPage = onFreelistPage_;
        // Only the tables that follow their rows use the count: the others are spared the walk.
        if (status == RecordStatus::Live && followsRows)
          file_.NoteLiveColumnCount(RecordCursor::Cell(in.bytes, in.cellEnd - offset).ColumnCount());
        parser_(file_, in);
      }
    }
    return Status();
  }

  Status ParseCandidates(const CandidateMap& map) {
    const std::uint32_t ps = file_.pageSize();
    for (const auto& [index, candidates] : map) {
      if (candidates.empty()) continue;
      if (Status read = file_.ReadPage(index, page_.data()); !read.ok()) return read;
      for (const Candidate& c : candidates) {
        if (c.offset >= ps) continue;
        RecordBytes in;
        in.bytes = page_.data() + c.offset;
        in.available = ps - c.offset;
        in.form = RecordForm::Header;
        in.status = RecordStatus::Deleted;
        in.page = page_.data();
        in.pageIndex = index;
        in.offset = c.offset;
        in.origin = c.origin;
        in.onFreelistPage = onFreelistPage_;
        in.extentEnd = c.extentEnd;
        in.headerIntact = c.headerIntact;
        if (c.spilled) {
          // The parsers read the row whole: its page part and the rest from its freed overflow pages.
          const auto whole = file_.AssembleSpilledRecord(page_.data(), c.offset, spilled_);
          if (whole.empty()) continue;
          in.bytes = whole.data();
          in.available = whole.size();
        }
        parser_(file_, in);
      }
    }
    return Status();
  }

 private:
  PageReader& file_;
  const RecordParser& parser_;
  bool onFreelistPage_;
  std::vector<std::uint8_t> page_;
  std::vector<std::uint16_t> sorted_;
  std::vector<std::uint8_t> spilled_;
};

CarvingExtras Extras(const RecoverTableOptions& options) {
  CarvingExtras extras;
  extras.splitMergedFreeblocks = options.splitMergedFreeblocks;
  extras.emptiedPages = options.emptiedPages;
  return extras;
}

bool AdoptsEmptyPages(KnownTable table) {
  return table == KnownTable::Message || table == KnownTable::ContactSearch || table == KnownTable::NoteBody;
}

Status RecoverRoots(PageReader& file, const RootPageSet& roots, const RecordParser& parser,
                    const RecoverTableOptions& options) {
  MapParser maps(file, parser, false);
  std::vector<std::uint8_t> root(file.pageSize());
  for (const std::uint32_t index : roots) {
    if (Status s = file.ReadPage(index, root.data()); !s.ok()) return s;
    LeafCellMap live;
    if (Status s = file.CollectLiveCells(root.data(), index, live); !s.ok()) return s;
    if (Status s = maps.ParseCells(live, RecordStatus::Live); !s.ok()) return s;
    if (!options.carveFreeSpace) continue;
    CandidateMap candidates;
    if (Status s = CollectDeletedCandidates(file, root.data(), index, candidates, Extras(options)); !s.ok()) return s;
    if (Status s = CollectInteriorCandidates(file, root.data(), index, candidates); !s.ok()) return s;
    if (Status s = maps.ParseCandidates(candidates); !s.ok()) return s;
  }
  return Status();
}

// Each freed leaf page is read once, on its own. A freed interior page is not walked: the
// children it still names are either freed too, and then listed in the freelist themselves (a
// walk would read their rows a second time), or live pages it lost to a rebalance, whose rows
// are not deleted at all.
Status RecoverFreelist(PageReader& file, const RecordParser& parser, const RecoverTableOptions& options) {
  MapParser maps(file, parser, true);
  std::vector<std::uint8_t> page(file.pageSize());
  // Marks only for the listed pages: the page count may be a sparse file's claim.
  std::unordered_set<std::uint32_t> seen;
  for (const std::uint32_t index : file.freelistPages()) {
    if (index >= file.pageCount() || !seen.insert(index).second) continue;
    if (!file.ReadPage(index, page.data()).ok()) continue;
    if (page[PageReader::HeaderOffset(index)] != fmt::kLeafTablePage) continue;
    LeafCellMap cells;
    if (Status s = file.CollectLiveCells(page.data(), index, cells); !s.ok()) return s;
    if (cells.empty()) continue;
    std::int32_t columns = 0;
    if (Status s = file.FirstCellColumnCount(cells, columns); !s.ok()) return s;
    const bool adopted = cells.begin()->second.empty()
                             ? options.adoptEmptyFreelistPages &&
                                   (options.adoptEmptyPagesOfThisTable || AdoptsEmptyPages(file.currentKnownTable()))
                             : columns == file.CurrentColumnCount();
    if (!adopted) continue;
    if (Status s = maps.ParseCells(cells, RecordStatus::Deleted); !s.ok()) return s;
    if (!options.carveFreeSpace) continue;
    CandidateMap candidates;
    if (Status s = CollectDeletedCandidates(file, page.data(), index, candidates, Extras(options)); !s.ok()) return s;
    if (Status s = maps.ParseCandidates(candidates); !s.ok()) return s;
  }
  return Status();
}

Status RecoverTrunks(PageReader& file, const RecordParser& parser) {
  MapParser maps(file, parser, true);
  std::vector<std::uint8_t> page(file.pageSize());
  for (const std::uint32_t index : file.freelistTrunks()) {
    if (!file.ReadPage(index, page.data()).ok()) continue;
    CandidateMap candidates;
    DetectTrunkPage(file, page.data(), index, candidates[index]);
    if (Status s = maps.ParseCandidates(candidates); !s.ok()) return s;
  }
  return Status();
}

// Live rows arrive before every deleted record (record_parser.h), so each deleted record is
// judged against all of them.
RecordParser OneRowOneItem(const RecordParser& parser, RecordCopies& copies) {
  return [&parser, &copies](PageReader& f, const RecordBytes& in) {
    const RecordKeys keys = KeysOfRecord(f, in);
    if (in.status == RecordStatus::Live) {
      copies.NoteLive(keys);
      return parser(f, in);
    }
    if (copies.IsCopy(keys)) return false;
    const bool accepted = parser(f, in);
    if (accepted) copies.NoteDeleted(keys);
    return accepted;
  };
}

}  // namespace

Status RecoverTable(PageReader& file, std::string_view table, const RecordParser& tableParser,
                    const RecoverTableOptions& options) {
  if (!file.IsOpen()) return Status::InvalidArgument("no database is open");
  RecordCopies copies;
  const RecordParser filtered = options.oneRowOneItem ? OneRowOneItem(tableParser, copies) : RecordParser();
  const RecordParser& parser = options.oneRowOneItem ? filtered : tableParser;
  file.ResetOverflowBudget();
  std::vector<std::uint8_t> page1(file.pageSize());
  if (Status read = file.ReadPage(0, page1.data()); !read.ok()) return read;
  RootPageSet roots;
  Status status = file.FindRootPages(page1.data(), table, roots);
  RegisterDeclaredCount(file, table);
  file.SetCurrentTable(table);
  file.ExpectedColumnCount(table);
  // Roots found before a failed schema read are real roots; they are still recovered.
  Status rootsRead = RecoverRoots(file, roots, parser, options);
  if (status.ok()) status = std::move(rootsRead);
  if (options.freelistPages) {
    Status freelist = RecoverFreelist(file, parser, options);
    if (status.ok()) status = std::move(freelist);
  }
  if (options.carveFreelistTrunks && file.CurrentColumnCount() >= options.trunkMinColumns) {
    Status trunks = RecoverTrunks(file, parser);
    if (status.ok()) status = std::move(trunks);
  }
  if (options.oldPageVersions) {
    Status versions = RecoverOldPageVersions(file, table, roots, parser, options.carveFreeSpace, Extras(options));
    if (status.ok()) status = std::move(versions);
  }
  file.ExpectedColumnCount(table);
  return status;
}

}  // namespace vesmar
