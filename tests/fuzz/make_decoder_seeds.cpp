// Writes the seeds of the log, plist and document fuzz targets: write-ahead logs made by SQLite
// (small pages, so a mutation reaches many frames), plists written by libplist in both formats,
// a note body, and the public attributedBody samples when they are present.
#include <plist/plist.h>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/wal_fixture.h"

namespace {

namespace fs = std::filesystem;
using vesmar::fixtures::WriteFileBytes;

// Builds one dictionary that holds a string, bool, date, unsigned integer, real, data, uid, a
// nested array and a non-ASCII string, so both writers below emit each of these node kinds in one
// seed. Each item set or appended becomes part of the dictionary, so only the root returned here
// is freed later.
plist_t SamplePlist() {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Product Version", plist_new_string("17.4"));
  plist_dict_set_item(dict, "IsEncrypted", plist_new_bool(1));
  plist_dict_set_item(dict, "Date", plist_new_date(700000000, 0));
  plist_dict_set_item(dict, "Size", plist_new_uint(123456789));
  plist_dict_set_item(dict, "Ratio", plist_new_real(0.75));
  plist_dict_set_item(dict, "Key", plist_new_data("\x01\x02\x03\x04", 4));
  plist_dict_set_item(dict, "$top", plist_new_uid(7));
  plist_t list = plist_new_array();
  plist_t inner = plist_new_array();
  plist_array_append_item(inner, plist_new_string("deeper"));
  plist_array_append_item(list, inner);
  plist_array_append_item(list, plist_new_string("Ünïcödé"));
  plist_dict_set_item(dict, "Applications", list);
  return dict;
}

std::string Gzip(const std::string& raw) {
  z_stream z{};
  // Adding 16 to a window size of 15 makes zlib write a gzip header and trailer instead of a zlib
  // one, at level 9.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized from deflateBound plus slack, so the single Z_FINISH call below has room
  // for the whole stream; total_out then trims it to the bytes actually written.
  std::string out(deflateBound(&z, raw.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Three folders are required, and the samples folder is optional; any other count prints the
  // usage and returns 64.
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <wal-seeds> <plist-seeds> <document-seeds> [typedstream-samples]\n", argv[0]);
    return 64;
  }
  try {
    const fs::path wal = argv[1], plists = argv[2], documents = argv[3];
    for (const auto& folder : {wal, plists, documents}) fs::create_directories(folder);
    vesmar::fixtures::TempDir work;
    // Each page size works in its own subfolder ("w512", "w1024"), so the two scenarios never
    // share database or log files.
    for (const int pageSize : {512, 1024}) {
      const auto s = vesmar::fixtures::MakeWalScenario(work / ("w" + std::to_string(pageSize)), pageSize);
      WriteFileBytes(wal / ("log-" + std::to_string(pageSize)), s.log);
    }
    WriteFileBytes(wal / "log-uncommitted", vesmar::fixtures::MakeWalScenario(work / "u", 512, true).log);
    WriteFileBytes(wal / "log-restarted", vesmar::fixtures::MakeRestartedWal(work / "r", 512).log);

    plist_t root = SamplePlist();
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &out, &length);
    WriteFileBytes(plists / "sample.xml", std::string(out, length));
    plist_to_xml_free(out);
    // Reset before the binary write, so the null check below sees what plist_to_bin left and not
    // the XML buffer already freed.
    out = nullptr;
    plist_to_bin(root, &out, &length);
    if (!out) throw std::runtime_error("libplist wrote no binary plist");
    WriteFileBytes(plists / "sample.bplist", std::string(out, length));
    plist_to_bin_free(out);
    plist_free(root);
    // Nesting just past the pre-check's limit (256), with a comment, CDATA and a DOCTYPE whose
    // quoted text holds ">": the mutations then cross the limit both ways.
    std::string deep = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//x>y//EN\" \"z\">\n<plist version=\"1.0\">";
    // Even i opens an array holding a comment and CDATA, and odd i opens a dict with a key, so the
    // 257 containers alternate, starting with an array at i = 0.
    for (int i = 0; i < 257; ++i) deep += i % 2 ? "<dict><key>k</key>" : "<array><!-- > --><![CDATA[<a>]]>";
    // Counting back from 256 closes each container in reverse order with the tag that matches its
    // i: i = 256 is even, so "</array>" closes the array opened last.
    for (int i = 256; i >= 0; --i) deep += i % 2 ? "</dict>" : "</array>";
    WriteFileBytes(plists / "deep.xml", deep + "</plist>\n");

    // root { 2: document { 3: note { 2: text, 5: run { 1: 6 }, 5: run { 1: 1, 12: { 1: id, 2: uti } } } } }
    const std::string run1 = "\x08\x06";
    // Each nested part gets its length as a single byte taken from its size(), so every part must
    // stay short enough for one byte to hold its length.
    const std::string info = std::string("\x0a\x02id\x12\x0bpublic.jpeg");
    const std::string run2 = "\x08\x01\x62" + std::string(1, static_cast<char>(info.size())) + info;
    const std::string note = std::string("\x12\x0aTitle\nx\xEF\xBF\xBC") + "\x2a\x02" + run1 + "\x2a" +
                             std::string(1, static_cast<char>(run2.size())) + run2;
    const std::string document = "\x1a" + std::string(1, static_cast<char>(note.size())) + note;
    const std::string proto =
        std::string("\x08\x00\x12", 3) + std::string(1, static_cast<char>(document.size())) + document;
    WriteFileBytes(documents / "note.pb", proto);
    WriteFileBytes(documents / "note.gz", Gzip(proto));
    // Every entry directly in the samples folder is copied into the document seeds, and a name
    // already there is replaced.
    if (argc == 5) {
      for (const auto& entry : fs::directory_iterator(argv[4]))
        fs::copy_file(entry.path(), documents / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    std::printf("seeds written\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
