/*
 * Builds backup folders for the window tests and measures, without any window, what the engine
 * finds in a folder or on the connected device, so a test can compare what the window shows with
 * these numbers. The two counting entry points open a parser for their source and hand it to one
 * shared step, which runs a full scan through a ScanResultsModel and folds its raw results into
 * per-category totals. The view helpers read node counts and find rows through the views' models,
 * and click the way a mouse would, on the viewport at a point worked out from the item's
 * rectangle.
 */
#include "tests/ui/flow_support.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include "device/device_backup.h"
#include "recovery/backup_catalogue.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "results/row_preparation.h"
#include "results/scan_results_model.h"
#include "demo/backup_builder.h"
#include "tests/fixtures/backup_encryptor.h"
#include "demo/demo_backup.h"

namespace vesmar::test {

namespace fs = std::filesystem;
using C = RecoveryCategory;

fs::path CatalogueFolder() { return CatalogueRoot(); }

void WriteEncryptedCopy(const fs::path& plain, const fs::path& encryptedFolder, const std::string& name,
                        const std::string& password, std::uint32_t keyRounds) {
  fixtures::EncryptionOptions options;
  options.password = password;
  options.dpIterations = keyRounds;
  fixtures::EncryptBackup(plain, encryptedFolder, options);
  // Another name, so that the two rows can be told apart.
  std::stringstream info;
  info << std::ifstream(encryptedFolder / "Info.plist").rdbuf();
  std::string text = info.str();
  const std::string demo = "Demo iPhone";
  // The next search starts `name.size()` past the replacement, so a name that itself contains
  // "Demo iPhone" is not matched again and the loop ends.
  for (auto at = text.find(demo); at != std::string::npos; at = text.find(demo, at + name.size())) {
    text.replace(at, demo.size(), name);
  }
  std::ofstream(encryptedFolder / "Info.plist", std::ios::trunc) << text;
}

void WriteLargeCameraRoll(const fs::path& folder, int photos) {
  demo::BackupBuilder b(folder, demo::ManifestFormat::Db);
  b.info().displayName = "Large iPhone";
  const std::string jpeg = demo::SampleJpeg(600);
  for (int i = 0; i < photos; ++i) {
    char name[64];
    // Five-digit numbering gives IMG_00000.JPG, IMG_00001.JPG and so on; every picture holds the
    // same JPEG bytes.
    std::snprintf(name, sizeof name, "Media/DCIM/100APPLE/IMG_%05d.JPG", i);
    b.AddFile("CameraRollDomain", name, jpeg);
  }
  b.Write();
}

namespace {

EngineCounts CountScan(IPhoneRecoveryParse& parser, const std::u16string& password) {
  EngineCounts counts;
  // If the password is rejected or the scan fails, the counts stay empty: an empty map, zero
  // conversations and no statistics line.
  if (!parser.Open(password).ok()) return counts;
  ScanResultsModel model;
  if (!model.RunScan(parser).ok()) return counts;
  const ScanResults& r = model.Raw();
  std::size_t messages = 0;
  // Messages and WhatsApp count single messages summed over all conversations, not the
  // conversations themselves.
  for (const auto& [key, list] : r.messages) messages += list.size();
  std::size_t chats = 0;
  for (const auto& [key, list] : r.whatsApp) chats += list.size();
  AppFileMap photos, videos;
  SplitAppFiles(r.appFiles, photos, videos);
  auto files = [](const AppFileMap& apps) {
    std::size_t n = 0;
    for (const auto& [name, list] : apps) n += list.size();
    return n;
  };
  counts.records = {{C::CameraRoll, r.cameraRoll.size()},
                    {C::PhotoStream, r.photoStream.size()},
                    {C::AppPhotos, files(photos)},
                    {C::AppVideos, files(videos)},
                    {C::Messages, messages},
                    {C::MessagesAttachments, r.messageAttachments.size()},
                    {C::Contacts, r.contacts.size()},
                    {C::CallHistory, r.calls.size()},
                    {C::Notes, r.notes.size()},
                    {C::WhatsApp, chats},
                    {C::WhatsAppAttachments, r.whatsAppAttachments.size()}};
  for (const auto& [key, list] : r.messages) {
    if (list.empty()) continue;
    // Only non-empty conversations count. A conversation adds one to deletedConversations if any
    // of its messages is deleted; the break keeps a conversation with three deleted messages
    // counting once.
    ++counts.conversations;
    for (const auto& m : list) {
      if (m.status == RecordStatus::Deleted) {
        ++counts.deletedConversations;
        break;
      }
    }
  }
  counts.statisticsLine = model.StatisticsLine();
  return counts;
}

}  // namespace

EngineCounts CountWithEngine(const fs::path& folder, const std::u16string& password) {
  BackupReader backup;
  BackupEntry entry;
  // An unreadable folder gives the same empty counts as a failed scan.
  if (!ReadBackupFolder(folder, entry).ok()) return {};
  backup.SetEntry(entry);
  return CountScan(*CreateParser(ScanSource::Backup, &backup), password);
}

EngineCounts CountDeviceWithEngine() {
  DeviceBackup& driver = DeviceBackup::GetInstance();
  bool willEncrypt = false;
  // If no device connects, the result is empty and no disconnect is needed.
  if (!driver.Connect(willEncrypt).ok()) return {};
  EngineCounts counts = CountScan(*CreateParser(ScanSource::Device, nullptr), {});
  driver.Disconnect();
  return counts;
}

long NodeCount(const QString& text) {
  // The count must be a parenthesised number at the very end: "Messages (12)" gives 12, while
  // "Messages" and "(12) Messages" both give -1.
  static const QRegularExpression count(QStringLiteral("\\((\\d+)\\)$"));
  const auto match = count.match(text);
  return match.hasMatch() ? match.captured(1).toLong() : -1;
}

void ClickRow(QAbstractItemView* view, int row) {
  const int column = view->model()->columnCount() > 1 ? 1 : 0;  // clear of the check box
  const QRect rect = view->visualRect(view->model()->index(row, column));
  // The click goes through the viewport at the cell's centre, so it takes the same path as a real
  // mouse click rather than setting the selection directly.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
  // Scrolling first keeps the item's rectangle on screen, so the click lands on the node and not
  // outside the viewport.
  tree->scrollToItem(node);
  // Right of the check box and the icon: on the node's text.
  const QRect rect = tree->visualItemRect(node);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 10, rect.center().y()));
}

int RowWithText(QAbstractItemView* view, const QString& text) {
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    // Only the display text of column 0 is compared, exactly and case-sensitively; with several
    // equal texts the first row wins.
    if (view->model()->index(row, 0).data().toString() == text) return row;
  }
  return -1;
}

}  // namespace vesmar::test
