// A recovery of many photos through the recovery window (the export job on its worker thread,
// every report posted to the window) against the same job run directly, as the command line
// runs it (offscreen).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/backup_builder.h"
#include "export/document_template.h"
#include "export/export_job.h"
#include "export/export_progress.h"
#include "recovery/backup_catalogue.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "results/scan_results_model.h"
#include "ui/recover_window.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// Holds everything BM_Recover needs from one scan: the parser is created over `reader`, so both
// must live together, and `model` holds the scan's results that each recovery exports.
struct Scanned {
  BackupReader reader;
  std::unique_ptr<IPhoneRecoveryParse> parser;
  ScanResultsModel model;
};

fs::path Root() { return fs::temp_directory_path() / "vesmar-recover-bench"; }

// A backup of `photos` pictures of 200 KB, scanned once.
Scanned& ScanOnce(int photos) {
  // Static, so the backup is built and scanned once per process; `done` ignores `photos`, so a
  // later call with another count still returns the first scan.
  static Scanned scanned;
  static bool done = false;
  if (done) return scanned;
  done = true;
  const fs::path folder = Root() / "backup";
  demo::BackupBuilder b(folder, demo::ManifestFormat::Db);
  const std::string jpeg = demo::SampleJpeg(200 * 1024);
  for (int i = 0; i < photos; ++i) {
    char name[64];
    // %05d gives distinct names IMG_00000 to IMG_01999 for 2000 photos.
    std::snprintf(name, sizeof name, "Media/DCIM/100APPLE/IMG_%05d.JPG", i);
    b.AddFile("CameraRollDomain", name, jpeg);
  }
  b.Write();
  BackupEntry entry;
  if (!ReadBackupFolder(folder, entry).ok()) std::abort();
  scanned.reader.SetEntry(entry);
  scanned.parser = CreateParser(ScanSource::Backup, &scanned.reader);
  // Any failure aborts, since a benchmark without a scanned backup would measure nothing.
  if (!scanned.parser->Open(u"").ok() || !scanned.model.RunScan(*scanned.parser).ok()) std::abort();
  return scanned;
}

void BM_Recover(benchmark::State& state) {
  Scanned& s = ScanOnce(static_cast<int>(state.range(0)));
  // A second argument of 1 recovers through the window, 0 runs the export job directly.
  const bool window = state.range(1) == 1;
  ExportTemplates templates;
  if (!LoadExportTemplates(DefaultTemplateFolder(), u"", templates).ok()) std::abort();
  int run = 0;
  for (auto _ : state) {
    // Each iteration writes into its own folder (out0, out1, ...), so no run finds names already
    // taken by an earlier one.
    const fs::path out = Root() / ("out" + std::to_string(run++));
    fs::create_directories(out);
    if (window) {
      RecoverWindow recover(nullptr, s.model, *s.parser, out, u"");
      // Finish as soon as the end page shows.
      QTimer finish;
      // Checked every 5 ms; once IsFinished reports the end page, the finish button is clicked as
      // a user would click it.
      QObject::connect(&finish, &QTimer::timeout, &recover, [&recover] {
        if (recover.IsFinished()) recover.Control<QAbstractButton>(QStringLiteral("FinishBtn"))->click();
      });
      finish.start(5);
      recover.Run();
    } else {
      ExportProgress progress;
      ExportJob job(s.model, *s.parser, templates, out);
      benchmark::DoNotOptimize(job.Run(progress).result.ok());
    }
    // Removing the written files is kept out of the measured time.
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  // The items are photos: iterations times the count, e.g. 2000 per iteration.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Recover)->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesmar

int main(int argc, char** argv) {
  // An overwrite flag of 0 keeps a platform already set in the environment; XDG_DATA_HOME is
  // always replaced so data goes under the bench folder.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto data = vesmar::Root() / "data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The backup, every output folder and the data folder are all under Root(), so one removal
  // clears them.
  std::filesystem::remove_all(vesmar::Root());
  return 0;
}
