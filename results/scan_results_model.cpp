/*
 * Holds one scan's results and derives the list rows and selection statistics from them, one
 * category at a time. RunScan and CompleteStep map each finished step to its categories through
 * the step table. CompleteCategory builds or reorders the category's rows, registers every record
 * with SelectionStatistics by its address, selects them all and applies any deleted-only filter
 * set earlier. The statistics keep addresses into raw_ and the derived vectors, so a completed
 * category's container must stay unchanged until Reset, which clears the statistics together with
 * the containers.
 */
#include "results/scan_results_model.h"

#include "results/display_texts.h"
#include "results/message_format.h"
#include "results/row_preparation.h"

namespace vesmar {

namespace {

using C = RecoveryCategory;

// Indexed by step number. Steps 0 and 6 each complete two categories, and the order inside a step
// is the order of completion.
constexpr C kStep0[] = {C::CameraRoll, C::PhotoStream};
constexpr C kStep1[] = {C::Messages};
constexpr C kStep2[] = {C::MessagesAttachments};
constexpr C kStep3[] = {C::Contacts};
constexpr C kStep4[] = {C::CallHistory};
constexpr C kStep5[] = {C::Notes};
constexpr C kStep6[] = {C::AppPhotos, C::AppVideos};
constexpr C kStep7[] = {C::WhatsApp};
constexpr C kStep8[] = {C::WhatsAppAttachments};
constexpr std::span<const C> kSteps[] = {kStep0, kStep1, kStep2, kStep3, kStep4, kStep5, kStep6, kStep7, kStep8};

// Maps a category's enum value to an index into the 12-entry filter array; any value of 12 or more
// lands in slot 0.
std::size_t Slot(C category) {
  const auto code = static_cast<std::size_t>(category);
  return code < 12 ? code : 0;
}

template <class Records>
void VisitAll(const Records& records, const std::function<void(const RecordRef&)>& visit) {
  // Passes the address of the element inside the container, which is the same key the statistics
  // filed the record under.
  for (const auto& record : records) visit(RecordRef(&record));
}

void VisitApps(const AppFileMap& apps, const std::function<void(const RecordRef&)>& visit) {
  for (const auto& [name, files] : apps) VisitAll(files, visit);
}

// Copies each byte into one UTF-16 unit, which is enough for the ASCII text that SizeText gives.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::span<const RecoveryCategory> CategoriesOfStep(int step) {
  // A step number outside the table gives an empty span, so CompleteStep does nothing for it.
  if (step < 0 || step >= static_cast<int>(std::size(kSteps))) return {};
  return kSteps[step];
}

bool IsFilterableCategory(RecoveryCategory category) {
  return category == C::Messages || category == C::Contacts || category == C::CallHistory || category == C::Notes ||
         category == C::WhatsApp;
}

Status ScanResultsModel::RunScan(IPhoneRecoveryParse& parser) {
  // The callback runs on the calling thread after each step, so categories are completed between
  // steps and not at the end.
  return RunCategorySteps(parser, raw_, [this](int step) { CompleteStep(step); });
}

void ScanResultsModel::CompleteStep(int step) {
  for (const C category : CategoriesOfStep(step)) CompleteCategory(category);
}

std::size_t ScanResultsModel::CompleteCategory(RecoveryCategory category) {
  // Only the first call builds anything; later calls just return the stored count.
  if (!statistics_.HasCategory(category)) {
    switch (category) {
      case C::CameraRoll: statistics_.AddCategory(category, raw_.cameraRoll); break;
      case C::PhotoStream: statistics_.AddCategory(category, raw_.photoStream); break;
      case C::AppPhotos:
      case C::AppVideos:
        // Both app categories come from one split of raw_.appFiles. Without the flag, completing
        // the second category would append every file to the maps again.
        if (!appFilesSplit_) {
          SplitAppFiles(raw_.appFiles, appPhotos_, appVideos_);
          appFilesSplit_ = true;
        }
        statistics_.AddCategory(category, category == C::AppPhotos ? appPhotos_ : appVideos_);
        break;
      case C::Messages:
        // The rows are stored in a member first, because the statistics keep the addresses of
        // these rows.
        conversationRows_ = vesmar::ConversationRows(raw_.messages);
        statistics_.AddCategory(category, conversationRows_);
        break;
      case C::MessagesAttachments: statistics_.AddCategory(category, raw_.messageAttachments); break;
      case C::Contacts:
        // The reorder must happen before registration; moving records afterwards would leave the
        // statistics pointing at the wrong records.
        DeletedFirst(raw_.contacts);
        statistics_.AddCategory(category, raw_.contacts);
        break;
      case C::CallHistory:
        PrepareCallRows(raw_.calls);
        statistics_.AddCategory(category, raw_.calls);
        break;
      case C::Notes:
        DeletedFirst(raw_.notes);
        statistics_.AddCategory(category, raw_.notes);
        break;
      case C::WhatsApp:
        chatRows_ = vesmar::ChatRows(raw_.whatsApp);
        statistics_.AddCategory(category, chatRows_);
        break;
      case C::WhatsAppAttachments: statistics_.AddCategory(category, raw_.whatsAppAttachments); break;
    }
    // Only a category with items is selected, so an empty one stays unchecked.
    if (statistics_.CategoryCounts(category).total > 0) statistics_.SelectCategory(category, true);
    // A filter switched on before the category completed only set the flag, because ForEachRecord
    // visited nothing then. This applies the hiding now.
    if (DeletedOnly(category)) SetDeletedOnly(category, true);  // a filter set before the rows came
  }
  return statistics_.CategoryCounts(category).total;
}

const std::vector<MessageRecord>& ScanResultsModel::ConversationMessages(std::int32_t handleId) const {
  // A static empty vector lets an unknown key still return a reference that stays valid.
  static const std::vector<MessageRecord> kNone;
  const auto it = raw_.messages.find(handleId);
  return it == raw_.messages.end() ? kNone : it->second;
}

const std::vector<WhatsAppMessageRecord>& ScanResultsModel::ChatMessages(std::int32_t chatId) const {
  static const std::vector<WhatsAppMessageRecord> kNone;
  const auto it = raw_.whatsApp.find(chatId);
  return it == raw_.whatsApp.end() ? kNone : it->second;
}

void ScanResultsModel::ForEachRecord(RecoveryCategory category,
                                     const std::function<void(const RecordRef&)>& visit) const {
  // A category that is not yet completed has no prepared rows and is not in the statistics, so it
  // is skipped.
  if (!IsCompleted(category)) return;
  switch (category) {
    case C::CameraRoll: return VisitAll(raw_.cameraRoll, visit);
    case C::PhotoStream: return VisitAll(raw_.photoStream, visit);
    case C::AppPhotos: return VisitApps(appPhotos_, visit);
    case C::AppVideos: return VisitApps(appVideos_, visit);
    case C::Messages: return VisitAll(conversationRows_, visit);
    case C::MessagesAttachments: return VisitAll(raw_.messageAttachments, visit);
    case C::Contacts: return VisitAll(raw_.contacts, visit);
    case C::CallHistory: return VisitAll(raw_.calls, visit);
    case C::Notes: return VisitAll(raw_.notes, visit);
    case C::WhatsApp: return VisitAll(chatRows_, visit);
    case C::WhatsAppAttachments: return VisitAll(raw_.whatsAppAttachments, visit);
  }
}

bool ScanResultsModel::DeletedOnly(RecoveryCategory category) const { return deletedOnly_[Slot(category)]; }

void ScanResultsModel::SetDeletedOnly(RecoveryCategory category, bool on) {
  if (!IsFilterableCategory(category)) return;
  deletedOnly_[Slot(category)] = on;
  // When on, hides each non-deleted record; when off, shows it again. Deleted records are never
  // hidden, and records missing from the statistics are skipped.
  ForEachRecord(category, [&](const RecordRef& ref) {
    const void* key = RecordIdentity(ref);
    const auto* entry = statistics_.Find(key);
    if (entry && !entry->deleted) statistics_.SetHidden(key, on);
  });
}

bool ScanResultsModel::IsChosen(const void* record) const {
  const auto* entry = statistics_.Find(record);
  // A group is never chosen, and neither is a selected record that the filter hides.
  return entry && !entry->isGroup && entry->selected && !entry->hidden;
}

std::u16string ScanResultsModel::StatisticsLine(std::u16string_view format) const {
  // Before any category arrives the line keeps the layout's "0 MB" rather than "0 Bytes".
  const bool nothingYet = statistics_.Root().children.empty();
  const auto size = [&](std::uint64_t bytes) { return nothingYet ? std::u16string(u"0 MB") : Widen(SizeText(bytes)); };
  return FormatMessage(
      format, {size(statistics_.SelectedBytes()), static_cast<std::int64_t>(statistics_.SelectedVisibleItems()),
               size(statistics_.TotalBytes()), static_cast<std::int64_t>(statistics_.TotalItems())});
}

std::u16string ScanResultsModel::FilterCountText(RecoveryCategory category) const {
  // The count is of deleted records whether the filter is on or off. It is 0 for an uncompleted
  // category, because CategoryCounts returns empty counts.
  return FormatMessage(u"Files Filtered: %d item(s)",
                       {static_cast<std::int64_t>(statistics_.CategoryCounts(category).deleted)});
}

std::size_t ScanResultsModel::TreeCount(RecoveryCategory category) const {
  return statistics_.CategoryCounts(category).total;
}

bool ScanResultsModel::RecoverEnabled(bool idleOrPaused) const {
  return idleOrPaused && statistics_.SelectedVisibleItems() > 0;
}

void ScanResultsModel::Reset() {
  // Clears the statistics together with the containers, so no entry keeps an address into the
  // emptied vectors.
  statistics_.Clear();
  raw_ = ScanResults{};
  appPhotos_.clear();
  appVideos_.clear();
  // Lets the next scan's app files be split again.
  appFilesSplit_ = false;
  conversationRows_.clear();
  chatRows_.clear();
  deletedOnly_.fill(false);
}

}  // namespace vesmar
