// WalLog: reads an SQLite write-ahead log (`<db>-wal`) without SQLite and without ever writing it.
//
// A log is a 32-byte header followed by frames of (24-byte frame header + one page). SQLite trusts
// a frame only while its salts equal the header's and the cumulative checksum, chained from the
// header's, holds; the log ends at the first frame that fails either. Of the trusted frames, only
// those up to the last commit frame (one whose commit size is not 0) are part of the database:
// those after it belong to a transaction that never finished. This reader reports the same view
// SQLite would apply, and keeps everything else a recovery wants: the frames of earlier commits
// (older versions of pages, often holding rows deleted since), the frames after the last commit,
// and whole frames beyond the log's end (left from an earlier generation of the log, or cut off by
// damage).
//
// Memory is bounded by the frame count, which is bounded by the file's real size (never by a
// field): the reader keeps one small record per frame and reads page bytes on demand.
//
// Nothing here throws. Opening reports a WalStatus; everything after a successful open answers
// from the records read at open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesmar {

// Why a log could not be opened. Only a readable header is needed to open; damage after it is
// reported by WalLog::end(), never as an open failure.
enum class WalProblem {
  kNone,
  kCannotOpen,   // the file cannot be opened (errno in WalStatus::error), or is not a regular file
  kReadFailed,   // a read failed (errno in WalStatus::error)
  kTooShort,     // shorter than the 32-byte header (SQLite may leave a 0-byte log: no log content)
  kBadMagic,     // not 0x377f0682 / 0x377f0683
  kBadVersion,   // format version other than 3007000
  kBadPageSize,  // not a power of two from 512 to 65536
};

struct WalStatus {
  WalProblem problem = WalProblem::kNone;
  int error = 0;  // errno, for kCannotOpen and kReadFailed
  std::string message;
  bool ok() const { return problem == WalProblem::kNone; }
};

struct WalHeader {
  std::uint32_t magic = 0;
  bool bigEndianChecksums = false;  // magic 0x377f0683; 0x377f0682 sums little-endian words
  std::uint32_t formatVersion = 0;
  std::uint32_t pageSize = 0;  // stored as a plain 32-bit number, so 65536 appears as itself
  std::uint32_t checkpointSequence = 0;
  std::uint32_t salt1 = 0;
  std::uint32_t salt2 = 0;
  std::uint32_t checksum1 = 0;  // as stored
  std::uint32_t checksum2 = 0;
  // Whether the stored checksum matches the first 24 bytes. SQLite ignores a log whose header
  // fails this; this reader still reads its frames, chained from the stored checksum, so that a
  // damaged header loses nothing the frames themselves can prove.
  bool checksumValid = false;
};

// Why the run of trusted frames ended.
enum class WalEnd {
  kEndOfFile,         // every frame slot in the file was trusted
  kSaltChange,        // a frame with other salts: left from an earlier generation of the log (clean end)
  kChecksumMismatch,  // a frame with the log's salts whose checksum breaks the chain (damage or torn write)
  kBadPageNumber,     // a frame with the log's salts naming page 0 (damage)
  kTruncatedFrame,    // the file ends inside a frame (damage or a cut copy)
};

// True for the ends that mean the log was cut short by damage rather than ended by SQLite.
inline bool IsDamagedEnd(WalEnd end) {
  return end == WalEnd::kChecksumMismatch || end == WalEnd::kBadPageNumber || end == WalEnd::kTruncatedFrame;
}

struct WalFrame {
  std::uint32_t pageNumber = 0;  // from 1
  std::uint32_t commitSize = 0;  // database size in pages after this frame's commit, 0 when not a commit frame
  std::uint64_t offset = 0;      // of the frame header in the file; its page follows 24 bytes later
  // Index into commits() of the commit this frame belongs to (the first commit frame at or after
  // it); kUncommitted for frames after the last commit.
  std::uint32_t commit = 0;
  static constexpr std::uint32_t kUncommitted = 0xFFFFFFFF;
};

// A whole frame slot after the trusted run. Its salts tell its generation; `chained` says whether
// its checksum follows from the stored checksum of the slot before it (frames written one after
// the other in the same generation chain like that, so a chained frame is an intact page).
struct WalStaleFrame {
  std::uint32_t pageNumber = 0;
  std::uint32_t commitSize = 0;
  std::uint64_t offset = 0;
  std::uint32_t salt1 = 0;
  std::uint32_t salt2 = 0;
  bool chained = false;
};

class WalLog {
 public:
  WalLog() = default;
  ~WalLog();
  WalLog(const WalLog&) = delete;
  WalLog& operator=(const WalLog&) = delete;

  // Opens a log file read-only (non-blocking open, regular files only) and reads its header and
  // frame records. A log already open is closed first.
  WalStatus OpenFile(const std::filesystem::path& path);
  // The same over a descriptor the caller opened (for instance under a backup folder); the
  // object takes ownership and closes it.
  WalStatus OpenDescriptor(int fd);
  // The same over bytes in memory, which the caller keeps alive while the object reads them.
  WalStatus OpenBuffer(const std::uint8_t* data, std::size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  const WalHeader& header() const { return header_; }
  std::uint32_t pageSize() const { return header_.pageSize; }
  std::uint64_t fileSize() const { return size_; }

  // Trusted frames in log order; a frame's index here is its index in the log (frame N of the
  // log is frames()[N], counting from 0).
  const std::vector<WalFrame>& frames() const { return frames_; }
  WalEnd end() const { return end_; }
  // Indexes of the commit frames, ascending.
  const std::vector<std::uint32_t>& commits() const { return commits_; }
  // The last commit frame: the point up to which SQLite would apply the log.
  std::optional<std::uint32_t> lastCommit() const {
    if (commits_.empty()) return std::nullopt;
    return commits_.back();
  }
  // Database size in pages after the last commit (0 when the log holds no commit).
  std::uint32_t databasePages() const { return databasePages_; }
  // The committed view: page number -> index of the latest frame of that page at or before the
  // last commit. Pages beyond databasePages() are left out (the commit truncated the database).
  const std::map<std::uint32_t, std::uint32_t>& committedPages() const { return committed_; }
  // Trusted frames at or before the last commit that the committed view does not use: older
  // versions of pages (superseded by a later commit, or beyond the database's final size).
  std::vector<std::uint32_t> SupersededFrames() const;
  // Trusted frames after the last commit (a transaction that never committed).
  std::vector<std::uint32_t> UncommittedFrames() const;
  // Whole frame slots after the trusted run, in file order (none when it reached the file's end).
  const std::vector<WalStaleFrame>& staleFrames() const { return stale_; }

  // Reads the page of a trusted frame into `out` (resized to the page size). False when the index
  // is out of range or the read fails.
  bool ReadFramePage(std::uint32_t frameIndex, std::vector<std::uint8_t>& out) const;
  // The same for a stale frame slot.
  bool ReadStaleFramePage(std::uint32_t staleIndex, std::vector<std::uint8_t>& out) const;

  // SQLite's cumulative checksum over `size` bytes (a multiple of 8), continuing from s[0], s[1].
  static void Checksum(const std::uint8_t* data, std::size_t size, bool bigEndian, std::uint32_t s[2]);

 private:
  WalStatus Load();
  bool ReadAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;
  void ScanFrames();
  void CollectStale(std::uint64_t from, std::vector<std::uint8_t>& frame);

  int fd_ = -1;
  const std::uint8_t* memory_ = nullptr;
  std::uint64_t size_ = 0;
  WalHeader header_;
  std::vector<WalFrame> frames_;
  std::vector<std::uint32_t> commits_;
  std::map<std::uint32_t, std::uint32_t> committed_;
  std::vector<WalStaleFrame> stale_;
  std::uint32_t databasePages_ = 0;
  WalEnd end_ = WalEnd::kEndOfFile;
};

}  // namespace vesmar
