// Writes the seed databases of the fuzz targets: the fixtures with deleted rows in every place
// carving looks, and the databases of the demo backup (messages, address book, call history,
// notes and WhatsApp, each with deleted rows), and databases with their write-ahead log appended
// (the driver fuzzer reads such an input with the log attached).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "demo/demo_backup.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/wal_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed-folder>\n", argv[0]);
    return 64;
  }
  namespace fs = std::filesystem;
  try {
    const fs::path seeds = argv[1];
    std::size_t count = vesmar::fixtures::WriteCarvingScenarios(seeds).size();
    vesmar::fixtures::TempDir demo;
    if (const vesmar::Status written = vesmar::demo::WriteDemoBackup(demo.path()); !written.ok())
      throw std::runtime_error(written.ToString());
    for (const auto& entry : fs::recursive_directory_iterator(demo.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = vesmar::fixtures::ReadFileBytes(entry.path());
      if (bytes.rfind(std::string("SQLite format 3\0", 16), 0) != 0) continue;
      fs::copy_file(entry.path(), seeds / ("demo-" + entry.path().filename().string() + ".db"),
                    fs::copy_options::overwrite_existing);
      ++count;
    }
    for (const int pageSize : {1024, 4096}) {
      const vesmar::fixtures::WalScenario wal =
          vesmar::fixtures::MakeWalScenario(demo.path() / ("wal" + std::to_string(pageSize)), pageSize, true);
      vesmar::fixtures::WriteFileBytes(seeds / ("wal-" + std::to_string(pageSize) + ".db"), wal.database + wal.log);
      ++count;
    }
    std::printf("%zu seeds in %s\n", count, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
