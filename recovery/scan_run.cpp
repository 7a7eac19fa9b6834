/*
 * Runs the nine category parses of a scan in a fixed order into one results object. After each
 * step its parser's warnings are drained, then its status either ends the run, adds a warning, or
 * is ignored as a missing database.
 */
#include "recovery/scan_run.h"

#include <cerrno>
#include <functional>

namespace vesmar {

Status RunCategorySteps(IPhoneRecoveryParse& parser, ScanResults& r, const std::function<void(int step)>& stepDone) {
  // The order here sets both the run order and the index used for kStepNames and stepDone, so the
  // two arrays must stay in step.
  const std::function<Status()> steps[] = {
      [&] { return parser.CollectCameraRoll(r.cameraRoll, r.photoStream); },
      [&] { return parser.ParseMessages(r.messages); },
      [&] { return parser.CollectMessageAttachments(r.messageAttachments); },
      [&] { return parser.ParseContacts(r.contacts); },
      [&] { return parser.ParseCallHistory(r.calls); },
      [&] { return parser.ParseNotes(r.notes); },
      [&] { return parser.CollectAppFiles(r.appFiles); },
      [&] { return parser.ParseWhatsApp(r.whatsApp); },
      [&] { return parser.CollectWhatsAppAttachments(r.whatsAppAttachments); },
  };
  static constexpr const char* kStepNames[] = {
      "Camera Roll", "Messages", "Message Attachments",  "Contacts", "Call History", "Notes",
      "App Files",   "WhatsApp", "WhatsApp Attachments",
  };
  // Skips texts already in r.warnings, so a repeated warning is listed once.
  const auto warn = [&r](std::string text) {
    for (const auto& known : r.warnings)
      if (known == text) return;
    r.warnings.push_back(std::move(text));
  };
  int index = 0;
  for (const auto& step : steps) {
    Status status = step();
    // Drained before the stop check, so a stopped step's warnings are kept.
    for (auto& text : parser.TakeWarnings()) warn(std::move(text));
    if (status.stopped()) return status;
    // A database that is not in the backup is no failure: the category is simply empty.
    const bool missing =
        status.Is(Status::Kind::NotFound) || (status.Is(Status::Kind::IoError) && status.errorNumber() == ENOENT);
    if (!status.ok() && !missing) warn(std::string(kStepNames[index]) + ": " + status.message());
    if (stepDone) stepDone(index);
    ++index;
  }
  return Status();
}

}  // namespace vesmar
