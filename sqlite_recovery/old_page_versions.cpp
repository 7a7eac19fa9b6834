#include "sqlite_recovery/old_page_versions.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "sqlite_recovery/record_copies.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/schema_reader.h"
#include "sqlite_recovery/sqlite_format.h"
#include "sqlite_recovery/wal_log.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

constexpr std::int32_t kMinWidthToAdopt = 4;

struct PageVersion {
  std::uint32_t index = 0;  // page number minus 1
  RecordOrigin origin = RecordOrigin::LogFrame;
  std::uint32_t frame = 0;  // index in the log (trusted frames, then the slots after them)
  enum class Source { kFrame, kStaleFrame, kMainFile } source = Source::kFrame;
  std::uint32_t slot = 0;  // kFrame: trusted frame index; kStaleFrame: index into staleFrames()
  // The page is in one of the table's trees; a frame of another page is the table's only when
  // its rows have the table's width (a page the table had between two commits, since freed).
  bool owned = true;
};

ContentKey PageKey(const std::vector<std::uint8_t>& page) {
  // Any 128-bit digest of the bytes serves.
  ContentHasher h;
  h.Bytes(page.data(), page.size());
  return h.Key();
}

std::vector<PageVersion> ListVersions(const PageReader& file, const WalLog& log, const std::set<std::uint32_t>& pages) {
  std::vector<PageVersion> versions;
  const auto ours = [&pages](std::uint32_t pageNumber) { return pageNumber > 0 && pages.count(pageNumber - 1) != 0; };
  std::vector<std::uint32_t> frames = log.SupersededFrames();
  const std::vector<std::uint32_t> uncommitted = log.UncommittedFrames();
  frames.insert(frames.end(), uncommitted.begin(), uncommitted.end());
  // Newest first: the latest older version tends to hold the most recently deleted rows.
  std::sort(frames.rbegin(), frames.rend());
  for (const std::uint32_t f : frames) {
    const WalFrame& frame = log.frames()[f];
    versions.push_back(
        {frame.pageNumber - 1, RecordOrigin::LogFrame, f, PageVersion::Source::kFrame, f, ours(frame.pageNumber)});
  }
  const std::uint64_t frameSize = 24 + std::uint64_t{log.pageSize()};
  for (std::uint32_t s = 0; s < log.staleFrames().size(); ++s) {
    const WalStaleFrame& stale = log.staleFrames()[s];
    const auto number = static_cast<std::uint32_t>((stale.offset - 32) / frameSize);
    versions.push_back({stale.pageNumber - 1, RecordOrigin::LogFrame, number, PageVersion::Source::kStaleFrame, s,
                        ours(stale.pageNumber)});
  }
  if (log.lastCommit()) {
    // The main file's version of each page the log replaced, and of each page the last commit
    // cut off the end of the database.
    for (const std::uint32_t index : pages) {
      if (index >= file.mainFilePageCount()) break;
      const bool replaced = log.committedPages().count(index + 1) != 0 || index >= log.databasePages();
      if (replaced) versions.push_back({index, RecordOrigin::MainFilePage, 0, PageVersion::Source::kMainFile, 0});
    }
  }
  return versions;
}

std::int32_t FirstCellWidth(const PageReader& file, const std::vector<std::uint8_t>& page, std::uint32_t index) {
  const std::vector<std::uint16_t> cells = file.ReadCellPointers(page.data(), index);
  if (cells.empty() || cells.front() >= page.size()) return 0;
  return RecordCursor::Cell(page.data() + cells.front(), page.size() - cells.front()).ColumnCount();
}

class VersionParser {
 public:
  VersionParser(PageReader& file, const RecordParser& parser) : file_(file), parser_(parser) {}

  void Parse(const std::vector<std::uint8_t>& page, const PageVersion& v, bool carve, const CarvingExtras& extras) {
    const std::uint32_t ps = file_.pageSize();
    file_.ReadCellPointers(page.data(), v.index, cells_);
    sorted_.assign(cells_.begin(), cells_.end());
    std::sort(sorted_.begin(), sorted_.end());
    for (const std::uint16_t offset : cells_) {
      if (offset >= ps) continue;
      const auto next = std::upper_bound(sorted_.begin(), sorted_.end(), offset);
      RecordBytes in = Base(page, v, offset);
      in.cellEnd = next == sorted_.end() ? ps : std::min<std::uint32_t>(ps, *next);
      in.form = RecordForm::Cell;
      parser_(file_, in);
    }
    if (!carve) return;
    CandidateMap candidates;
    CollectDeletedCandidates(file_, page.data(), v.index, candidates, extras).IgnoreError();  // a leaf: no reads
    for (const auto& [index, list] : candidates) {
      if (index != v.index) continue;
      for (const Candidate& c : list) {
        if (c.offset >= ps) continue;
        RecordBytes in = Base(page, v, c.offset);
        in.form = RecordForm::Header;
        in.extentEnd = c.extentEnd;
        in.headerIntact = c.headerIntact;
        if (c.spilled) {
          const auto whole = file_.AssembleSpilledRecord(page.data(), c.offset, spilled_);
          if (whole.empty()) continue;
          in.bytes = whole.data();
          in.available = whole.size();
        }
        parser_(file_, in);
      }
    }
  }

 private:
  RecordBytes Base(const std::vector<std::uint8_t>& page, const PageVersion& v, std::uint16_t offset) const {
    RecordBytes in;
    in.bytes = page.data() + offset;
    in.available = page.size() - offset;
    in.status = RecordStatus::Deleted;
    in.page = page.data();
    in.pageIndex = v.index;
    in.offset = offset;
    in.origin = v.origin;
    in.logFrame = v.frame;
    return in;
  }

  PageReader& file_;
  const RecordParser& parser_;
  std::vector<std::uint16_t> cells_;
  std::vector<std::uint16_t> sorted_;
  std::vector<std::uint8_t> spilled_;
};

}  // namespace

Status RecoverOldPageVersions(PageReader& file, std::string_view table, const RootPageSet& roots,
                              const RecordParser& parser, bool carveFreeSpace, const CarvingExtras& extras) {
  const WalLog* log = file.log();
  if (log == nullptr) return Status();
  Status status;
  const auto note = [&status](Status s) {
    if (status.ok()) status = std::move(s);
  };
  std::vector<std::uint8_t> page(file.pageSize());
  std::set<std::uint32_t> pages;
  for (const std::uint32_t root : roots) {
    Status read = file.ReadPage(root, page.data());
    if (read.ok()) read = file.CollectTreePages(page.data(), root, pages);
    note(std::move(read));
  }
  note(file.CollectMainFileTablePages(table, pages));
  note(file.CollectNewestTablePages(table, pages));
  if (pages.empty()) return status;

  // The versions SQLite shows are read already: an older version equal to one of them adds nothing.
  ContentKeySet seen;
  for (const std::uint32_t index : pages)
    if (index < file.pageCount() && file.ReadPage(index, page.data()).ok()) seen.Insert(PageKey(page));

  // The table's width: what its CREATE TABLE declares, else what the file learned.
  std::int32_t width = file.CurrentColumnCount();
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();
  for (const auto& entry : schema)
    if (entry.type == "table" && EqualsNoCaseAscii(entry.name, table)) {
      const std::int32_t declared = ReadDeclaredTable(entry.sql).columns;
      if (declared > 0) width = declared;
    }
  VersionParser versions(file, parser);
  const auto lastTrusted =
      log->frames().empty() ? PageReader::kMainFileOnly : static_cast<std::uint32_t>(log->frames().size() - 1);
  for (const PageVersion& v : ListVersions(file, *log, pages)) {
    bool read = false;
    switch (v.source) {
      case PageVersion::Source::kFrame: read = log->ReadFramePage(v.slot, page); break;
      case PageVersion::Source::kStaleFrame: read = log->ReadStaleFramePage(v.slot, page); break;
      case PageVersion::Source::kMainFile: read = file.ReadMainFilePage(v.index, page.data()).ok(); break;
    }
    if (!read || page.size() != file.pageSize()) continue;
    if (page[PageReader::HeaderOffset(v.index)] != fmt::kLeafTablePage) continue;
    // As on freelist trunks: rows of two or three columns (the join tables) have another
    // table's width by chance, so only wider tables take pages by width.
    if (!v.owned && (v.index == 0 || width < kMinWidthToAdopt || FirstCellWidth(file, page, v.index) != width))
      continue;
    if (!seen.Insert(PageKey(page))) continue;
    // Its overflow pages as they stood at its own time.
    const std::uint32_t asOf = v.source == PageVersion::Source::kMainFile     ? PageReader::kMainFileOnly
                               : v.source == PageVersion::Source::kStaleFrame ? lastTrusted
                                                                              : v.slot;
    file.ReadAsOf(asOf);
    versions.Parse(page, v, carveFreeSpace, extras);
    file.ReadCommitted();
  }
  return status;
}

}  // namespace vesmar
