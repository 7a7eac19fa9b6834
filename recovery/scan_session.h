// State of one scan that both sources share: the progress scale, the marks handed from a
// parse to its dump writer, and the grouped results.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/progress.h"
#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// Where the databases of the scanned backup are read, each with its write-ahead log.
struct DatabaseLocations {
  DatabaseFile addressBook;
  DatabaseFile messages;
  DatabaseFile notes;      // notes.sqlite of the older Notes app
  DatabaseFile noteStore;  // NoteStore.sqlite
  DatabaseFile callHistory;
  DatabaseFile whatsAppChats;
};

struct ScanSession {
  ProgressCallback callback = nullptr;
  void* user = nullptr;
  std::int32_t progressReached = 0;
  std::int32_t stepWidth = 0;
  std::int32_t newSchema = 0;
  // Highest live rowids seen by the message and contact parses; the dumps number deleted rows
  // after them.
  std::uint64_t messageMark = 20000;
  std::uint64_t contactMark = 20000;
  MessageMap messages;
  WhatsAppChatMap whatsApp;

  // Reports `percent`: Stopped when the callback asked to stop, else ok (also without a callback).
  Status Report(int percent) const { return StatusOfAnswer(callback ? callback(user, percent) : 0); }

  ParseContext Context() const { return {newSchema, callback, user, progressReached, stepWidth}; }

  // End of a parse step: adds its share to the progress reached and reports it. A stop answered
  // there makes the step Stopped; otherwise the step ends with the parse's own status.
  Status FinishParseStep(std::int32_t share, Status parsed) {
    progressReached += share;
    Status answer = Report(progressReached);
    return answer.ok() ? parsed : answer;
  }
};

}  // namespace vesmar
