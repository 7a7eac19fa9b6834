/*
 * Helpers shared by the decryption tests for files, hex and hashing. Sha256Hex hashes with OpenSSL
 * and formats the digest through Hex. Snapshot reads a whole folder tree with ReadFile, so two
 * outputs can be compared as maps.
 */
#include "tests/decrypt/support.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

namespace vesmar::testing_support {

namespace fs = std::filesystem;

// VESMAR_ANCHORS is a path fixed when the tests are built.
fs::path Anchors() { return VESMAR_ANCHORS; }

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The high four bits come first, so the byte 0xAB becomes "ab".
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Each pass reads two characters per byte, so "0a1f" gives the bytes 0x0a and 0x1f. A trailing
  // odd character is dropped, and std::stoi throws when a pair has no leading hex digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  return Hex(digest, n);
}

std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  // Keys are full paths, and folders and other non-regular entries are skipped.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path()] = ReadFile(e.path());
  return files;
}

bool RecordingReporter::Warned(const std::string& part) const {
  // Matches any part of a warning, not the whole text.
  for (const auto& w : warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace vesmar::testing_support
