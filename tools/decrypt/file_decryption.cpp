/*
 * Copies one stored file into a newly created destination, either byte for byte or, with a key,
 * decrypting it in CBC mode and stripping the padding of the last block. Fd owns each descriptor,
 * so every early return closes it. ReadFull and WriteFull loop over short counts and EINTR. Run
 * reuses the object's buffer and cipher, so calls on one FileDecryptor must not overlap. The
 * outcome reports the status, the bytes written and errno, and says whether the padding held and
 * whether a trailing partial block was dropped.
 */
#include "tools/decrypt/file_decryption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/backup_file_read.h"

namespace vesmar::decrypt {

namespace {

// Small enough to stay in a core's L2 cache between the read, the decryption and the write.
constexpr std::size_t kBufferSize = 256u << 10;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // fd_ is cleared first so the destructor never closes the descriptor twice. A failed close is
  // reported, so a late write error on the destination still becomes CannotWrite.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

// Reads until `size` bytes or the end of the file; -1 on a read error.
ssize_t ReadFull(int fd, unsigned char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // A short count therefore means end of file, never a pause in the data.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool WriteFull(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write is taken as failure so the loop cannot spin. errno may then be zero, which
    // emit turns into EIO.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileDecryptor::FileDecryptor() : buffer_(kBufferSize) {}

FileOutcome FileDecryptor::Run(const Key256* key, const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
  FileOutcome outcome;
  // Only regular files are read, never through a link and never blocking on a FIFO.
  BackupOpenResult opened = sourceFolder_.empty() ? OpenRegularFile(source) : OpenBackupPath(sourceFolder_, source);
  if (!opened.ok()) {
    // EINVAL is used when the opener gave no errno of its own.
    outcome.error = opened.error ? opened.error : EINVAL;
    outcome.status =
        opened.problem == BackupOpenProblem::kNotFound ? FileStatus::SourceMissing : FileStatus::SourceUnreadable;
    return outcome;
  }
  Fd in(opened.file.Release());
  posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // O_EXCL turns an existing destination into EEXIST (Exists), and O_NOFOLLOW refuses a link as
  // the last component.
  Fd out(open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    outcome.error = errno;
    outcome.status = errno == EEXIST ? FileStatus::Exists : FileStatus::CannotWrite;
    return outcome;
  }
  if (key && !cipher_.Start(*key)) {
    outcome.status = FileStatus::CipherFailed;
    return outcome;
  }

  auto emit = [&](const unsigned char* data, std::size_t size) {
    outcome.plainBytes += size;
    if (WriteFull(out.get(), data, size)) return true;
    outcome.error = errno ? errno : EIO;
    return false;
  };

  // The last decrypted block is held back until the end, where its padding is judged.
  std::array<unsigned char, 16> held{};
  bool haveHeld = false;
  // For example, a 32-byte file is read as one chunk. Its first block is written, its second is
  // held, the next read returns 0, and the held block is judged for padding below.
  for (;;) {
    const ssize_t got = ReadFull(in.get(), buffer_.data(), buffer_.size());
    if (got < 0) {
      outcome.error = errno;
      outcome.status = FileStatus::SourceUnreadable;
      return outcome;
    }
    if (got == 0) break;
    std::size_t length = static_cast<std::size_t>(got);
    if (!key) {
      if (!emit(buffer_.data(), length)) {
        outcome.status = FileStatus::CannotWrite;
        return outcome;
      }
      continue;
    }
    // Only the final read can be misaligned, because kBufferSize is a multiple of 16. A 40-byte
    // tail keeps 32 bytes and drops 8.
    if (length % 16 != 0) {
      outcome.partialBlock = true;
      length -= length % 16;
    }
    // Fewer than 16 bytes leaves nothing to decrypt. A block held from an earlier chunk is still
    // judged below.
    if (length == 0) break;
    if (!cipher_.Update(buffer_.data(), length, buffer_.data())) {
      outcome.status = FileStatus::CipherFailed;
      return outcome;
    }
    // The block held from the previous chunk goes first to keep the order. length is at least 16
    // here, so length - 16 cannot wrap.
    if ((haveHeld && !emit(held.data(), held.size())) || !emit(buffer_.data(), length - 16)) {
      outcome.status = FileStatus::CannotWrite;
      return outcome;
    }
    std::memcpy(held.data(), buffer_.data() + length - 16, 16);
    haveHeld = true;
    if (outcome.partialBlock) break;
  }

  if (haveHeld) {
    // A result of 0 counts as invalid padding, and the whole block is written.
    const std::size_t pad =
        Pkcs7PaddingLength(std::string_view(reinterpret_cast<const char*>(held.data()), held.size()));
    outcome.paddingValid = pad != 0;
    if (!emit(held.data(), held.size() - pad)) {
      outcome.status = FileStatus::CannotWrite;
      return outcome;
    }
  } else if (key) {
    outcome.paddingValid = false;  // nothing stored at all: not even the padding block
  }
  if (!out.Close()) {
    outcome.error = errno;
    outcome.status = FileStatus::CannotWrite;
  }
  return outcome;
}

}  // namespace vesmar::decrypt
