// The data list with a category of many rows: showing it, switching the deleted-items filter,
// and drawing a screenful of it, as the window does (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "results/scan_results_model.h"
#include "toolkit/list_ex.h"
#include "ui/result_list_model.h"

namespace vesmar {
namespace {

// `count` contacts, every third deleted.
void FillContacts(ScanResultsModel& results, int count) {
  // Fills the raw contacts directly and then marks the category complete, so the list sees
  // finished results without a scan.
  auto& contacts = results.Raw().contacts;
  contacts.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ContactRecord& c = contacts[static_cast<std::size_t>(i)];
    const std::string n = std::to_string(i);
    // The digits of to_string are ASCII, so copying its chars one by one into a u16string gives
    // the same text.
    c.name = u"Contact " + std::u16string(n.begin(), n.end());
    c.phones = u"+1 555 01" + std::u16string(n.begin(), n.end());
    // Indexes 0, 3, 6, ... are deleted: 33,334 of 100,000 rows.
    c.status = i % 3 == 0 ? RecordStatus::Deleted : RecordStatus::Live;
  }
  results.CompleteCategory(RecoveryCategory::Contacts);
}

void BM_ShowCategory(benchmark::State& state) {
  ScanResultsModel results;
  FillContacts(results, static_cast<int>(state.range(0)));
  ResultListModel model(results);
  for (auto _ : state) {
    // Shows the same category again each iteration; rowCount is read so the work cannot be
    // optimized away.
    model.ShowCategory(RecoveryCategory::Contacts);
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_ShowCategory)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ToggleDeletedOnly(benchmark::State& state) {
  ScanResultsModel results;
  FillContacts(results, static_cast<int>(state.range(0)));
  ResultListModel model(results);
  model.ShowCategory(RecoveryCategory::Contacts);
  bool on = false;
  for (auto _ : state) {
    // Alternates each iteration, so every run measures a real change of the filter followed by
    // Refilter.
    on = !on;
    results.SetDeletedOnly(RecoveryCategory::Contacts, on);
    model.Refilter();
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_ToggleDeletedOnly)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A screenful drawn from the middle of the list, as scrolling does.
void BM_DrawScreenful(benchmark::State& state) {
  ScanResultsModel results;
  FillContacts(results, static_cast<int>(state.range(0)));
  ResultListModel model(results);
  model.ShowCategory(RecoveryCategory::Contacts);
  ListEx list;
  list.SetItemHeight(30);
  list.setModel(&model);
  list.resize(720, 600);
  list.show();
  int row = 0;
  for (auto _ : state) {
    // Steps 4999 rows at a time, wrapping at rowCount: with 100,000 rows it visits 4999, 9998,
    // ..., so each scroll lands far from the screenful drawn before.
    row = (row + 4999) % model.rowCount();
    list.scrollTo(model.index(row, 0));
    // grab renders the viewport into a pixmap, which forces the visible rows to be drawn.
    benchmark::DoNotOptimize(list.viewport()->grab());
  }
}
BENCHMARK(BM_DrawScreenful)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesmar

int main(int argc, char** argv) {
  // An overwrite flag of 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
