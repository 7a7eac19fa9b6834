/*
 * Reads an SQLite write-ahead log read-only from a file, an owned descriptor or a caller's buffer.
 * All three open paths end in Load, which checks the header and then has ScanFrames record each
 * trusted frame, the commit frames, which commit each frame belongs to and the latest committed
 * frame per page. When the trusted run stops early, CollectStale also records every whole slot
 * after it. ReadAt serves every read from either memory or the descriptor. Close resets all state;
 * every open calls it first and again on failure, so a failed open leaves the object closed.
 */
#include "sqlite_recovery/wal_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kMagicLittleEndian = 0x377f0682;
constexpr std::uint32_t kMagicBigEndian = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;

using sqlite_format::Be32;

WalStatus Failure(WalProblem problem, std::string message, int error = 0) {
  WalStatus status;
  status.problem = problem;
  status.error = error;
  status.message = std::move(message);
  return status;
}

// Reads one checksum word in the log's byte order: little-endian bytes 01 02 03 04 give
// 0x04030201, big-endian uses Be32.
std::uint32_t Word(const std::uint8_t* p, bool bigEndian) {
  if (bigEndian) return Be32(p);
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

WalLog::~WalLog() { Close(); }

// The descriptor is closed only when one is held; a buffer belongs to the caller and is just
// forgotten.
void WalLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  size_ = 0;
  header_ = {};
  frames_.clear();
  commits_.clear();
  committed_.clear();
  stale_.clear();
  databasePages_ = 0;
  end_ = WalEnd::kEndOfFile;
}

// Consumes 8 bytes per step as two words, with sums wrapping modulo 2^32; any trailing bytes short
// of 8 are ignored. Passing s in and out lets a caller chain the frame header's first 8 bytes and
// then its page onto a previous checksum.
void WalLog::Checksum(const std::uint8_t* data, std::size_t size, bool bigEndian, std::uint32_t s[2]) {
  std::uint32_t s1 = s[0];
  std::uint32_t s2 = s[1];
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    s1 += Word(data + i, bigEndian) + s2;
    s2 += Word(data + i + 4, bigEndian) + s1;
  }
  s[0] = s1;
  s[1] = s2;
}

WalStatus WalLog::OpenFile(const std::filesystem::path& path) {
  Close();
  // Non-blocking, so a FIFO planted in place of a log cannot stall the open; a link planted
  // beside a database of a backup is not followed out of it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure(WalProblem::kCannotOpen, "cannot open " + path.string(), errno);
  // From here OpenDescriptor owns `fd` and closes it on each of its failure paths.
  return OpenDescriptor(fd);
}

WalStatus WalLog::OpenDescriptor(int fd) {
  Close();
  if (fd < 0) return Failure(WalProblem::kCannotOpen, "no file", EBADF);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Failure(WalProblem::kCannotOpen, "cannot inspect the log", error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure(WalProblem::kCannotOpen, "the log is not a regular file");
  }
  // Once stored, a failing Load releases it through Close.
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  const WalStatus status = Load();
  if (!status.ok()) Close();
  return status;
}

WalStatus WalLog::OpenBuffer(const std::uint8_t* data, std::size_t size) {
  Close();
  // A null pointer with size 0 is accepted: memory_ points at a static byte so reads take the
  // memory path, and Load then rejects it as shorter than a header.
  if (data == nullptr && size > 0) return Failure(WalProblem::kCannotOpen, "no buffer");
  static const std::uint8_t kEmpty = 0;
  memory_ = data ? data : &kEmpty;
  size_ = size;
  const WalStatus status = Load();
  if (!status.ok()) Close();
  return status;
}

bool WalLog::ReadAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const {
  // Checking offset first keeps size_ - offset from wrapping, and comparing length against it
  // avoids overflowing offset + length.
  if (offset > size_ || length > size_ - offset) return false;
  if (memory_) {
    std::memcpy(out, memory_ + offset, length);
    return true;
  }
  if (fd_ < 0) return false;
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so it loops; EINTR retries, and 0 means the file
  // ended early.
  while (done < length) {
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank under us, or an I/O error
    done += static_cast<std::size_t>(n);
  }
  return true;
}

WalStatus WalLog::Load() {
  std::uint8_t h[kHeaderSize];
  // Also guarantees size_ - kHeaderSize in ScanFrames cannot wrap.
  if (size_ < kHeaderSize) return Failure(WalProblem::kTooShort, "shorter than a log header");
  if (!ReadAt(0, kHeaderSize, h)) return Failure(WalProblem::kReadFailed, "cannot read the log header", errno);
  // The magic is always read big-endian; it only picks the byte order of the checksum words.
  header_.magic = Be32(h);
  if (header_.magic != kMagicLittleEndian && header_.magic != kMagicBigEndian)
    return Failure(WalProblem::kBadMagic, "not a write-ahead log (wrong magic number)");
  header_.bigEndianChecksums = header_.magic == kMagicBigEndian;
  header_.formatVersion = Be32(h + 4);
  if (header_.formatVersion != kFormatVersion)
    return Failure(WalProblem::kBadVersion, "unknown log format version " + std::to_string(header_.formatVersion));
  header_.pageSize = Be32(h + 8);
  const std::uint32_t ps = header_.pageSize;
  // ps & (ps - 1) is 0 only for powers of two: 4096 & 4095 is 0, 3000 & 2999 is not.
  if (ps < 512 || ps > 65536 || (ps & (ps - 1)) != 0)
    return Failure(WalProblem::kBadPageSize, "impossible page size " + std::to_string(ps));
  header_.checkpointSequence = Be32(h + 12);
  header_.salt1 = Be32(h + 16);
  header_.salt2 = Be32(h + 20);
  header_.checksum1 = Be32(h + 24);
  header_.checksum2 = Be32(h + 28);
  std::uint32_t s[2] = {0, 0};
  // The header checksum covers bytes 0 to 23 and is compared with the words stored at 24 and 28; a
  // mismatch is recorded, never a failure.
  Checksum(h, 24, header_.bigEndianChecksums, s);
  header_.checksumValid = s[0] == header_.checksum1 && s[1] == header_.checksum2;
  ScanFrames();
  return {};
}

void WalLog::ScanFrames() {
  const std::uint64_t frameSize = kFrameHeaderSize + header_.pageSize;
  // The file's real size bounds the frame count, whatever any field says.
  const std::uint64_t slots = (size_ - kHeaderSize) / frameSize;
  frames_.reserve(static_cast<std::size_t>(slots));
  std::vector<std::uint8_t> frame(frameSize);
  // Chained from the stored header checksum: equal to the computed one in a sound log, and the
  // only start the frames can prove themselves against when the header is damaged.
  std::uint32_t s[2] = {header_.checksum1, header_.checksum2};
  std::uint64_t offset = kHeaderSize;
  end_ = WalEnd::kEndOfFile;
  for (std::uint64_t i = 0; i < slots; ++i, offset += frameSize) {
    if (!ReadAt(offset, frame.size(), frame.data())) {
      end_ = WalEnd::kTruncatedFrame;
      break;
    }
    const std::uint8_t* f = frame.data();
    if (Be32(f + 8) != header_.salt1 || Be32(f + 12) != header_.salt2) {
      end_ = WalEnd::kSaltChange;
      break;
    }
    const std::uint32_t page = Be32(f);
    if (page == 0) {
      end_ = WalEnd::kBadPageNumber;
      break;
    }
    std::uint32_t next[2] = {s[0], s[1]};
    Checksum(f, 8, header_.bigEndianChecksums, next);
    // The checksum covers the page number and commit size, then the page; salts and the stored
    // checksum are left out.
    Checksum(f + kFrameHeaderSize, header_.pageSize, header_.bigEndianChecksums, next);
    if (next[0] != Be32(f + 16) || next[1] != Be32(f + 20)) {
      end_ = WalEnd::kChecksumMismatch;
      break;
    }
    // The chain advances only past a trusted frame.
    s[0] = next[0];
    s[1] = next[1];
    WalFrame record;
    record.pageNumber = page;
    record.commitSize = Be32(f + 4);
    record.offset = offset;
    // Recorded before the push, so it is the new frame's index.
    if (record.commitSize != 0) commits_.push_back(static_cast<std::uint32_t>(frames_.size()));
    frames_.push_back(record);
  }
  if (end_ == WalEnd::kEndOfFile && offset < size_) end_ = WalEnd::kTruncatedFrame;  // a partial frame at the end

  // Each frame belongs to the first commit at or after it.
  std::uint32_t commit = WalFrame::kUncommitted;
  std::size_t c = commits_.size();
  // Walks backwards, so each commit frame is met before the frames it closes. With commits at
  // frames 1 and 3 of 0 to 4, frame 4 is uncommitted, frames 3 and 2 get commit 1, and frames 1
  // and 0 get commit 0.
  for (std::size_t i = frames_.size(); i-- > 0;) {
    if (c > 0 && commits_[c - 1] == i) commit = static_cast<std::uint32_t>(--c);
    frames_[i].commit = commit;
  }
  if (!commits_.empty()) {
    const std::uint32_t last = commits_.back();
    databasePages_ = frames_[last].commitSize;
    // Later frames overwrite earlier ones, so each page maps to its latest frame up to the last
    // commit; pages above databasePages_ are skipped.
    for (std::uint32_t i = 0; i <= last; ++i)
      if (frames_[i].pageNumber <= databasePages_) committed_[frames_[i].pageNumber] = i;
  }
  // The first slot after the trusted run is the one that broke it, so a whole failing frame is
  // itself listed as stale; a partial last frame is not, since no whole slot fits.
  if (end_ != WalEnd::kEndOfFile) CollectStale(kHeaderSize + frames_.size() * frameSize, frame);
}

void WalLog::CollectStale(std::uint64_t from, std::vector<std::uint8_t>& frame) {
  const std::uint64_t frameSize = frame.size();
  // The stored checksum of the slot before: a frame written right after it chains from it.
  std::uint32_t previous[2] = {header_.checksum1, header_.checksum2};
  if (!frames_.empty()) {
    std::uint8_t h[kFrameHeaderSize];
    // If this read fails, the chain falls back to the header's stored checksum.
    if (ReadAt(frames_.back().offset, kFrameHeaderSize, h)) {
      previous[0] = Be32(h + 16);
      previous[1] = Be32(h + 20);
    }
  }
  for (std::uint64_t offset = from; offset <= size_ && frameSize <= size_ - offset; offset += frameSize) {
    if (!ReadAt(offset, frame.size(), frame.data())) break;
    const std::uint8_t* f = frame.data();
    std::uint32_t s[2] = {previous[0], previous[1]};
    Checksum(f, 8, header_.bigEndianChecksums, s);
    Checksum(f + kFrameHeaderSize, header_.pageSize, header_.bigEndianChecksums, s);
    // Updated before the page-0 skip, so the next slot still chains from this slot's stored
    // checksum.
    previous[0] = Be32(f + 16);
    previous[1] = Be32(f + 20);
    WalStaleFrame slot;
    slot.pageNumber = Be32(f);
    if (slot.pageNumber == 0) continue;  // never written, or wiped
    slot.commitSize = Be32(f + 4);
    slot.offset = offset;
    slot.salt1 = Be32(f + 8);
    slot.salt2 = Be32(f + 12);
    slot.chained = s[0] == previous[0] && s[1] == previous[1];
    stale_.push_back(slot);
  }
}

// A committed frame is superseded when its page maps to another frame or is absent (above the
// final size). Example: page 5 written in frames 0 and 2 with the last commit at 2 reports frame
// 0.
std::vector<std::uint32_t> WalLog::SupersededFrames() const {
  std::vector<std::uint32_t> out;
  if (commits_.empty()) return out;
  for (std::uint32_t i = 0; i <= commits_.back(); ++i) {
    const auto it = committed_.find(frames_[i].pageNumber);
    if (it == committed_.end() || it->second != i) out.push_back(i);
  }
  return out;
}

std::vector<std::uint32_t> WalLog::UncommittedFrames() const {
  std::vector<std::uint32_t> out;
  // With no commit, every trusted frame is uncommitted.
  const std::uint32_t first = commits_.empty() ? 0 : commits_.back() + 1;
  for (std::uint32_t i = first; i < frames_.size(); ++i) out.push_back(i);
  return out;
}

bool WalLog::ReadFramePage(std::uint32_t frameIndex, std::vector<std::uint8_t>& out) const {
  if (frameIndex >= frames_.size()) return false;
  // The page follows the 24-byte frame header; `out` is resized even when the read then fails.
  out.resize(header_.pageSize);
  return ReadAt(frames_[frameIndex].offset + kFrameHeaderSize, out.size(), out.data());
}

bool WalLog::ReadStaleFramePage(std::uint32_t staleIndex, std::vector<std::uint8_t>& out) const {
  if (staleIndex >= stale_.size()) return false;
  out.resize(header_.pageSize);
  return ReadAt(stale_[staleIndex].offset + kFrameHeaderSize, out.size(), out.data());
}

}  // namespace vesmar
