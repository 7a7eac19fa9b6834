/*
 * Wraps an OpenSSL EVP SHA-256 context in Sha256, which also counts the bytes; Finish turns the
 * digest into lowercase hex and reinitializes the context for the next stream. DigestOfFile opens
 * the path without blocking and without following a final link, checks that it is a regular file,
 * and hands the descriptor to DigestOfDescriptor, which feeds it through a Sha256 in 64 KiB reads.
 */
#include "platform/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vesmar {

// Holds the EVP context so the header does not need OpenSSL's; the unique_ptr frees it through
// this destructor.
struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size) {
  // A zero-length update changes neither the hash nor the count.
  if (size == 0) return;
  EVP_DigestUpdate(context_->md, data, size);
  size_ += size;
}

FileDigest Sha256::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest, &length);
  // Each byte gives two digits, high nibble first: 0xA5 becomes "a5", so 32 digest bytes give 64
  // characters.
  static constexpr char kHex[] = "0123456789abcdef";
  FileDigest result{size_, {}};
  for (unsigned int i = 0; i < length; ++i) {
    result.sha256 += kHex[digest[i] >> 4];
    result.sha256 += kHex[digest[i] & 15];
  }
  // Reinitializing and zeroing size_ are what let the object start a new stream after Finish.
  EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
  size_ = 0;
  return result;
}

Status DigestOfFile(const std::filesystem::path& path, FileDigest& digest) {
  // Non-blocking and without following a final link: a pipe or link planted in a recovery
  // folder is reported, never waited on or followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return Status::IoError(errno, "cannot open " + path.string());
  struct stat st {};
  // The type is checked on the descriptor that was opened, so a FIFO opened without blocking is
  // refused here, not read.
  Status read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                    ? DigestOfDescriptor(fd, path.string(), digest)
                    : Status::InvalidArgument(path.string() + " is not a regular file");
  ::close(fd);
  return read;
}

Status DigestOfDescriptor(int fd, const std::string& name, FileDigest& digest) {
  Sha256 sha;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // Other errors return at once and leave `digest` unchanged; a read of 0 is end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::IoError(errno, "cannot read " + name);
    if (n == 0) break;
    sha.Update(buffer.data(), static_cast<std::size_t>(n));
  }
  digest = sha.Finish();
  return Status();
}

}  // namespace vesmar
