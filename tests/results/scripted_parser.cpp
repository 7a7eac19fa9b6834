/*
 * Implements the file copy and CSV dumps of the scripted test parser on real files. CopyOut
 * streams the source to the destination in reads of at most copyChunk bytes. It feeds each chunk
 * to the optional digest and reports a running percentage to the callback, and a nonzero answer
 * from the callback stops the copy. Dump records every requested path in dumpsWritten before
 * answering with dumpResult, so tests see each attempt even when the dump is made to fail.
 */
#include "tests/results/scripted_parser.h"

#include <cerrno>
#include <fstream>
#include <vector>

#include "platform/sha256.h"

namespace vesmar::testing {

namespace fs = std::filesystem;

Status ScriptedParser::CopyOut(const fs::path& source, const fs::path& destination, ItemCallback callback, void* user,
                               Sha256* digest) {
  // Every open or size failure answers IoError with ENOENT, whatever the real cause, and reports
  // it once to the callback at 100 percent.
  const auto fail = [&] {
    const Status failed = Status::IoError(ENOENT, "scripted: cannot copy " + source.string());
    if (callback) callback(user, 100, failed, destination);
    return failed;
  };
  std::error_code ec;
  // An error creating the parent directories is ignored here; it shows up later when the output
  // file cannot be opened.
  fs::create_directories(destination.parent_path(), ec);
  std::ifstream in(source, std::ios::binary);
  if (!in) return fail();
  const auto size = fs::file_size(source, ec);
  if (ec) return fail();
  std::ofstream out(destination, std::ios::binary);
  if (!out) return fail();
  if (size == 0) return Status();
  std::vector<char> chunk(copyChunk);
  std::uintmax_t done = 0;
  while (done < size) {
    in.read(chunk.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(copyChunk, size - done)));
    const auto got = in.gcount();
    if (got <= 0) return Status::Truncated("scripted: the source ended early");
    out.write(chunk.data(), got);
    out.flush();
    if (digest) digest->Update(chunk.data(), static_cast<std::size_t>(got));
    done += static_cast<std::uintmax_t>(got);
    if (callback) {
      // The percentage is truncated: a 150000-byte file in 65536-byte chunks reports 43, 87 and
      // then 100.
      if (const int answer = callback(user, static_cast<int>(done * 100 / size), Status(), destination); answer != 0) {
        return Status::Stopped();
      }
    }
  }
  return Status();
}

Status ScriptedParser::Dump(const std::string& path, const char* what) {
  dumpsWritten.push_back(path);
  if (!dumpResult.ok()) return dumpResult;
  std::ofstream(path, std::ios::binary) << what << " dump\r\n";
  return Status();
}

}  // namespace vesmar::testing
