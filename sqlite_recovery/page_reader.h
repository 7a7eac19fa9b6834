// PageReader: the page-level reader of one SQLite database file, and the state of the
// recovery that runs over it (the settings learned from its live rows). It reads the file without
// SQLite, because the rows recovery wants most are the ones SQLite no longer shows.
//
// Pages are named by index (page number minus 1); the page with index i starts at i × page size.
// Every read is bounded by its buffer; a damaged file yields fewer cells, never a read past a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/expected_columns.h"
#include "sqlite_recovery/page_cache.h"
#include "sqlite_recovery/recovery_settings.h"
#include "sqlite_recovery/wal_log.h"

namespace vesmar {

// Page index → cell offsets within that page (live cell offsets), ascending by page index.
using LeafCellMap = std::map<std::uint32_t, std::vector<std::uint16_t>>;
// Child page index of an interior page → the key of its interior cell (-1 for the right-most child).
using ChildMap = std::map<std::uint32_t, std::int64_t>;
// Root pages of a table (its own and those of its indexes), ascending.
using RootPageSet = std::set<std::uint32_t>;

class PageReader {
 public:
  static constexpr std::size_t kDefaultCacheBudget = 16 * 1024 * 1024;
  // Deeper than any tree SQLite can build; stops walks of hostile pages that chain forever.
  static constexpr int kMaxTreeDepth = 32;

  PageReader();
  ~PageReader();
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // Settings learned from live rows and set by the drivers. Kept across a reopen, so a driver can
  // read a second database with what it learned from the first.
  RecoverySettings settings;

  // Opens a database for reading (never writing), reads its header and its freelist. A file
  // already open is closed first and the freelist emptied. IoError when the file cannot be
  // opened; InvalidArgument when it is not a regular file; InvalidData when it is not an SQLite 3
  // database or its page size is impossible; Truncated when it is shorter than its header or one page.
  Status OpenDatabaseFile(const std::filesystem::path& path);
  // The same over bytes in memory, which the caller keeps alive while the object reads them.
  Status OpenDatabaseBuffer(const std::uint8_t* data, std::size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  // Attaches the database's write-ahead log (`<db>-wal`) to the open database: from then on pages
  // are read as SQLite would show them, the main file overlaid with the pages of the log's last
  // commit, and the page count and freelist follow that commit. The log is only read. A log
  // without a commit changes no page. InvalidArgument when no database is open; the log's open
  // status otherwise (IoError, InvalidData for a log that is not one or whose page size differs).
  // A log damaged after its header is attached up to its last valid commit (see log()->end()).
  Status AttachLog(const std::filesystem::path& path);
  // The same over log bytes in memory, which the caller keeps alive while the object reads them.
  Status AttachLogBuffer(const std::uint8_t* data, std::size_t size);
  // The attached log, or nullptr.
  const WalLog* log() const { return log_.get(); }
  // Whole pages of the main file alone (pageCount() follows the log's last commit).
  std::uint32_t mainFilePageCount() const { return mainPageCount_; }
  // Reads a page as the main file holds it, whatever the log says (not through the cache).
  Status ReadMainFilePage(std::uint32_t index, std::uint8_t* buffer);
  // Every page (interior and leaf) of the trees of `table` as the main file alone shows them,
  // added to `pages`: the pages whose older versions the log replaced. Nothing without a log.
  Status CollectMainFileTablePages(std::string_view table, std::set<std::uint32_t>& pages);
  // The same as the newest frame of each page shows them, frames after the last commit included:
  // the pages a transaction that never committed gave the table.
  Status CollectNewestTablePages(std::string_view table, std::set<std::uint32_t>& pages);
  // Until ReadCommitted, pages are read as the database stood when the log ended with frame
  // `lastFrame` (the main file overlaid with the latest of frames 0 to lastFrame of each page), or
  // as the main file alone with kMainFileOnly: an old cell's overflow pages are those of its own
  // time. Overflow chains are then not limited to freed pages (the cell was live then). The
  // cache is passed by.
  static constexpr std::uint32_t kMainFileOnly = 0xFFFFFFFF;
  void ReadAsOf(std::uint32_t lastFrame);
  void ReadCommitted();

  // Reads `length` bytes at a byte offset. InvalidArgument when no file is open; IoError when the
  // read fails; Truncated when fewer bytes than asked could be read.
  Status ReadAt(std::size_t length, std::uint8_t* buffer, std::uint64_t offset);
  // Reads one whole page into a buffer of page size bytes (through the page cache).
  Status ReadPage(std::uint32_t index, std::uint8_t* buffer);

  std::uint32_t pageSize() const { return pageSize_; }
  // Page size minus the reserved bytes at the end of each page (the file format's usable size).
  std::uint32_t usableSize() const { return usableSize_; }
  // Whole pages in the file.
  std::uint32_t pageCount() const { return pageCount_; }
  // Indexes of the freelist leaf pages, in trunk order.
  const std::vector<std::uint32_t>& freelistPages() const { return freelist_; }
  // Whether a page is a freelist leaf (one SQLite freed and has not used again).
  bool IsFreelistLeaf(std::uint32_t index) const;
  // Indexes of the freelist trunk pages, in chain order (the recovery steps never read them as
  // table pages; carving may look at what they held before).
  const std::vector<std::uint32_t>& freelistTrunks() const { return trunks_; }

  // Where the b-tree page header starts within a page: after the file header on the first page.
  static std::uint32_t HeaderOffset(std::uint32_t index) { return index == 0 ? 100 : 0; }

  // Cell offsets of a b-tree page in pointer-array order. A page with exactly one cell yields the
  // start of its cell content area instead of its pointer.
  void ReadCellPointers(const std::uint8_t* page, std::uint32_t index, std::vector<std::uint16_t>& out) const;
  std::vector<std::uint16_t> ReadCellPointers(const std::uint8_t* page, std::uint32_t index) const;
  // Children of an interior table page with their keys; the right-most child maps to -1.
  ChildMap ReadChildMap(const std::uint8_t* page, std::uint32_t index) const;

  // Root pages of `table` found through the schema table (names compared exactly), given page 1.
  Status FindRootPages(const std::uint8_t* page1, std::string_view table, RootPageSet& roots);
  // Adds every page of a table b-tree (interior and leaf) from one page on to `pages`.
  Status CollectTreePages(const std::uint8_t* page, std::uint32_t index, std::set<std::uint32_t>& pages);
  // Walks a table b-tree from one page and adds the live cells of its leaf pages to `map`.
  // The status of the read that ended the walk, else ok.
  Status CollectLiveCells(const std::uint8_t* page, std::uint32_t index, LeafCellMap& map);

  // The walk under CollectLiveCells, FindRootPages and deleted-record collection: a leaf table
  // page is handed to `leaf`; an interior table page has its children read and walked in
  // ascending page index; other page types add nothing. A page met twice (a loop in a damaged
  // file) is walked once, children beyond the file's end are passed over, and trees deeper than
  // kMaxTreeDepth are cut. The status of the read that ended the walk, else ok.
  using LeafVisitor = std::function<void(const std::uint8_t* page, std::uint32_t index)>;
  Status WalkTableTree(const std::uint8_t* page, std::uint32_t index, const LeafVisitor& leaf);

  // The bytes to decode a cell from: the cell in its page when its payload is local, otherwise
  // the cell's local part followed by its overflow chain, cut at the payload's end. The view
  // stays valid until the next call. The local part follows the file format's rule (payload
  // length and usable size), so cells that do not touch their neighbour are read right too.
  // With `freePagesOnly` (an old cell of a freed page) the chain ends at a page that is not a
  // freelist leaf: one used again since holds another row's data, which must not pass for this one's.
  std::span<const std::uint8_t> AssemblePayload(const std::uint8_t* page, std::uint32_t offset, std::uint32_t cellEnd,
                                                bool freePagesOnly = false);
  // In a sound file each overflow page belongs to one cell, so one table run reads each about
  // once. A damaged file can point many cells with huge payload lengths into one long chain,
  // which would be read again for each of them (time growing with the square of the file):
  // AssemblePayload reads at most four times the file's pages between two resets, which
  // RecoverTable makes at its start (and opening a file). A cell cut short by it is incomplete.
  void ResetOverflowBudget() { overflowBudget_ = 4 * std::uint64_t{pageCount_} + 64; }
  // A deleted row too long for its page: its cell kept the first part, its overflow pages (freed
  // with it, not cleared) the rest. `h` is the row's first serial type in header form (a 0, the
  // integer key); the serial types give the payload length and, by the file format's rule, where
  // the local part ends and the first overflow page number stands.
  struct SpilledRecord {
    std::int64_t start = 0;           // header length varint within the page
    std::int64_t payload = 0;         // payload bytes, from the header length on
    std::int64_t local = 0;           // of which on the page
    std::uint32_t firstOverflow = 0;  // page number
  };
  // True when the record at `h` must have spilled, its local part and overflow page number end
  // by `end`, and that page lies in the file.
  bool MeasureSpilledRecord(const std::uint8_t* page, std::int64_t h, std::int64_t end, SpilledRecord& out) const;
  // Such a record whole in `out`, from its first serial type to its payload's end; empty when a
  // page of its chain is no longer free (used again since), the chain ends early or loops.
  std::span<const std::uint8_t> AssembleSpilledRecord(const std::uint8_t* page, std::uint32_t offset,
                                                      std::vector<std::uint8_t>& out);
  // End of the cell at `offset`: the next larger offset of the same page, else the page size.
  std::uint32_t CellEnd(std::span<const std::uint16_t> offsets, std::uint32_t offset) const;
  // The same over offsets sorted ascending, in O(log n): for walks over every cell of a page,
  // where CellEnd would cost the square of the cell count on a hostile page.
  std::uint32_t CellEndSorted(std::span<const std::uint16_t> sortedOffsets, std::uint32_t offset) const;

  // Bytes taken by `count` consecutive serial-type varints; 0 when they run past `available`.
  static std::int64_t SerialTypesLength(const std::uint8_t* bytes, std::int64_t available, std::int64_t count);
  // Size of a record from its first serial type to the end of its body: k serial-type bytes
  // (recounted from the current table's column count when it has one) plus the content they
  // name, the walk stopping as soon as the size exceeds `limit`.
  std::int64_t RecordSize(const std::uint8_t* bytes, std::int64_t available, std::int64_t k, std::int64_t limit) const;
  // Number of columns of the first cell of the first page in the map (0 when there is none).
  Status FirstCellColumnCount(const LeafCellMap& map, std::int32_t& count);

  // Expected column count of a table by name (the fixed table, else a count registered with
  // SetDeclaredColumnCount, else 0); also remembered as the last expected column count.
  std::int32_t ExpectedColumnCount(std::string_view table);
  std::int32_t lastExpectedColumnCount() const { return lastExpectedColumnCount_; }
  // A column count for a table the fixed table does not name (for instance from its CREATE TABLE).
  void SetDeclaredColumnCount(std::string_view table, std::int32_t count);
  // A column count that holds for the table whatever the fixed table or its rows say (an
  // examiner's choice, or the database's own width read before carving).
  void SetFixedColumnCount(std::string_view table, std::int32_t count);
  bool HasDeclaredColumnCount(std::string_view table) const;

  // The table being recovered: set by the table driver; carving reads its column count.
  void SetCurrentTable(std::string_view table);
  const std::string& currentTable() const { return currentTable_; }
  KnownTable currentKnownTable() const { return currentKnown_; }
  // ExpectedColumnCount of the current table, without the name lookup. A table whose fixed count
  // differs between device versions follows its rows instead: the column count of its last live
  // row, else the count its CREATE TABLE declares, else the fixed count.
  std::int32_t CurrentColumnCount() const {
    if (currentFixed_ > 0) return currentFixed_;
    if (currentKnown_ == KnownTable::Other) return currentDeclared_;
    if (FollowsItsRows(currentKnown_)) {
      if (learnedColumns_ > 0) return learnedColumns_;
      if (currentDeclared_ > 0) return currentDeclared_;
    }
    return KnownColumnCount(currentKnown_, settings);
  }
  // The table driver reports the column count of every live row of the current table.
  void NoteLiveColumnCount(std::int32_t columns) { learnedColumns_ = columns; }

  // Page cache budget in bytes (0 reads every page from the file); takes effect at the next open.
  void SetPageCacheBudget(std::size_t bytes) { cacheBudget_ = bytes; }
  const PageCache& pageCache() const { return cache_; }

 private:
  Status LoadHeader();
  Status ReadAhead(std::uint32_t index, std::uint8_t* buffer);
  static constexpr std::uint32_t kReadAheadBytes = 64 * 1024;
  void LoadFreelist();
  Status UseLog(std::unique_ptr<WalLog> log, const WalStatus& opened);
  Status WalkFrom(const std::uint8_t* page, std::uint32_t index, const LeafVisitor& leaf, int depth);
  Status TreePagesFrom(const std::uint8_t* page, std::uint32_t index, std::set<std::uint32_t>& pages, int depth);
  // Appends an overflow chain's content, from page number `next`, to `out` until it holds
  // `needed` bytes (within the overflow budget); false when the chain ended before that.
  bool AppendOverflowChain(std::uint32_t next, std::int64_t needed, bool freePagesOnly, std::vector<std::uint8_t>& out);
  void ExamineSchemaCell(const std::uint8_t* page, std::uint32_t offset, std::uint32_t cellEnd, std::string_view table,
                         RootPageSet& roots);
  // Pages met during one walk or chain, so loops in a damaged file are followed once.
  class VisitMarks {
   public:
    void Begin(std::uint32_t pageCount);
    bool Enter(std::uint32_t index);  // true the first time a page is met since Begin
    void Clear() {
      stamp_.clear();
      sparse_.clear();
      pageCount_ = 0;
    }

   private:
    // Up to this many pages (16 MiB of marks) a dense array, cleared in O(1) by a generation.
    static constexpr std::uint32_t kDenseLimit = 1u << 22;
    std::uint32_t pageCount_ = 0;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t generation_ = 0;
    std::unordered_set<std::uint32_t> sparse_;
  };

  int fd_ = -1;
  std::string name_;  // the file's name, for messages
  const std::uint8_t* memory_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usableSize_ = 0;
  std::uint32_t pageCount_ = 0;
  std::uint32_t mainPageCount_ = 0;
  // What ReadPage reads while the table pages of another view are collected.
  enum class View { kCommitted, kMainFile, kNewest, kAsOf };
  View view_ = View::kCommitted;
  std::uint32_t committedPageCount_ = 0;                         // pageCount_ while another view is read
  std::map<std::uint32_t, std::uint32_t> newest_;                // page number -> its last trusted frame
  std::map<std::uint32_t, std::vector<std::uint32_t>> history_;  // page number -> its trusted frames, ascending
  std::uint32_t asOf_ = 0;
  Status ReadFrameInto(std::uint32_t frame, std::uint8_t* buffer);
  Status CollectTablePagesIn(View view, std::string_view table, std::set<std::uint32_t>& pages);
  std::vector<std::uint32_t> freelist_;
  std::vector<std::uint32_t> freeLeaves_;  // freelist_ sorted, for lookups
  std::vector<std::uint32_t> trunks_;
  std::int32_t lastExpectedColumnCount_ = 0;
  std::string currentTable_;
  KnownTable currentKnown_ = KnownTable::Other;
  std::int32_t currentDeclared_ = 0;
  std::int32_t currentFixed_ = 0;
  std::map<std::string, std::int32_t> fixedCounts_;
  std::int32_t learnedColumns_ = 0;
  std::map<std::string, std::int32_t> declaredCounts_;
  std::vector<std::uint8_t> assembled_;
  std::vector<std::uint16_t> cellScratch_;
  std::vector<std::uint8_t> overflowPage_;
  std::uint64_t overflowBudget_ = 0;
  VisitMarks walkMarks_;   // tree walks and the freelist chain
  VisitMarks chainMarks_;  // overflow chains, which are followed in the middle of tree walks
  std::size_t cacheBudget_ = kDefaultCacheBudget;
  PageCache cache_;
  std::unique_ptr<WalLog> log_;
  std::vector<std::uint8_t> logPage_;
  std::vector<std::uint8_t> aheadBuffer_;
};

}  // namespace vesmar
