#include "recovery/parse_steps.h"
#include "drivers/whatsapp_driver.h"

namespace vesmar {

Status RunParseWhatsApp(ScanSession& session, const DatabaseLocations& db, WhatsAppChatMap& out) {
  session.whatsApp.clear();
  // The driver reports its inner points within the share this step adds. A backup without the
  // app has no database: the category is empty, which is no failure to warn about.
  Status parsed = db.whatsAppChats.empty() ? Status::NotFound("no WhatsApp database")
                                           : RecoverWhatsApp(db.whatsAppChats, session.whatsApp, session.Context());
  out = std::move(session.whatsApp);
  session.whatsApp.clear();
  return session.FinishParseStep(session.stepWidth, std::move(parsed));
}

}  // namespace vesmar
