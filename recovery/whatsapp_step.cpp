#include "recovery/parse_steps.h"
#include "drivers/whatsapp_driver.h"

namespace vesmar {

Status RunParseWhatsApp(ScanSession& session, const DatabaseLocations& db, WhatsAppChatMap& out) {
  session.whatsApp.clear();
  // The driver reports its inner points within the share this step adds.
  Status parsed = RecoverWhatsApp(db.whatsAppChats, session.whatsApp, session.Context());
  out = std::move(session.whatsApp);
  session.whatsApp.clear();
  return session.FinishParseStep(session.stepWidth, std::move(parsed));
}

}  // namespace vesmar
