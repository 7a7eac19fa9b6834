/*
 * Reads Manifest.plist through the bounded backup reader and checks its nesting with CheckPlist
 * before libplist parses it. It then picks IsEncrypted, BackupKeyBag, ManifestKey and
 * Lockdown/ProductVersion out of the top dictionary. ManifestSaysEncrypted wraps the read and
 * keeps only the encryption flag.
 */
#include "recovery/manifest_plist.h"

#include <plist/plist.h>

#include <cstdint>
#include <memory>

#include "platform/backup_file_read.h"
#include "platform/plist_guard.h"

namespace vesmar {

namespace {

// Real manifests are tens of kilobytes; the application list with its icons can make them a few
// megabytes.
constexpr std::uint64_t kMaxManifestPlistSize = 64ull << 20;

// This deleter lets a unique_ptr free the parsed tree on every return.
struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};

// A missing key, a value of another type, or a data node without bytes gives an empty string.
std::string DataOf(plist_t node) {
  if (!PLIST_IS_DATA(node)) return {};
  std::uint64_t length = 0;
  const char* bytes = plist_get_data_ptr(node, &length);
  return bytes ? std::string(bytes, length) : std::string();
}

}  // namespace

Status ReadManifestPlist(const std::filesystem::path& folder, ManifestPlist& out) {
  // `out` is reset first, so every failure leaves all of its fields empty.
  out = {};
  const std::filesystem::path path = folder / "Manifest.plist";
  std::string data;
  if (Status read = ReadBackupFile(folder, "Manifest.plist", kMaxManifestPlistSize, data); !read.ok()) {
    // InvalidData from the read passes through. Other failures become NotFound, with the reason
    // appended unless the read already said NotFound.
    if (read.kind() == Status::Kind::InvalidData) return read;
    return Status::NotFound("no readable " + path.string() +
                            (read.kind() == Status::Kind::NotFound ? "" : ": " + read.message()));
  }
  if (data.empty()) return Status::NotFound("no readable " + path.string() + ": it is empty");
  // libplist recurses into nested containers: a hostile nesting would overflow its stack.
  const PlistCheck checked = CheckPlist({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  if (!checked.ok()) return Status::InvalidData(path.string() + " is damaged: " + checked.message);
  plist_t raw = nullptr;
  // The 64 MiB read cap keeps the size within the 32-bit length that libplist takes.
  plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &raw);
  const std::unique_ptr<void, PlistFree> root(raw);
  if (!PLIST_IS_DICT(raw)) return Status::InvalidData(path.string() + " is no property list");

  // A missing or non-boolean IsEncrypted leaves the flag nullopt.
  if (plist_t flag = plist_dict_get_item(raw, "IsEncrypted"); PLIST_IS_BOOLEAN(flag)) {
    std::uint8_t value = 0;
    plist_get_bool_val(flag, &value);
    out.isEncrypted = value != 0;
  }
  out.backupKeyBag = DataOf(plist_dict_get_item(raw, "BackupKeyBag"));
  out.manifestKey = DataOf(plist_dict_get_item(raw, "ManifestKey"));
  if (plist_t lockdown = plist_dict_get_item(raw, "Lockdown"); PLIST_IS_DICT(lockdown)) {
    if (plist_t version = plist_dict_get_item(lockdown, "ProductVersion"); PLIST_IS_STRING(version)) {
      std::uint64_t length = 0;
      if (const char* text = plist_get_string_ptr(version, &length)) out.productVersion.assign(text, length);
    }
  }
  return Status();
}

// nullopt when the manifest cannot be read; otherwise isEncrypted as read, which is itself nullopt
// without a boolean IsEncrypted.
std::optional<bool> ManifestSaysEncrypted(const std::filesystem::path& folder) {
  ManifestPlist manifest;
  if (!ReadManifestPlist(folder, manifest).ok()) return std::nullopt;
  return manifest.isEncrypted;
}

}  // namespace vesmar
