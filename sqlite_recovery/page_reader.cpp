#include "sqlite_recovery/page_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/text.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

bool IsSqliteMagic(const std::uint8_t* p) {
  for (int i = 0; i < 15; ++i) {
    const auto c = static_cast<char>(p[i]);
    const char want = fmt::kMagic[i];
    const auto lower = [](char x) { return (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x; };
    if (lower(c) != lower(want)) return false;
  }
  return p[15] == 0;
}

// 512 to 65536 and a power of two; the header's 1 stands for 65536.
std::uint32_t DecodePageSize(std::uint16_t raw) {
  const std::uint32_t size = raw == 1 ? 65536u : raw;
  if (size < 512 || (size & (size - 1)) != 0) return 0;
  return size;
}

}  // namespace

PageReader::PageReader() = default;

PageReader::~PageReader() { Close(); }

void PageReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  memory_ = nullptr;
  size_ = 0;
  pageSize_ = usableSize_ = pageCount_ = mainPageCount_ = 0;
  view_ = View::kCommitted;
  newest_.clear();
  history_.clear();
  freelist_.clear();
  freeLeaves_.clear();
  trunks_.clear();
  walkMarks_.Clear();
  chainMarks_.Clear();
  cache_.Reset(0, 0);
  log_.reset();
}

Status PageReader::OpenDatabaseFile(const std::filesystem::path& path) {
  Close();
  // Without O_NONBLOCK, opening a FIFO planted in a backup would wait for a writer forever;
  // for a regular file the flag changes nothing. A link in the database's place is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) return Status::InvalidArgument(path.string() + " is a symbolic link");
    return Status::IoError(errno, "cannot open " + path.string());
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Status::IoError(error, "cannot read the size of " + path.string());
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::InvalidArgument(path.string() + " is not a regular file");
  }
  fd_ = fd;
  name_ = path.string();
  size_ = static_cast<std::uint64_t>(st.st_size);
  Status loaded = LoadHeader();
  if (!loaded.ok()) Close();
  return loaded;
}

Status PageReader::OpenDatabaseBuffer(const std::uint8_t* data, std::size_t size) {
  Close();
  if (!data) return Status::InvalidArgument("no database bytes");
  memory_ = data;
  name_ = "database in memory";
  size_ = size;
  Status loaded = LoadHeader();
  if (!loaded.ok()) Close();
  return loaded;
}

Status PageReader::AttachLog(const std::filesystem::path& path) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  auto log = std::make_unique<WalLog>();
  const WalStatus opened = log->OpenFile(path);
  return UseLog(std::move(log), opened);
}

Status PageReader::AttachLogBuffer(const std::uint8_t* data, std::size_t size) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  auto log = std::make_unique<WalLog>();
  const WalStatus opened = log->OpenBuffer(data, size);
  return UseLog(std::move(log), opened);
}

Status PageReader::UseLog(std::unique_ptr<WalLog> log, const WalStatus& opened) {
  switch (opened.problem) {
    case WalProblem::kNone: break;
    case WalProblem::kCannotOpen:
    case WalProblem::kReadFailed: return Status::IoError(opened.error, opened.message);
    default: return Status::InvalidData(opened.message);
  }
  if (log->pageSize() != pageSize_)
    return Status::InvalidData(name_ + ": its write-ahead log has pages of " + std::to_string(log->pageSize()) +
                               " bytes, the database " + std::to_string(pageSize_));
  log_ = std::move(log);
  if (!log_->lastCommit()) return Status();  // nothing committed: SQLite shows the main file
  // Pages read before now may be older than the log's.
  cache_.Reset(pageSize_, memory_ ? 0 : cacheBudget_);
  pageCount_ = log_->databasePages();
  LoadFreelist();
  return Status();
}

Status PageReader::LoadHeader() {
  std::uint8_t header[fmt::kFileHeaderSize];
  const auto tooShort = [this] { return Status::Truncated(name_ + ": shorter than an SQLite header and one page"); };
  if (size_ < 16) return tooShort();
  if (!ReadAt(16, header, 0).ok()) return tooShort();
  if (!IsSqliteMagic(header)) return Status::InvalidData(name_ + ": not an SQLite 3 database");
  if (size_ < fmt::kFileHeaderSize) return tooShort();
  if (Status read = ReadAt(fmt::kFileHeaderSize, header, 0); !read.ok()) return read;
  pageSize_ = DecodePageSize(fmt::Be16(header + 16));
  if (pageSize_ == 0) return Status::InvalidData(name_ + ": impossible page size");
  // The usable size only serves the local-payload rule; a reserve that leaves less than the
  // format's minimum is not believed.
  const std::uint32_t reserved = header[20];
  usableSize_ = (pageSize_ - reserved >= 480) ? pageSize_ - reserved : pageSize_;
  if (size_ < pageSize_) return tooShort();
  const std::uint64_t pages = size_ / pageSize_;
  pageCount_ = pages > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<std::uint32_t>(pages);
  mainPageCount_ = pageCount_;
  // Memory needs no cache; a file gets one of the chosen budget.
  cache_.Reset(pageSize_, memory_ ? 0 : cacheBudget_);
  ResetOverflowBudget();
  LoadFreelist();
  return Status();
}

void PageReader::LoadFreelist() {
  freelist_.clear();
  trunks_.clear();
  std::vector<std::uint8_t> page(pageSize_);
  // Page 1 holds the header; read as a page so that an attached log's version of it counts.
  if (!ReadPage(0, page.data()).ok()) return;
  std::uint32_t trunk = fmt::Be32(page.data() + 32);
  walkMarks_.Begin(pageCount_);
  const std::uint32_t capacity = (pageSize_ - 8) / 4;
  while (trunk != 0) {
    const std::uint32_t index = trunk - 1;
    // A trunk beyond the file, one met before (a loop) or one that cannot be read ends the chain.
    if (index >= pageCount_ || !walkMarks_.Enter(index)) break;
    if (!ReadPage(index, page.data()).ok()) break;
    trunks_.push_back(index);
    trunk = fmt::Be32(page.data());
    std::uint32_t leaves = fmt::Be32(page.data() + 4);
    if (leaves > capacity) {
      leaves = capacity;  // names more than fit: keep those that do and end the chain here
      trunk = 0;
    }
    for (std::uint32_t i = 0; i < leaves; ++i) {
      const std::uint32_t number = fmt::Be32(page.data() + 8 + 4 * i);
      if (number == 0 || number > pageCount_) continue;
      // More leaves than pages means entries repeat; nothing new can follow.
      if (freelist_.size() >= pageCount_) break;
      freelist_.push_back(number - 1);
    }
    if (freelist_.size() >= pageCount_) break;
  }
  freeLeaves_ = freelist_;
  std::sort(freeLeaves_.begin(), freeLeaves_.end());
}

bool PageReader::IsFreelistLeaf(std::uint32_t index) const {
  return std::binary_search(freeLeaves_.begin(), freeLeaves_.end(), index);
}

Status PageReader::ReadAt(std::size_t length, std::uint8_t* buffer, std::uint64_t offset) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  const auto ended = [&] { return Status::Truncated(name_ + ": ends before byte " + std::to_string(offset + length)); };
  if (memory_) {
    if (offset >= size_ || size_ - offset < length) return ended();
    std::memcpy(buffer, memory_ + offset, length);
    return Status();
  }
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::IoError(errno, "cannot read " + name_);
    }
    if (n == 0) return ended();
    done += static_cast<std::size_t>(n);
  }
  return Status();
}

Status PageReader::ReadMainFilePage(std::uint32_t index, std::uint8_t* buffer) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  return ReadAt(pageSize_, buffer, std::uint64_t{index} * pageSize_);
}

Status PageReader::ReadFrameInto(std::uint32_t frame, std::uint8_t* buffer) {
  if (!log_->ReadFramePage(frame, logPage_))
    return Status::Truncated(name_ + ": the write-ahead log ends inside frame " + std::to_string(frame));
  std::memcpy(buffer, logPage_.data(), pageSize_);
  return Status();
}

void PageReader::ReadAsOf(std::uint32_t lastFrame) {
  if (!IsOpen()) return;
  if (view_ == View::kCommitted) committedPageCount_ = pageCount_;
  std::uint32_t count = std::max(committedPageCount_, mainPageCount_);
  if (lastFrame == kMainFileOnly || !log_) {
    view_ = View::kMainFile;
  } else {
    if (history_.empty())
      for (std::uint32_t i = 0; i < log_->frames().size(); ++i) history_[log_->frames()[i].pageNumber].push_back(i);
    if (!history_.empty()) count = std::max(count, history_.rbegin()->first);
    view_ = View::kAsOf;
    asOf_ = lastFrame;
  }
  pageCount_ = count;
}

void PageReader::ReadCommitted() {
  if (view_ == View::kCommitted) return;
  view_ = View::kCommitted;
  pageCount_ = committedPageCount_;
}

Status PageReader::CollectMainFileTablePages(std::string_view table, std::set<std::uint32_t>& pages) {
  if (!log_ || !log_->lastCommit()) return Status();
  return CollectTablePagesIn(View::kMainFile, table, pages);
}

Status PageReader::CollectNewestTablePages(std::string_view table, std::set<std::uint32_t>& pages) {
  if (!log_ || log_->UncommittedFrames().empty()) return Status();
  return CollectTablePagesIn(View::kNewest, table, pages);
}

Status PageReader::CollectTablePagesIn(View view, std::string_view table, std::set<std::uint32_t>& pages) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  std::uint32_t count = mainPageCount_;
  if (view == View::kNewest) {
    newest_.clear();
    for (std::uint32_t i = 0; i < log_->frames().size(); ++i) newest_[log_->frames()[i].pageNumber] = i;
    if (!newest_.empty()) count = std::max(count, std::max(pageCount_, newest_.rbegin()->first));
  }
  // The walks below read through ReadPage, which for their length reads the other view and
  // bounds pages by its count; the cache holds committed pages and is passed by.
  struct ViewScope {
    PageReader& file;
    std::uint32_t committedCount;
    ViewScope(PageReader& f, View v, std::uint32_t n) : file(f), committedCount(f.pageCount_) {
      file.view_ = v;
      file.pageCount_ = n;
    }
    ~ViewScope() {
      file.view_ = View::kCommitted;
      file.pageCount_ = committedCount;
    }
  } scope(*this, view, count);
  std::vector<std::uint8_t> page1(pageSize_);
  if (Status read = ReadPage(0, page1.data()); !read.ok()) return read;
  RootPageSet roots;
  Status status = FindRootPages(page1.data(), table, roots);
  std::vector<std::uint8_t> root(pageSize_);
  for (const std::uint32_t index : roots) {
    if (Status read = ReadPage(index, root.data()); !read.ok()) return read;
    if (Status walked = CollectTreePages(root.data(), index, pages); !walked.ok()) return walked;
  }
  return status;
}

Status PageReader::ReadPage(std::uint32_t index, std::uint8_t* buffer) {
  if (!IsOpen()) return Status::InvalidArgument("no database is open");
  if (view_ == View::kMainFile) return ReadMainFilePage(index, buffer);
  if (view_ == View::kNewest) {
    if (const auto frame = newest_.find(index + 1); frame != newest_.end()) return ReadFrameInto(frame->second, buffer);
    return ReadMainFilePage(index, buffer);
  }
  if (view_ == View::kAsOf) {
    if (const auto frames = history_.find(index + 1); frames != history_.end()) {
      const auto after = std::upper_bound(frames->second.begin(), frames->second.end(), asOf_);
      if (after != frames->second.begin()) return ReadFrameInto(*std::prev(after), buffer);
    }
    return ReadMainFilePage(index, buffer);
  }
  if (const std::uint8_t* cached = cache_.Find(index)) {
    std::memcpy(buffer, cached, pageSize_);
    return Status();
  }
  if (log_) {
    const auto& committed = log_->committedPages();
    if (const auto frame = committed.find(index + 1); frame != committed.end()) {
      if (!log_->ReadFramePage(frame->second, logPage_))
        return Status::Truncated(name_ + ": the write-ahead log ends inside frame " + std::to_string(frame->second));
      std::memcpy(buffer, logPage_.data(), pageSize_);
      cache_.Store(index, buffer);
      return Status();
    }
  }
  if (!log_ && cache_.enabled()) return ReadAhead(index, buffer);
  Status read = ReadAt(pageSize_, buffer, std::uint64_t{index} * pageSize_);
  if (read.ok()) cache_.Store(index, buffer);
  return read;
}

// A table's pages mostly follow one another in the file, and the walks read them in ascending
// order: one read of the next few pages saves a system call for each (the cache keeps them).
Status PageReader::ReadAhead(std::uint32_t index, std::uint8_t* buffer) {
  const std::uint64_t filePages = size_ / pageSize_;
  const std::uint64_t run =
      index < filePages
          ? std::min<std::uint64_t>(std::max<std::uint32_t>(1, kReadAheadBytes / pageSize_), filePages - index)
          : 0;
  if (run > 1) {
    aheadBuffer_.resize(run * pageSize_);
    if (ReadAt(aheadBuffer_.size(), aheadBuffer_.data(), std::uint64_t{index} * pageSize_).ok()) {
      for (std::uint64_t i = 0; i < run; ++i)
        cache_.Store(index + static_cast<std::uint32_t>(i), aheadBuffer_.data() + i * pageSize_);
      std::memcpy(buffer, aheadBuffer_.data(), pageSize_);
      return Status();
    }
  }
  // At the file's end, or when the longer read failed: the page alone, with its own status.
  Status read = ReadAt(pageSize_, buffer, std::uint64_t{index} * pageSize_);
  if (read.ok()) cache_.Store(index, buffer);
  return read;
}

void PageReader::VisitMarks::Begin(std::uint32_t pageCount) {
  pageCount_ = pageCount;
  // The page count comes from the file's length, and a sparse file can claim a terabyte while
  // holding a few pages: beyond a modest count the marks are kept only for the pages met.
  if (pageCount > kDenseLimit) {
    stamp_.clear();
    stamp_.shrink_to_fit();
    sparse_.clear();
    return;
  }
  sparse_.clear();
  if (stamp_.size() != pageCount) stamp_.assign(pageCount, 0);
  if (++generation_ == 0) {  // wrapped: forget every old mark
    std::fill(stamp_.begin(), stamp_.end(), 0);
    generation_ = 1;
  }
}

bool PageReader::VisitMarks::Enter(std::uint32_t index) {
  if (index >= pageCount_) return false;
  if (pageCount_ > kDenseLimit) return sparse_.insert(index).second;
  if (stamp_[index] == generation_) return false;
  stamp_[index] = generation_;
  return true;
}

void PageReader::ReadCellPointers(const std::uint8_t* page, std::uint32_t index,
                                  std::vector<std::uint16_t>& out) const {
  out.clear();
  const std::uint32_t hdr = HeaderOffset(index);
  const std::uint16_t count = fmt::Be16(page + hdr + 3);
  if (count == 0) return;
  if (count == 1) {
    out.push_back(fmt::Be16(page + hdr + 5));
    return;
  }
  const std::uint32_t start = hdr + (page[hdr] == fmt::kInteriorTablePage ? 12 : 8);
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = start + 2 * i;
    if (at + 2 > pageSize_) break;
    out.push_back(fmt::Be16(page + at));
  }
}

std::vector<std::uint16_t> PageReader::ReadCellPointers(const std::uint8_t* page, std::uint32_t index) const {
  std::vector<std::uint16_t> out;
  ReadCellPointers(page, index, out);
  return out;
}

ChildMap PageReader::ReadChildMap(const std::uint8_t* page, std::uint32_t index) const {
  ChildMap children;
  for (const std::uint16_t offset : ReadCellPointers(page, index)) {
    if (std::uint32_t{offset} + 4 > pageSize_) continue;
    const std::uint32_t child = fmt::Be32(page + offset);
    const auto key = fmt::ReadVarint(page + offset + 4, std::int64_t{pageSize_} - offset - 4);
    children[child - 1] = static_cast<std::int64_t>(key.value);
  }
  const std::uint32_t hdr = HeaderOffset(index);
  children[fmt::Be32(page + hdr + 8) - 1] = -1;
  return children;
}

Status PageReader::WalkTableTree(const std::uint8_t* page, std::uint32_t index, const LeafVisitor& leaf) {
  walkMarks_.Begin(pageCount_);
  walkMarks_.Enter(index);
  return WalkFrom(page, index, leaf, 0);
}

Status PageReader::WalkFrom(const std::uint8_t* page, std::uint32_t index, const LeafVisitor& leaf, int depth) {
  const std::uint8_t type = page[HeaderOffset(index)];
  if (type == fmt::kLeafTablePage) {
    leaf(page, index);
    return Status();
  }
  if (type != fmt::kInteriorTablePage || depth >= kMaxTreeDepth) return Status();
  std::vector<std::uint8_t> child(pageSize_);
  for (const auto& [childIndex, key] : ReadChildMap(page, index)) {
    if (childIndex >= pageCount_ || !walkMarks_.Enter(childIndex)) continue;
    if (Status read = ReadPage(childIndex, child.data()); !read.ok()) return read;
    if (Status walked = WalkFrom(child.data(), childIndex, leaf, depth + 1); !walked.ok()) return walked;
  }
  return Status();
}

Status PageReader::CollectTreePages(const std::uint8_t* page, std::uint32_t index, std::set<std::uint32_t>& pages) {
  walkMarks_.Begin(pageCount_);
  walkMarks_.Enter(index);
  return TreePagesFrom(page, index, pages, 0);
}

Status PageReader::TreePagesFrom(const std::uint8_t* page, std::uint32_t index, std::set<std::uint32_t>& pages,
                                 int depth) {
  const std::uint8_t type = page[HeaderOffset(index)];
  if (type != fmt::kLeafTablePage && type != fmt::kInteriorTablePage) return Status();
  pages.insert(index);
  if (type != fmt::kInteriorTablePage || depth >= kMaxTreeDepth) return Status();
  std::vector<std::uint8_t> child(pageSize_);
  for (const auto& [childIndex, key] : ReadChildMap(page, index)) {
    if (childIndex >= pageCount_ || !walkMarks_.Enter(childIndex)) continue;
    if (Status read = ReadPage(childIndex, child.data()); !read.ok()) return read;
    if (Status walked = TreePagesFrom(child.data(), childIndex, pages, depth + 1); !walked.ok()) return walked;
  }
  return Status();
}

Status PageReader::CollectLiveCells(const std::uint8_t* page, std::uint32_t index, LeafCellMap& map) {
  return WalkTableTree(page, index, [&](const std::uint8_t* leaf, std::uint32_t leafIndex) {
    ReadCellPointers(leaf, leafIndex, map[leafIndex]);
  });
}

Status PageReader::FindRootPages(const std::uint8_t* page1, std::string_view table, RootPageSet& roots) {
  return WalkTableTree(page1, 0, [&](const std::uint8_t* leaf, std::uint32_t leafIndex) {
    const std::vector<std::uint16_t> cells = ReadCellPointers(leaf, leafIndex);
    std::vector<std::uint16_t> sorted(cells);
    std::sort(sorted.begin(), sorted.end());
    for (const std::uint16_t offset : cells)
      ExamineSchemaCell(leaf, offset, CellEndSorted(sorted, offset), table, roots);
  });
}

void PageReader::ExamineSchemaCell(const std::uint8_t* page, std::uint32_t offset, std::uint32_t cellEnd,
                                   std::string_view table, RootPageSet& roots) {
  const auto cell = AssemblePayload(page, offset, cellEnd);
  RecordCursor record = RecordCursor::Cell(cell.data(), cell.size());
  bool matches = false;
  // Columns type, name, table name, root page: the type never holds a table name, so only name
  // and table name are compared (exactly).
  for (Column c; record.Next(c) && c.index <= 3;) {
    if (!c.complete()) break;
    if ((c.index == 1 || c.index == 2) && c.IsText() && c.Bytes() == table) matches = true;
    if (c.index == 3 && matches && c.IsSmallInteger()) {
      const std::int64_t number = c.Integer();
      if (number >= 1 && number <= pageCount_) roots.insert(static_cast<std::uint32_t>(number - 1));
    }
  }
}

std::uint32_t PageReader::CellEnd(std::span<const std::uint16_t> offsets, std::uint32_t offset) const {
  std::uint32_t end = pageSize_;
  for (const std::uint16_t o : offsets)
    if (o > offset && o < end) end = o;
  return end;
}

std::uint32_t PageReader::CellEndSorted(std::span<const std::uint16_t> sortedOffsets, std::uint32_t offset) const {
  const auto next = std::upper_bound(sortedOffsets.begin(), sortedOffsets.end(), offset);
  return next == sortedOffsets.end() ? pageSize_ : std::min<std::uint32_t>(pageSize_, *next);
}

std::span<const std::uint8_t> PageReader::AssemblePayload(const std::uint8_t* page, std::uint32_t offset,
                                                          std::uint32_t cellEnd, bool freePagesOnly) {
  (void)cellEnd;  // the local part comes from the payload length, not from the neighbour's offset
  if (offset >= pageSize_) return {};
  const std::uint8_t* cell = page + offset;
  const std::int64_t available = std::int64_t{pageSize_} - offset;
  const auto payload = fmt::ReadVarint(cell, available);
  const auto rowid = fmt::ReadVarint(cell + payload.length, available - payload.length);
  const std::int64_t prefix = payload.length + rowid.length;
  const std::int64_t usable = usableSize_;
  const std::int64_t length = fmt::Clamp(payload.value);
  const std::int64_t local = fmt::LocalPayloadSize(length, usable);
  if (local == length) return {cell, static_cast<std::size_t>(available)};
  if (prefix + local + 4 > available) return {cell, static_cast<std::size_t>(available)};

  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t needed = length > kMax - prefix ? kMax : prefix + length;
  assembled_.assign(cell, cell + prefix + local);
  AppendOverflowChain(fmt::Be32(cell + prefix + local), needed, freePagesOnly, assembled_);
  return {assembled_.data(), assembled_.size()};
}

bool PageReader::AppendOverflowChain(std::uint32_t next, std::int64_t needed, bool freePagesOnly,
                                     std::vector<std::uint8_t>& out) {
  overflowPage_.resize(pageSize_);
  const std::uint8_t* overflow = overflowPage_.data();
  const std::int64_t chunk = std::int64_t{usableSize_} - 4;
  chainMarks_.Begin(pageCount_);
  while (static_cast<std::int64_t>(out.size()) < needed) {
    const std::uint32_t index = next - 1;
    // A chain that ends, leaves the file, loops, meets a page used again (when only free pages
    // count), cannot be read or exhausts the budget ends with what it gathered.
    if (next == 0 || index >= pageCount_ || (freePagesOnly && view_ == View::kCommitted && !IsFreelistLeaf(index)) ||
        !chainMarks_.Enter(index) || overflowBudget_ == 0)
      return false;
    --overflowBudget_;
    if (!ReadPage(index, overflowPage_.data()).ok()) return false;
    next = fmt::Be32(overflow);
    const std::int64_t take = std::min(chunk, needed - static_cast<std::int64_t>(out.size()));
    out.insert(out.end(), overflow + 4, overflow + 4 + take);
  }
  return true;
}

bool PageReader::MeasureSpilledRecord(const std::uint8_t* page, std::int64_t h, std::int64_t end,
                                      SpilledRecord& out) const {
  const std::int64_t ps = pageSize_;
  const std::int64_t usable = usableSize_;
  const std::int32_t n = CurrentColumnCount();
  if (n <= 0 || usable < 480 || h < 2 || h >= ps || end > ps || page[h] != 0) return false;
  const std::int64_t types = SerialTypesLength(page + h, ps - h, n);
  if (types <= 0) return false;
  const std::int64_t lengthSize = types + 1 <= 0x7F ? 1 : types + 2 <= 0x3FFF ? 2 : 0;
  if (lengthSize == 0) return false;
  // No chain is longer than the file.
  const std::int64_t limit = (usable - 4) * std::int64_t{pageCount_} + usable;
  std::int64_t payload = lengthSize + types;
  for (std::int64_t pos = h; pos < h + types;) {
    const auto type = fmt::ReadVarint(page + pos, h + types - pos);
    pos += type.length;
    payload += std::min(fmt::Clamp(fmt::ContentSize(type.value)), limit);
    if (payload > limit) return false;
  }
  const std::int64_t local = fmt::LocalPayloadSize(payload, usable);
  const std::int64_t start = h - lengthSize;
  if (local == payload || start + local + 4 > end) return false;
  const std::uint32_t first = fmt::Be32(page + start + local);
  if (first < 2 || first > pageCount_) return false;
  out = {start, payload, local, first};
  return true;
}

std::span<const std::uint8_t> PageReader::AssembleSpilledRecord(const std::uint8_t* page, std::uint32_t offset,
                                                                std::vector<std::uint8_t>& out) {
  SpilledRecord r;
  if (!MeasureSpilledRecord(page, offset, pageSize_, r)) return {};
  const std::int64_t want = r.payload - (offset - r.start);  // from the first serial type on
  out.assign(page + offset, page + r.start + r.local);
  // A page taken again since the row was deleted holds other data, and a chain that ends early
  // gives nothing rather than a row with a wrong end.
  if (!AppendOverflowChain(r.firstOverflow, want, /*freePagesOnly=*/true, out)) return {};
  return {out.data(), out.size()};
}

std::int64_t PageReader::SerialTypesLength(const std::uint8_t* bytes, std::int64_t available, std::int64_t count) {
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (total >= available || !fmt::VarintFits(bytes + total, available - total)) return 0;
    total += fmt::ReadVarint(bytes + total, available - total).length;
  }
  return total;
}

std::int64_t PageReader::RecordSize(const std::uint8_t* bytes, std::int64_t available, std::int64_t k,
                                    std::int64_t limit) const {
  const std::int32_t n = CurrentColumnCount();
  if (n > 0 && available > 0) k = SerialTypesLength(bytes, available, bytes[0] != 0 ? n - 1 : n);
  std::int64_t result = k;
  const std::int64_t end = std::min(k, available);
  std::int64_t pos = 0;
  while (pos < end) {
    const auto type = fmt::ReadVarint(bytes + pos, end - pos);
    pos += type.length;
    const auto content = fmt::Clamp(fmt::ContentSize(type.value));
    result = content > limit ? content : result + content;  // no overflow: both sides stay below 2^63
    if (result > limit) return result;
  }
  return result;
}

Status PageReader::FirstCellColumnCount(const LeafCellMap& map, std::int32_t& count) {
  count = 0;
  if (map.empty() || map.begin()->second.empty()) return Status();
  const auto& [index, cells] = *map.begin();
  std::vector<std::uint8_t> page(pageSize_);
  if (Status read = ReadPage(index, page.data()); !read.ok()) return read;
  const std::uint16_t offset = cells.front();
  const auto cell = AssemblePayload(page.data(), offset, CellEnd(cells, offset));
  count = RecordCursor::Cell(cell.data(), cell.size()).ColumnCount();
  return Status();
}

std::int32_t PageReader::ExpectedColumnCount(std::string_view table) {
  const KnownTable known = IdentifyTable(table);
  if (const auto fixed = fixedCounts_.find(ToLowerAscii(table)); fixed != fixedCounts_.end()) {
    lastExpectedColumnCount_ = fixed->second;
  } else if (known != KnownTable::Other && EqualsNoCaseAscii(table, currentTable_)) {
    lastExpectedColumnCount_ = CurrentColumnCount();
  } else if (known != KnownTable::Other) {
    lastExpectedColumnCount_ = KnownColumnCount(known, settings);
  } else {
    const auto it = declaredCounts_.find(ToLowerAscii(table));
    lastExpectedColumnCount_ = it == declaredCounts_.end() ? 0 : it->second;
  }
  return lastExpectedColumnCount_;
}

void PageReader::SetFixedColumnCount(std::string_view table, std::int32_t count) {
  fixedCounts_[ToLowerAscii(table)] = count;
  if (EqualsNoCaseAscii(table, currentTable_)) currentFixed_ = count;
}

void PageReader::SetDeclaredColumnCount(std::string_view table, std::int32_t count) {
  declaredCounts_[ToLowerAscii(table)] = count;
  if (EqualsNoCaseAscii(table, currentTable_)) currentDeclared_ = count;
}

bool PageReader::HasDeclaredColumnCount(std::string_view table) const {
  return declaredCounts_.count(ToLowerAscii(table)) != 0;
}

void PageReader::SetCurrentTable(std::string_view table) {
  currentTable_ = std::string(table);
  currentKnown_ = IdentifyTable(table);
  const auto it = declaredCounts_.find(ToLowerAscii(table));
  currentDeclared_ = it == declaredCounts_.end() ? 0 : it->second;
  const auto fixed = fixedCounts_.find(ToLowerAscii(table));
  currentFixed_ = fixed == fixedCounts_.end() ? 0 : fixed->second;
  learnedColumns_ = 0;
}

}  // namespace vesmar
