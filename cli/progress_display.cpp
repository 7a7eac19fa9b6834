/*
 * Draws progress to one FILE. On a terminal it shows a 40-cell bar redrawn in place with a
 * carriage return; elsewhere it writes one "progress N%" line per change. last_ lets Show skip
 * repeats, and Note ends the bar line and resets last_ so the next percent is drawn. Finish prints
 * the 100% that Show never reaches.
 */
#include "cli/progress_display.h"

#include "cli/stop_signals.h"

#include <unistd.h>

#include <algorithm>

namespace vesmar::cli {

ProgressDisplay::ProgressDisplay(std::FILE* out, bool quiet, const char* label)
    : out_(out), quiet_(quiet), terminal_(isatty(fileno(out)) != 0), label_(label) {}

void ProgressDisplay::Show(int percent) {
  if (quiet_) return;
  percent = std::clamp(percent, 0, 99);
  if (percent == last_) return;
  last_ = percent;
  if (terminal_) {
    constexpr std::size_t kWidth = 40;
    // For example, 57% gives 57*40/100 = 22 filled cells and 18 spaces.
    const std::size_t filled = static_cast<std::size_t>(percent) * kWidth / 100;  // percent is 0 to 99 here
    std::fprintf(out_, "\r%s [%s%s] %3d%%", label_, std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent);
  } else {
    std::fprintf(out_, "progress %d%%\n", percent);
  }
  std::fflush(out_);
}

void ProgressDisplay::Note(const std::string& text) {
  if (quiet_) return;
  if (terminal_ && last_ >= 0) std::fputc('\n', out_);
  std::fprintf(out_, "%s\n", text.c_str());
  last_ = -1;
  std::fflush(out_);
}

void ProgressDisplay::Finish() {
  if (quiet_) return;
  if (terminal_) {
    std::fprintf(out_, "\r%s [%s] 100%%\n", label_, std::string(40, '#').c_str());
  } else {
    std::fprintf(out_, "progress 100%%\n");
  }
  std::fflush(out_);
}

int ProgressDisplay::Callback(void* user, int percent) {
  static_cast<ProgressDisplay*>(user)->Show(percent);
  // A stop signal stops the work as the user's stop does: at this report.
  return StopRequested() ? 1 : 0;
}

}  // namespace vesmar::cli
