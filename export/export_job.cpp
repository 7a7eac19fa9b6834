#include "export/export_job.h"

#include <cerrno>
#include <system_error>

#include "base/progress.h"
#include "export/conversation_documents.h"
#include "export/export_folder.h"
#include "export/export_texts.h"
#include "export/html_text.h"
#include "export/record_rows.h"
#include "export/safe_name.h"
#include "export/unique_path.h"
#include "platform/file_ops.h"
#include "platform/text.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

using C = RecoveryCategory;

// Sits between a file copy and the progress: remembers whether the item was ended (a report
// of 100) and whether the copy was told to stop.
struct CopyReports {
  IItemProgress* progress;
  bool ended = false;
  bool stopped = false;

  static int Forward(void* user, int percent, const Status& status, const fs::path& destination) {
    auto* self = static_cast<CopyReports*>(user);
    const int answer = self->progress->OnItemProgress(percent, status, destination);
    if (answer != 0) {
      self->stopped = true;
    } else if (percent >= 100) {
      self->ended = true;
    }
    return answer;
  }
};

fs::path NamedIn(const fs::path& folder, std::u16string_view name) { return folder / PathOf(SafeFileName(name)); }

std::string PersonText(std::u16string_view name, std::u16string_view phone) {
  return HtmlEscape(u"Name: " + std::u16string(name) + u", Phone: " + std::u16string(phone));
}

std::string WithPerson(const std::string& head, std::u16string_view name, std::u16string_view phone) {
  std::string copy = head;
  ReplaceAll(copy, "{|person|}", PersonText(name, phone));
  return copy;
}

}  // namespace

class ExportJob::TallyingProgress final : public IItemProgress {
 public:
  TallyingProgress(IItemProgress& real, CategoryTallies& tallies) : real_(real), tallies_(tallies) {}

  void Begin(RecoveryCategory category, bool deleted) {
    category_ = category;
    deleted_ = deleted;
    counted_ = false;
  }

  void OnExportStarted(std::size_t total) override { real_.OnExportStarted(total); }
  int OnItemProgress(int percent, const Status& status, const fs::path& name) override {
    if (percent >= 100 && !counted_) {
      counted_ = true;
      CategoryTally& tally = tallies_[category_];
      ++(status.ok() ? (deleted_ ? tally.deleted : tally.live) : tally.failed);
    }
    return real_.OnItemProgress(percent, status, name);
  }
  bool Cancelled() const override { return real_.Cancelled(); }
  void OnExportFinished() override { real_.OnExportFinished(); }

 private:
  IItemProgress& real_;
  CategoryTallies& tallies_;
  RecoveryCategory category_ = RecoveryCategory::CameraRoll;
  bool deleted_ = false;
  bool counted_ = false;
};

void ExportJob::Written(const fs::path& path, FileDigest digest, bool complete) {
  files_.push_back({path, std::move(digest), complete});
}

ExportJob::ExportJob(const ScanResultsModel& model, IPhoneRecoveryParse& parser, const ExportTemplates& templates,
                     fs::path outputFolder)
    : model_(model), parser_(parser), templates_(templates), out_(std::move(outputFolder)) {}

ExportSummary ExportJob::Run(IItemProgress& progress) {
  progress_ = &progress;
  stamp_ = ExportStamp(startTime_ != 0 ? startTime_ : std::time(nullptr));
  wideStamp_ = Utf8ToUtf16(stamp_);
  messagesWritten_ = false;
  contacts_ = calls_ = notes_ = Collected{};
  files_.clear();

  ExportSummary summary;
  summary.stamp = stamp_;
  TallyingProgress tally(progress, summary.tallies);
  progress_ = &tally;
  const SelectionStatistics& statistics = model_.Statistics();
  // The backup is read-only to us: not a file is written into its folder.
  if (Status allowed = CheckExportFolder(out_, parser_.SourceFolder()); !allowed.ok()) {
    summary.result = std::move(allowed);
    progress.OnExportStarted(0);
    progress.OnExportFinished();
    progress_ = nullptr;
    return summary;
  }
  MakeFolders(out_).IgnoreError();  // the chosen folder itself; what goes in it is made below
  tally.OnExportStarted(statistics.SelectedVisibleItems());
  for (const auto& entry : statistics.Entries()) {
    if (entry.isGroup || !entry.selected || entry.hidden) continue;
    tally.Begin(entry.category, entry.deleted);
    // Once cancelled no further item is begun; what was collected is still written below.
    if (tally.Cancelled() || ExportEntry(entry).stopped()) {
      summary.result = Status::Stopped();
      break;
    }
  }
  Finish(summary);
  tally.OnExportFinished();
  progress_ = nullptr;
  summary.files = std::move(files_);
  files_.clear();
  return summary;
}

Status ExportJob::ExportEntry(const SelectionStatistics::Entry& entry) {
  const RecordRef& r = entry.record;
  switch (entry.category) {
    case C::CameraRoll:
    case C::PhotoStream:
    case C::WhatsAppAttachments: {
      const auto* file = std::get<const MediaFileRecord*>(r);
      const char* folder = entry.category == C::CameraRoll    ? "Camera Roll"
                           : entry.category == C::PhotoStream ? "Photo Stream"
                                                              : "WhatsApp Attachments";
      return CopyFile(file->fullPath, NamedIn(out_ / folder, file->displayName));
    }
    case C::AppPhotos:
    case C::AppVideos: {
      const auto* file = std::get<const AppFileRecord*>(r);
      const fs::path folder =
          NamedIn(out_ / (entry.category == C::AppPhotos ? "App Photos" : "App Video"), file->appName);
      return CopyFile(file->fullPath, NamedIn(folder, file->displayName));
    }
    case C::MessagesAttachments: {
      const auto* file = std::get<const AttachmentFileRecord*>(r);
      return CopyFile(file->fullPath, NamedIn(out_ / "Message Attachments", file->displayName));
    }
    case C::Messages: return ExportConversation(*std::get<const MessageRecord*>(r));
    case C::WhatsApp: return ExportChat(*std::get<const WhatsAppMessageRecord*>(r));
    case C::Contacts:
      return CollectRow(contacts_, out_ / "Contacts" / stamp_, "Contacts.html",
                        ContactRow(*std::get<const ContactRecord*>(r)));
    case C::CallHistory:
      return CollectRow(calls_, out_ / "CallHistory", "CallHistory_" + stamp_ + ".html",
                        CallRow(*std::get<const CallRecord*>(r)));
    case C::Notes:
      return CollectRow(notes_, out_ / "Notes", "Notes_" + stamp_ + ".html", NoteRow(*std::get<const NoteRecord*>(r)));
  }
  return Status();
}

Status ExportJob::CopyFile(const fs::path& source, const fs::path& wanted) {
  // The copy writes into a name reserved for it, so no other writer can be given the same one.
  fs::path destination = wanted;
  Status reserved = MakeFoldersBeneath(out_, wanted.parent_path());
  if (reserved.ok()) reserved = ReserveNewFile(destination);
  if (!reserved.ok()) return StatusOfAnswer(progress_->OnItemProgress(100, reserved, wanted));

  CopyReports reports{progress_};
  Sha256 sha;
  Status copied = parser_.CopyOut(source, destination, &CopyReports::Forward, &reports, &sha);
  if (reports.stopped) {
    // A half-copied file would pass for a recovered one; the file is ours, made above.
    std::error_code ec;
    fs::remove(destination, ec);
    return Status::Stopped();
  }
  // A failed copy keeps what it wrote (part of a damaged file is still worth having), but an
  // empty reservation is not left behind.
  if (!copied.ok()) RemoveIfEmpty(destination);
  std::error_code ec;
  if (copied.ok() || fs::is_regular_file(fs::symlink_status(destination, ec)))
    Written(destination, sha.Finish(), copied.ok());
  // Every item ends with exactly one report of 100, also when the copy made none (an empty
  // file, or a failure before the first piece).
  if (!reports.ended) return StatusOfAnswer(progress_->OnItemProgress(100, copied, destination));
  return Status();
}

Status ExportJob::ExportConversation(const MessageRecord& row) {
  const std::u16string label = row.contactName.empty() ? u"Unknown" : row.contactName;
  const fs::path folder = out_ / "Message" / PathOf(SafeFileName(label) + u"-" + wideStamp_);
  if (Status made = MakeFoldersBeneath(out_, folder); !made.ok())
    return StatusOfAnswer(progress_->OnItemProgress(100, made, folder));
  messagesWritten_ = true;
  const std::u16string base = row.address.empty() ? label : label + u"(" + row.address + u")";
  const std::u16string safeBase = SafeFileName(base);
  const auto lines = LinesOf(model_.ConversationMessages(row.handleId));

  fs::path text = folder / PathOf(safeBase + u".txt");
  FileDigest textDigest, htmlDigest;
  Status textWritten = WriteConversationText(text, lines, &textDigest);
  if (textWritten.ok()) Written(text, std::move(textDigest));
  fs::path html = folder / PathOf(safeBase + u".html");
  Status page = WriteConversationHtml(html, WithPerson(templates_.messages.head, label, row.address),
                                      templates_.messages.tail, lines, *progress_, textWritten, &htmlDigest);
  if (!htmlDigest.sha256.empty()) Written(html, std::move(htmlDigest));
  return page;
}

Status ExportJob::ExportChat(const WhatsAppMessageRecord& row) {
  std::u16string label = row.memberNames.empty() ? row.memberPhones : row.memberNames + u"(" + row.memberPhones + u")";
  if (row.memberNames.find(u',') != std::u16string::npos) label = row.chatName;  // a group
  if (label.empty()) label = u"Unknown";
  const std::u16string safeLabel = SafeFileName(label);
  const fs::path folder = out_ / "WhatsApp Message" / PathOf(safeLabel + u"-" + wideStamp_);
  if (Status made = MakeFoldersBeneath(out_, folder); !made.ok())
    return StatusOfAnswer(progress_->OnItemProgress(100, made, folder));
  const auto lines = LinesOf(model_.ChatMessages(row.chatId));

  fs::path text = folder / PathOf(safeLabel + u".txt");
  FileDigest textDigest, csvDigest, htmlDigest;
  Status earlier = WriteConversationText(text, lines, &textDigest);
  if (earlier.ok()) Written(text, std::move(textDigest));
  fs::path csv = folder / PathOf(safeLabel + u".csv");
  Status sheet = WriteWhatsAppCsv(csv, lines, &csvDigest);
  if (sheet.ok()) Written(csv, std::move(csvDigest));
  if (earlier.ok()) earlier = std::move(sheet);
  fs::path html = folder / PathOf(safeLabel + u".html");
  Status page = WriteConversationHtml(html, WithPerson(templates_.whatsApp.head, row.memberNames, row.memberPhones),
                                      templates_.whatsApp.tail, lines, *progress_, earlier, &htmlDigest);
  if (!htmlDigest.sha256.empty()) Written(html, std::move(htmlDigest));
  return page;
}

Status ExportJob::CollectRow(Collected& collected, const fs::path& folder, std::string_view documentName,
                             std::string row) {
  if (collected.document.empty()) {
    // The document is created at once, so every item can name the file it went into and a
    // later export in the same second cannot take that name.
    collected.document = folder / documentName;
    std::FILE* file = nullptr;
    collected.created = MakeFoldersBeneath(out_, folder);
    if (collected.created.ok()) collected.created = CreateNewFile(collected.document, file);
    if (file) std::fclose(file);
  }
  collected.rows += row;
  return StatusOfAnswer(progress_->OnItemProgress(100, collected.created, collected.document));
}

void ExportJob::Finish(ExportSummary& summary) {
  if (messagesWritten_) WriteDump(out_ / "Message" / "sms.csv", true, summary);
  WriteCollected(calls_, templates_.calls, summary);
  WriteCollected(notes_, templates_.notes, summary);
  if (!contacts_.rows.empty()) WriteDump(contacts_.document.parent_path() / "Contacts.csv", false, summary);
  WriteCollected(contacts_, templates_.contacts, summary);
}

void ExportJob::WriteCollected(Collected& collected, const DocumentTemplate& document, ExportSummary& summary) {
  if (collected.rows.empty()) return;
  Status written = collected.created;
  FileDigest digest;
  if (written.ok())
    written = WriteDocument(collected.document, {document.head, collected.rows, document.tail}, true, &digest);
  if (written.ok()) Written(collected.document, std::move(digest));
  // A reservation that was never filled is no document.
  if (!written.ok()) RemoveIfEmpty(collected.document);
  summary.documents.push_back({collected.document, std::move(written)});
}

void ExportJob::WriteDump(const fs::path& wanted, bool messages, ExportSummary& summary) {
  // The dump writers create their file themselves; they get a name that is free.
  const fs::path path = MakeUniquePath(wanted);
  Status written = MakeFoldersBeneath(out_, wanted.parent_path());
  if (written.ok())
    written = messages ? parser_.WriteMessagesCsv(path.string()) : parser_.WriteContactsCsv(path.string());
  // The dump writers stream rows straight from the database into their file, so theirs is
  // the one hash taken by reading the file once after it was written.
  FileDigest digest;
  if (written.ok() && DigestOfFile(path, digest).ok()) Written(path, std::move(digest));
  // Rows of a damaged database that were written are kept; an empty file is no dump.
  if (!written.ok()) RemoveIfEmpty(path);
  summary.documents.push_back({path, std::move(written)});
}

}  // namespace vesmar
