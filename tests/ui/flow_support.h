// Helpers of the window tests that drive the whole flow: backups in the catalogue folder, what
// the engine itself finds in them, and clicks on list rows and tree nodes as a user makes them.
#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "recovery/recovery_category.h"

class QAbstractItemView;
class QTreeWidget;
class QTreeWidgetItem;

namespace vesmar::test {

// The folder the program lists backups from (under the test's own XDG_DATA_HOME).
std::filesystem::path CatalogueFolder();

// Writes an encrypted copy of the plain backup `plain` into `encrypted`, named `name` in its
// Info.plist; `keyRounds` rounds of its key derivation make its decryption slow or quick.
void WriteEncryptedCopy(const std::filesystem::path& plain, const std::filesystem::path& encrypted,
                        const std::string& name, const std::string& password, std::uint32_t keyRounds = 10);

// A plain backup with `photos` camera roll pictures, so that a scan takes a while.
void WriteLargeCameraRoll(const std::filesystem::path& folder, int photos);

// What the engine itself finds in a backup, without any window: the records of each category
// (Messages and WhatsApp: their messages), and the items the statistics count.
struct EngineCounts {
  std::map<RecoveryCategory, std::size_t> records;
  std::size_t conversations = 0;  // Messages rows
  std::size_t deletedConversations = 0;
  std::u16string statisticsLine;  // of everything selected, as after a scan
};
EngineCounts CountWithEngine(const std::filesystem::path& folder, const std::u16string& password = {});
// The same for a scan of the connected device (the driver is left disconnected).
EngineCounts CountDeviceWithEngine();

// The count a tree node shows: "Messages (12)" gives 12, anything else -1.
long NodeCount(const QString& text);

// A click in the middle of a row or a node, as a user makes it.
void ClickRow(QAbstractItemView* view, int row);
void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node);
// The row whose first column reads `text`, or -1.
int RowWithText(QAbstractItemView* view, const QString& text);

}  // namespace vesmar::test
