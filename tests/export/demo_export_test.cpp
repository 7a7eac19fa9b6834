// The export end to end through the real backup parser.
#include <gtest/gtest.h>

#include <map>

#include "demo/demo_backup.h"
#include "export/export_job.h"
#include "export/export_progress.h"
#include "platform/file_ops.h"
#include "recovery/backup_catalogue.h"
#include "recovery/parser_factory.h"
#include "tests/export/recording_progress.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// A path that cannot be read gives an empty string. A missing output therefore matches only an
// empty source.
std::string Read(const fs::path& path) { return ReadWholeFile(path, 1 << 26).value_or(""); }

// Only media, attachment and app-file records have a file on disk. Any other record in the variant
// gives null and is not counted as a file item.
const fs::path* SourceOf(const RecordRef& ref) {
  if (const auto* p = std::get_if<const MediaFileRecord*>(&ref)) return &(*p)->fullPath;
  if (const auto* p = std::get_if<const AttachmentFileRecord*>(&ref)) return &(*p)->fullPath;
  if (const auto* p = std::get_if<const AppFileRecord*>(&ref)) return &(*p)->fullPath;
  return nullptr;
}

// The count is zero for a folder the export never created.
std::size_t FilesBelow(const fs::path& root) {
  std::size_t n = 0;
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
  return n;
}

TEST(DemoExportTest, EveryReportedFileHoldsItsSourceBytes) {
  fixtures::TempDir dir;
  ASSERT_THAT(demo::WriteDemoBackup(dir / "demo"), IsOk());
  BackupReader backup;
  BackupEntry entry;
  ASSERT_THAT(ReadBackupFolder(dir / "demo", entry), IsOk());
  backup.SetEntry(entry);
  auto parser = CreateParser(ScanSource::Backup, &backup);
  ASSERT_THAT(parser->Open(u""), IsOk());
  ScanResultsModel model;
  ASSERT_THAT(model.RunScan(*parser), IsOk());
  // Every category code from 1 to 11 must be marked complete by the scan.
  for (int code = 1; code <= 11; ++code) EXPECT_TRUE(model.IsCompleted(static_cast<RecoveryCategory>(code)));

  ExportTemplates templates;
  ASSERT_THAT(LoadExportTemplates(DefaultTemplateFolder(), entry.displayName, templates), IsOk());
  testing::RecordingProgress progress;
  ExportJob job(model, *parser, templates, dir / "out");
  const ExportSummary summary = job.Run(progress);
  EXPECT_THAT(summary.result, IsOk());
  EXPECT_EQ(progress.total, model.Statistics().SelectedVisibleItems());
  EXPECT_EQ(progress.Finished().size(), progress.total);

  // Each file item reported as written is there with the bytes of its source.
  std::map<fs::path, fs::path> sources;  // destination -> source
  std::size_t fileItems = 0;
  // Each file item claims the first finished, successful report whose written bytes equal its
  // source and that no other item has claimed. Two items with identical bytes therefore need two
  // separate output files.
  for (const auto& selected : model.Statistics().Entries()) {
    const fs::path* source = SourceOf(selected.record);
    if (!source) continue;
    ++fileItems;
    for (const auto& r : progress.Finished()) {
      if (r.error.ok() && !sources.count(r.name) && Read(r.name) == Read(*source)) {
        sources[r.name] = *source;
        break;
      }
    }
  }
  EXPECT_GT(fileItems, 0u);
  EXPECT_EQ(sources.size(), fileItems);  // every file written, each with its own source's bytes
  std::size_t written = 0;
  // File items are written only into these six folders. Their total must equal the number of file
  // items, so there are no extra or missing copies.
  for (const char* folder :
       {"Camera Roll", "Photo Stream", "App Photos", "App Video", "Message Attachments", "WhatsApp Attachments"})
    written += FilesBelow(dir / "out" / folder);
  EXPECT_EQ(written, fileItems);
}

}  // namespace
}  // namespace vesmar
