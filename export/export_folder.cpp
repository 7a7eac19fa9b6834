/*
 * Resolves the output and backup paths to absolute, link-resolved forms and refuses an output
 * folder that is the backup folder or lies beneath it.
 */
#include "export/export_folder.h"

#include <system_error>

namespace vesmar {

namespace fs = std::filesystem;

Status CheckExportFolder(const fs::path& output, const fs::path& backup) {
  if (backup.empty() || output.empty()) return Status();
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(output, ec), ec);
  if (ec) return Status();  // not resolvable: creating it fails later with its own reason
  const fs::path source = fs::weakly_canonical(fs::absolute(backup, ec), ec);
  if (ec) return Status();
  const fs::path relative = out.lexically_relative(source);
  // An empty relative path means the two have different roots, "." means the same folder, and ".."
  // first means outside; /b/x against /b gives "x", so it is inside.
  const bool inside = !relative.empty() && (relative == "." || *relative.begin() != "..");
  if (!inside) return Status();
  return Status::InvalidArgument("the output folder " + output.string() + " lies inside the backup folder " +
                                 backup.string() + ": the backup is never written to; choose another folder");
}

}  // namespace vesmar
