// SHA-256 of what is written, computed as the bytes pass (OpenSSL), and of a file already on
// disk for checking a recovery later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace vesmar {

// A file's size and SHA-256 (64 lowercase hex digits).
struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest of everything given since construction or the last Finish, which starts anew.
  FileDigest Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t size_ = 0;
};

// Reads `path` once, in bounded chunks. IoError when it cannot be opened or read;
// InvalidArgument when it is not a regular file.
Status DigestOfFile(const std::filesystem::path& path, FileDigest& digest);
// The same from an open descriptor to its end (`name` is for messages); the caller closes it.
Status DigestOfDescriptor(int fd, const std::string& name, FileDigest& digest);

}  // namespace vesmar
