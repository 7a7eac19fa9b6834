// Recovery of the selected items of a scan into a folder: files copied out of the backup,
// conversations as HTML, text (and CSV for WhatsApp), contacts, calls and notes collected into
// one document each, and the message and contact databases dumped as CSV.
//
// Output tree (out = the chosen folder, <stamp> = local start time YYYYMMDDhhmmss):
//   Camera Roll/, Photo Stream/, Message Attachments/, WhatsApp Attachments/   the files
//   App Photos/<app>/, App Video/<app>/                                        app files
//   Message/<name>-<stamp>/<name>(<address>).txt|.html, Message/sms.csv
//   WhatsApp Message/<label>-<stamp>/<label>.txt|.csv|.html
//   Contacts/<stamp>/Contacts.html|Contacts.csv
//   CallHistory/CallHistory_<stamp>.html, Notes/Notes_<stamp>.html
// Nothing that exists is replaced: a taken name gets "(1)", "(2)", ...
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "export/document_template.h"
#include "export/item_progress.h"
#include "export/written_files.h"
#include "recovery/phone_recovery_parse.h"
#include "results/scan_results_model.h"

namespace vesmar {

struct ExportSummary {
  Status result;  // ok when finished, Stopped when cancelled
  std::string stamp;
  // Collected documents (contacts, calls, notes) and database dumps, with their results; these
  // are not items of the progress.
  struct Document {
    std::filesystem::path path;
    Status result;
  };
  std::vector<Document> documents;
  // Every file this run wrote (items and documents), and the items per category.
  std::vector<WrittenFile> files;
  CategoryTallies tallies;
};

class ExportJob {
 public:
  // The model, parser and templates must outlive Run; the model must not change during it.
  ExportJob(const ScanResultsModel& model, IPhoneRecoveryParse& parser, const ExportTemplates& templates,
            std::filesystem::path outputFolder);

  // The moment the stamp is made of (default: when Run starts).
  void SetStartTime(std::time_t when) { startTime_ = when; }

  // Exports every selected, visible record in the statistics' order. Runs on the caller's
  // thread (the export worker); reports through `progress`.
  ExportSummary Run(IItemProgress& progress);

 private:
  struct Collected {
    std::filesystem::path document;  // created at the first row, filled at the end
    Status created;
    std::string rows;
  };

  // Each ends Stopped when the export was cancelled during the item; any other failure of the
  // item is told in its report and the export goes on.
  Status ExportEntry(const SelectionStatistics::Entry& entry);
  Status CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);
  Status ExportConversation(const MessageRecord& row);
  Status ExportChat(const WhatsAppMessageRecord& row);
  Status CollectRow(Collected& collected, const std::filesystem::path& folder, std::string_view documentName,
                    std::string row);
  void Finish(ExportSummary& summary);
  void WriteCollected(Collected& collected, const DocumentTemplate& document, ExportSummary& summary);
  void WriteDump(const std::filesystem::path& wanted, bool messages, ExportSummary& summary);

  // Forwards the item reports and counts each item's end in its category.
  class TallyingProgress;
  void Written(const std::filesystem::path& path, FileDigest digest, bool complete = true);

  const ScanResultsModel& model_;
  IPhoneRecoveryParse& parser_;
  const ExportTemplates& templates_;
  std::filesystem::path out_;
  std::time_t startTime_ = 0;

  // Per run.
  IItemProgress* progress_ = nullptr;
  std::string stamp_;
  std::u16string wideStamp_;
  bool messagesWritten_ = false;
  std::vector<WrittenFile> files_;
  Collected contacts_, calls_, notes_;
};

}  // namespace vesmar
