/*
 * Moves files between the device link channel and a local backup folder as a stream of
 * length-prefixed blocks. ReceiveFiles reads a pair of 4-byte big-endian names for each file, then
 * blocks made of a 4-byte length and a 1-byte code, where the length counts the code byte, and
 * writes data blocks through an IncomingFile. SendFiles does the reverse for a list of requested
 * names. All reading goes through ReceiveExact, which waits in slices so that a stop request or a
 * vanished device ends the wait. Local per-file errors are gathered into one plist dictionary and
 * reported to the device in a single status response after the list ends.
 */
#include "device/backup_file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "device/backup_folder_ops.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// Decodes 4 big-endian bytes; for example 00 00 01 05 gives 261.
std::uint32_t ReadBe32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Encodes v big-endian into p[0..3], the inverse of ReadBe32.
void WriteBe32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

// All means every byte arrived, Stopped means a local stop request, and Gone means the channel
// closed or the device went silent or absent.
enum class Got { All, Stopped, Gone };

// Reads exactly `length` bytes. Waits in slices so a stop request is seen; a device that is no
// longer listed, or silent for longer than the loop would wait, counts as gone.
Got ReceiveExact(IDeviceLinkChannel& channel, char* data, std::uint32_t length, const LinkContext& context) {
  using Clock = std::chrono::steady_clock;
  const LinkTimings& t = context.timings;
  std::uint32_t got = 0;
  auto quietSince = Clock::now();
  auto lastPresenceCheck = quietSince;
  // quietSince resets on every received byte, so rawSilenceMs measures silence rather than total
  // time; presence is asked only every messageWaitMs while no bytes come.
  while (got < length) {
    if (context.StopRequested()) return Got::Stopped;
    std::uint32_t received = 0;
    // A slice that brings no bytes only counts toward the silence limits; only Closed ends the
    // read at once.
    const ReceiveStatus status = channel.ReceiveRaw(data + got, length - got, received, t.sliceMs);
    if (status == ReceiveStatus::Closed) return Got::Gone;
    if (received > 0) {
      got += received;
      quietSince = lastPresenceCheck = Clock::now();
      continue;
    }
    const auto now = Clock::now();
    if (now - quietSince >= std::chrono::milliseconds(t.rawSilenceMs)) return Got::Gone;
    if (now - lastPresenceCheck >= std::chrono::milliseconds(t.messageWaitMs)) {
      if (!context.DevicePresent()) return Got::Gone;
      lastPresenceCheck = now;
    }
  }
  return Got::All;
}

// Reads and throws away `length` bytes.
Got Drain(IDeviceLinkChannel& channel, std::uint64_t length, std::vector<char>& buffer, const LinkContext& context) {
  while (length > 0) {
    // Reads in pieces no larger than the buffer; with a 1000-byte buffer, 2500 bytes would be read
    // as 1000, 1000 and 500.
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (const Got g = ReceiveExact(channel, buffer.data(), piece, context); g != Got::All) return g;
    length -= piece;
  }
  return Got::All;
}

// got is the read outcome, end marks a zero or oversize length, and text holds the name bytes.
struct Name {
  Got got = Got::All;
  bool end = false;  // end of the list, or a length we cannot take
  std::string text;
};

Name ReceiveName(IDeviceLinkChannel& channel, const LinkContext& context) {
  Name name;
  unsigned char lengthBytes[4];
  name.got = ReceiveExact(channel, reinterpret_cast<char*>(lengthBytes), 4, context);
  if (name.got != Got::All) return name;
  const std::uint32_t length = ReadBe32(lengthBytes);
  // A zero length marks the end of the file list, not an empty name.
  if (length == 0) {
    name.end = true;
    return name;
  }
  // An oversize length is handled like the end of the list, so the caller stops taking files.
  if (length > kMaxTransferName) {
    std::fprintf(stderr, "ERROR: %s: too large filename length (%u)!\n", __func__, length);
    name.end = true;
    return name;
  }
  name.text.resize(length);
  name.got = ReceiveExact(channel, name.text.data(), length, context);
  return name;
}

// The file being received: written while it can be, otherwise only counted off the stream.
class IncomingFile {
 public:
  // With no resolved path, error_ is EACCES and fd_ stays -1, so Write discards the data while the
  // stream is still read in step.
  explicit IncomingFile(const std::optional<fs::path>& path) {
    if (!path) {
      error_ = EACCES;
      return;
    }
    path_ = *path;
    std::error_code ec;
    // Parent folders are made as needed; a failure there shows up when open fails.
    fs::create_directories(path_.parent_path(), ec);
    ::unlink(path_.c_str());
    // The earlier unlink together with O_TRUNC gives a fresh file; the mode is 0644 before the
    // umask.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = errno;
      std::fprintf(stderr, "Error opening '%s' for writing: %s\n", path_.c_str(), ErrorText(error_).c_str());
    }
  }
  ~IncomingFile() { Close(); }
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  void Write(const char* data, std::size_t length) {
    while (fd_ >= 0 && length > 0) {
      const ssize_t n = ::write(fd_, data, length);
      // An interrupted write is retried; a write of zero bytes is taken as a full disk (ENOSPC).
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(n < 0 ? errno : ENOSPC);
        return;
      }
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  // Ends the file; a file that was not written whole is removed.
  void Finish(bool complete) {
    // A failing close is recorded unless an earlier error is already held.
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    // The file is removed when incomplete or when any error was recorded, so no partly written
    // file stays under that name.
    if ((!complete || error_ != 0) && !path_.empty()) ::unlink(path_.c_str());
  }
  int error() const { return error_; }

 private:
  // After the first write failure the descriptor is closed, so later Write calls do nothing and
  // the rest of the file is only read off the stream.
  void Fail(int error) {
    error_ = error;
    Close();
    ::unlink(path_.c_str());
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  fs::path path_;
  int fd_ = -1;
  int error_ = 0;
};

// Adds name mapped to its error text and device code; a second error for the same name replaces
// the first.
void AddFileError(plist_t errors, const std::string& name, int error) {
  plist_t entry = plist_new_dict();
  plist_dict_set_item(entry, "DLFileErrorString", plist_new_string(ErrorText(error).c_str()));
  plist_dict_set_item(entry, "DLFileErrorCode", plist_new_uint(static_cast<std::uint64_t>(DeviceErrorCode(error))));
  plist_dict_set_item(errors, name.c_str(), entry);
}

void SendTransferStatus(IDeviceLinkChannel& channel, plist_t errors) {
  // Any file error turns the reply into status -13 with "Multi status" and the errors dictionary;
  // otherwise the status is 0.
  const bool failed = plist_dict_get_size(errors) > 0;
  // A status the device does not take ends the exchange at its next message; nothing to do here.
  channel.SendStatusResponse(failed ? -13 : 0, failed ? "Multi status" : nullptr, errors).IgnoreError();
}

}  // namespace

// Returns the count of files written whole. Each pass takes one file: the device path, the backup
// path, then blocks until a non-data code or a zero length arrives.
int ReceiveFiles(IDeviceLinkChannel& channel, const fs::path& root, const LinkContext& context) {
  PlistPtr errors(plist_new_dict());
  std::vector<char> buffer(kTransferPiece);
  int written = 0;
  bool gone = false;
  while (!context.StopRequested()) {
    const Name deviceName = ReceiveName(channel, context);  // the device's own path, not used
    if (deviceName.got != Got::All || deviceName.end) {
      gone = deviceName.got == Got::Gone;
      break;
    }
    const Name backupName = ReceiveName(channel, context);
    if (backupName.got != Got::All || backupName.end) {
      gone = backupName.got == Got::Gone;
      break;
    }
    // The file is opened before its blocks arrive; when ResolveDeviceName gives no path, the data
    // is discarded and an error entry is added.
    IncomingFile file(ResolveDeviceName(root, backupName.text));

    unsigned char header[5];
    Got got = ReceiveExact(channel, reinterpret_cast<char*>(header), 5, context);
    // The length includes the code byte, so a data block of length 1 carries no payload.
    std::uint32_t length = ReadBe32(header);
    std::uint8_t code = header[4];
    bool endOfList = false;
    while (got == Got::All && code == kBlockFileData) {
      // left is the length minus the code byte; for example, length 4097 carries 4096 data bytes.
      for (std::uint64_t left = length > 0 ? length - 1 : 0; left > 0 && got == Got::All;) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, buffer.size()));
        got = ReceiveExact(channel, buffer.data(), piece, context);
        if (got == Got::All) file.Write(buffer.data(), piece);
        left -= piece;
      }
      if (got != Got::All) break;
      // Later headers are read in two steps, because a zero length ends the whole list and no code
      // byte follows it.
      got = ReceiveExact(channel, reinterpret_cast<char*>(header), 4, context);
      if (got != Got::All) break;
      length = ReadBe32(header);
      if (length == 0) {
        endOfList = true;
        break;
      }
      got = ReceiveExact(channel, reinterpret_cast<char*>(header + 4), 1, context);
      code = header[4];
    }
    if (got != Got::All) {
      file.Finish(false);
      gone = got == Got::Gone;
      break;
    }
    // A non-data block with a payload (length above 1) is read off: up to 1024 bytes are kept as
    // text and the rest is drained.
    if (!endOfList && length > 1) {
      // The device's error text, or a payload on a block that should carry none: read off so the
      // stream stays in step, shown only as a diagnostic.
      std::string text(std::min<std::uint32_t>(length - 1, 1024), '\0');
      got = ReceiveExact(channel, text.data(), static_cast<std::uint32_t>(text.size()), context);
      if (got == Got::All) got = Drain(channel, length - 1 - text.size(), buffer, context);
      if (code == kBlockRemoteError)
        std::fprintf(stderr, "\nReceived an error message from device: %s\n", text.c_str());
    }
    // The file counts as complete only when every block was read; a file error still adds an entry
    // but does not stop the list.
    file.Finish(got == Got::All);
    if (file.error() != 0) {
      AddFileError(errors.get(), backupName.text, file.error());
    } else if (got == Got::All) {
      ++written;
    }
    if (got != Got::All) {
      gone = got == Got::Gone;
      break;
    }
    // A zero length after the data ends the list as well as this file.
    if (endOfList) break;
  }
  // A vanished device becomes a stop request for the whole operation; the status is still sent.
  if (gone) context.RequestStop();
  SendTransferStatus(channel, errors.get());
  return written;
}

namespace {

// Sends one requested file: its name, its data blocks and the success block. On a local failure
// the error block and an entry in `errors`. -1 when the list must stop.
int SendOneFile(IDeviceLinkChannel& channel, const fs::path& root, const std::string& name, plist_t errors,
                std::vector<char>& buffer) {
  char header[5];
  WriteBe32(header, static_cast<std::uint32_t>(name.size()));
  // The name goes first, as a 4-byte length and its bytes; a failed send means the channel cannot
  // be used, so the list stops.
  if (!channel.SendRaw(header, 4).ok() || !channel.SendRaw(name.data(), static_cast<std::uint32_t>(name.size())).ok())
    return -1;

  int error = 0;
  const auto path = ResolveDeviceName(root, name);
  int fd = -1;
  std::uint64_t size = 0;
  if (!path) {
    error = EACCES;
  } else {
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) {
      error = errno;
      // A missing file is not logged, but it still ends the list with an error block.
      if (error != ENOENT) std::fprintf(stderr, "%s: stat failed on '%s': %d\n", __func__, path->c_str(), error);
    } else {
      size = static_cast<std::uint64_t>(st.st_size);
      // An empty file is never opened; only the success block is sent for it.
      if (size > 0 && (fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        error = errno;
        std::fprintf(stderr, "%s: Error opening local file '%s': %d\n", __func__, path->c_str(), error);
      }
    }
  }
  for (std::uint64_t sent = 0; error == 0 && sent < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - sent, kTransferPiece));
    ssize_t n;
    // Data is read at offset 5 so that the block header can be written in front of it without a
    // copy.
    do n = ::read(fd, buffer.data() + 5, want);
    while (n < 0 && errno == EINTR);
    // End of file before the size from stat is reported as EIO.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      std::fprintf(stderr, "%s: read error\n", __func__);
      break;
    }
    // The block length is the bytes read plus the code byte; 4096 bytes read give length 4097 and
    // a 4101-byte send.
    WriteBe32(buffer.data(), static_cast<std::uint32_t>(n) + 1);
    buffer[4] = static_cast<char>(kBlockFileData);
    if (!channel.SendRaw(buffer.data(), static_cast<std::uint32_t>(n) + 5).ok()) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    sent += static_cast<std::uint64_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (error == 0) {
    // The success block is length 1: the code byte alone.
    WriteBe32(header, 1);
    header[4] = static_cast<char>(kBlockSuccess);
    return channel.SendRaw(header, 5).ok() ? 0 : -1;
  }
  // The error is recorded for the status and also sent to the device as an error block carrying
  // the error text.
  AddFileError(errors, name, error);
  const std::string text = ErrorText(error);
  WriteBe32(header, static_cast<std::uint32_t>(text.size()) + 1);
  header[4] = static_cast<char>(kBlockLocalError);
  // The list stops here whether or not the error block goes out.
  channel.SendRaw(header, 5).IgnoreError();
  channel.SendRaw(text.data(), static_cast<std::uint32_t>(text.size())).IgnoreError();
  return -1;
}

}  // namespace

// Sends the requested names in order, skipping entries that are not text; the first file that
// fails ends the list. A zero length then marks the end, followed by the status.
void SendFiles(IDeviceLinkChannel& channel, const fs::path& root, plist_t names) {
  PlistPtr errors(plist_new_dict());
  // Five extra bytes hold each block's header in front of its data.
  std::vector<char> buffer(kTransferPiece + 5);
  for (std::uint32_t i = 0; i < PlistSize(names); ++i) {
    const auto name = PlistText(PlistItem(names, i));
    if (!name) continue;
    if (SendOneFile(channel, root, *name, errors.get(), buffer) < 0) break;
  }
  const char endOfList[4] = {0, 0, 0, 0};
  // A device that went away ends the exchange at the next wait; the status is tried all the same.
  channel.SendRaw(endOfList, 4).IgnoreError();
  SendTransferStatus(channel, errors.get());
}

}  // namespace vesmar
