// The preview column with what users keep the longest: a conversation of 100,000 messages (the
// time until its first page shows) and a 100 MB video (its extraction for the player, which runs
// beside the window under the progress window), as the window does them (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/media_samples.h"
#include "recovery/file_copy.h"
#include "recovery/working_folders.h"
#include "ui/preview_pane.h"
#include "ui/scan_page.h"

namespace vesmar {
namespace {

std::vector<MessageRecord> LongConversation(int count) {
  std::vector<MessageRecord> messages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    MessageRecord& m = messages[static_cast<std::size_t>(i)];
    m.fromMe = i % 2;
    m.date = u"2020-11-22 08:05:09";
    m.contactName = u"Ann Baker";
    m.text = u"A message of a long conversation, long enough to wrap onto a second line of its bubble.";
    m.status = i % 7 == 0 ? RecordStatus::Deleted : RecordStatus::Live;
  }
  return messages;
}

void BM_ShowLongConversation(benchmark::State& state) {
  ScanPage page;
  page.resize(1100, 700);
  page.show();
  PreviewPane& preview = *page.Preview();
  const auto messages = LongConversation(static_cast<int>(state.range(0)));
  preview.SetMode(true, PreviewMode::Conversation);
  for (auto _ : state) {
    preview.ShowConversation(messages, nullptr);
    // Laid out and drawn, as the user sees it.
    QApplication::processEvents();
    benchmark::DoNotOptimize(preview.BubbleCount());
  }
  state.counters["bubbles shown"] = preview.BubbleCount();
}
BENCHMARK(BM_ShowLongConversation)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a plain copy of the same bytes.
void CopyReference(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

void BM_ExtractLargeVideo(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "vesmar-preview-bench";
  std::filesystem::create_directories(folder);
  const auto video = folder / "video";
  std::ofstream(video, std::ios::binary) << demo::MediaBytes(demo::MediaSample::QuickTimeFtyp,
                                                             static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    std::filesystem::path out;
    if (state.range(1) == 0) {
      benchmark::DoNotOptimize(ExtractForPreview(video, out, nullptr, nullptr).ok());
    } else {
      CopyReference(video, folder / "copy");
    }
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExtractLargeVideo)->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesmar

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto data = std::filesystem::temp_directory_path() / "vesmar-preview-bench-data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(data);
  return 0;
}
