#include "ui/player_session.h"

#include <QElapsedTimer>
#include <QThread>

#include "platform/process.h"
#include "results/preview_content.h"

namespace vesmar {

namespace {

constexpr int kReadSliceMs = 50;
// A player that has said nothing within this time is taken as one that cannot play the file.
constexpr qint64 kStartLimitMs = 20000;
constexpr std::size_t kOutputLimit = 1 << 16;

}  // namespace

PlayerSession::PlayerSession(std::filesystem::path program, std::filesystem::path file, QObject* parent)
    : QObject(parent), program_(std::move(program)), file_(std::move(file)) {}

PlayerSession::~PlayerSession() {
  stop_.store(true);
  if (thread_) thread_->wait();
}

void PlayerSession::Start() {
  if (thread_) return;
  thread_ = QThread::create([this] { Run(); });
  thread_->setParent(this);
  thread_->start();
}

void PlayerSession::Run() {
  ChildProcess player;
  if (player.Start(program_, {file_.string()}) != 0) {
    emit failed();
    return;
  }
  std::string output;
  bool plays = false;
  QElapsedTimer clock;
  clock.start();
  while (!stop_.load()) {
    std::string got;
    const auto read = player.ReadOutput(got, kOutputLimit, kReadSliceMs);
    if (!plays) {
      if (output.size() < kOutputLimit) output += got;
      if (PlayerOutputShowsPlaying(output)) {
        plays = true;
        emit playing();
      } else if (read == ChildProcess::ReadStatus::End || read == ChildProcess::ReadStatus::Error ||
                 clock.elapsed() > kStartLimitMs) {
        emit failed();
        break;
      }
    }
    // Once it plays, its output is drained so that it never blocks on a full pipe.
    if (read == ChildProcess::ReadStatus::End || read == ChildProcess::ReadStatus::Error) break;
  }
  // Leaving ends the player (the preview moved on, or the program ends); a player that ended by
  // itself is only reaped.
  player.Terminate(500);
}

}  // namespace vesmar
