// One run of a player ("Player" for video, "Player1" for audio) on a thread of its own: the
// thread starts it, watches its output for the sign that it plays, and ends it when the session
// goes (another preview, the program's end). Only that thread touches the process.
#pragma once

#include <QObject>

#include <atomic>
#include <filesystem>

class QThread;

namespace vesmar {

class PlayerSession : public QObject {
  Q_OBJECT
 public:
  PlayerSession(std::filesystem::path program, std::filesystem::path file, QObject* parent = nullptr);
  ~PlayerSession() override;  // ends the player and waits for the thread

  void Start();

 signals:
  // Queued to the window: the player plays, or it ended (or could not start) before it did.
  void playing();
  void failed();

 private:
  void Run();

  std::filesystem::path program_;
  std::filesystem::path file_;
  std::atomic<bool> stop_{false};
  QThread* thread_ = nullptr;
};

}  // namespace vesmar
