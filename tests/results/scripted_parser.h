// A parser whose scan hands out prepared containers and whose file copy and database dumps
// work on real files, for tests of what consumes a scan (results model, export, print).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "recovery/phone_recovery_parse.h"
#include "recovery/scan_run.h"

namespace vesmar::testing {

class ScriptedParser final : public IPhoneRecoveryParse {
 public:
  ScanResults script;   // what the steps deliver
  int stopAtStep = -1;  // index (0-8) of the step that ends Stopped
  std::size_t copyChunk = 65536;
  Status dumpResult;  // what WriteMessagesCsv / WriteContactsCsv answer
  std::vector<std::string> dumpsWritten;

  ScanSource Source() const override { return ScanSource::Backup; }
  void SetProgressCallback(ProgressCallback, void*) override {}
  Status Open(const std::u16string&) override { return Status(); }
  Status CollectCameraRoll(MediaFileList& roll, MediaFileList& stream) override {
    roll = script.cameraRoll;
    stream = script.photoStream;
    return Answer(0);
  }
  Status ParseMessages(MessageMap& m) override {
    m = script.messages;
    return Answer(1);
  }
  Status CollectMessageAttachments(AttachmentFileList& a) override {
    a = script.messageAttachments;
    return Answer(2);
  }
  Status ParseContacts(std::vector<ContactRecord>& c) override {
    c = script.contacts;
    return Answer(3);
  }
  Status ParseCallHistory(std::vector<CallRecord>& c) override {
    c = script.calls;
    return Answer(4);
  }
  Status ParseNotes(std::vector<NoteRecord>& n) override {
    n = script.notes;
    return Answer(5);
  }
  Status CollectAppFiles(AppFileList& a) override {
    a = script.appFiles;
    return Answer(6);
  }
  Status ParseWhatsApp(WhatsAppChatMap& w) override {
    w = script.whatsApp;
    return Answer(7);
  }
  Status CollectWhatsAppAttachments(MediaFileList& a) override {
    a = script.whatsAppAttachments;
    return Answer(8);
  }
  Status ExtractForPreview(const std::filesystem::path&, std::filesystem::path&, PercentCallback, void*) override {
    return Status::InvalidData("scripted: no preview");
  }
  // Copies in chunks, reporting after each one; an IoError with one report when a file cannot be
  // opened; an empty file gives ok without a report.
  Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
                 void* user, Sha256* digest) override;
  Status WriteMessagesCsv(const std::string& path) override { return Dump(path, "messages"); }
  Status WriteContactsCsv(const std::string& path) override { return Dump(path, "contacts"); }

 private:
  Status Answer(int step) const { return step == stopAtStep ? Status::Stopped() : Status(); }
  Status Dump(const std::string& path, const char* what);
};

}  // namespace vesmar::testing
