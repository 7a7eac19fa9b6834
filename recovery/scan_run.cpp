#include "recovery/scan_run.h"

#include <functional>

namespace vesmar {

Status RunCategorySteps(IPhoneRecoveryParse& parser, ScanResults& r, const std::function<void(int step)>& stepDone) {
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
  int index = 0;
  for (const auto& step : steps) {
    if (Status status = step(); status.stopped()) return status;
    if (stepDone) stepDone(index);
    ++index;
  }
  return Status();
}

}  // namespace vesmar
