/*
 * Loads the language named in config.ini (English when none is named) into a table of sections by
 * name. Texts are served from that table under one process-wide mutex. The apply calls walk a copy
 * of a section, so controls are set without holding the lock. The user's own choices (recovery
 * folder, UTC dates) go through an INI file in the app folder, opened afresh on each call.
 */
#include "ui/settings.h"

#include <QLayout>
#include <QSettings>
#include <QWidget>

#include "platform/data_folders.h"
#include "platform/profile.h"
#include "recovery/working_folders.h"
#include "toolkit/control_text.h"
#include "toolkit/control_lookup.h"

namespace vesmar {
namespace {

constexpr std::size_t kLanguageNameLimit = 63;

// A function-local static, so the mutex exists before the static Settings is first built, whatever
// the order of static initialisation.
std::mutex& TextMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Settings& Settings::Instance() {
  // config.ini and Languages/ sit together: beside a build's executable, or in the installed data folder.
  static Settings settings(ProgramDataPath("config.ini").parent_path());
  return settings;
}

Settings::Settings(const std::filesystem::path& programFolder)
    : settingsFile_(programFolder / "config.ini"), languageFolder_(programFolder / "Languages") {
  language_ = QString::fromStdString(
      ReadProfileString(settingsFile_, "DefaultLanguage", "Default", "English", kLanguageNameLimit));
  LoadLanguageFile();
}

void Settings::LoadLanguageFile() {
  std::lock_guard lock(TextMutex());
  // Cleared first, so a reload keeps no texts of the language read before.
  table_.clear();
  const auto file = languageFolder_ / (language_.toStdString() + ".ini");
  for (const ProfileSection& section : ReadProfile(file)) {
    TextTable& texts = table_[QString::fromStdString(section.name)];
    for (const auto& [key, value] : section.lines) {
      texts.emplace(QString::fromStdString(key), QString::fromStdString(value));  // first wins
    }
  }
}

TextTable& Settings::Section(const QString& name) {
  std::lock_guard lock(TextMutex());
  return table_[name];
}

QString Settings::Text(TextTable& section, const QString& key) {
  std::lock_guard lock(TextMutex());
  return section[key];
}

TextTable Settings::SectionCopy(const QString& name) {
  // Section takes and releases the lock on its own, so the copy locks again. std::map never moves
  // its nodes, so the reference stays valid in between.
  TextTable& section = Section(name);
  std::lock_guard lock(TextMutex());
  return section;
}

void Settings::ApplySectionToWindow(const QString& name, QWidget* window) {
  for (const auto& [key, text] : SectionCopy(name)) {
    QWidget* control = FindControl(window, key);
    if (!control) continue;
    if (control->isEnabled()) {
      SetControlText(control, text);
    } else {
      control->setEnabled(true);
      SetControlText(control, text);
      control->setEnabled(false);
    }
    // A new text can change the control's size hint; invalidating the parent's layout makes it
    // measure again.
    if (QWidget* parent = control->parentWidget()) {
      if (parent->layout()) parent->layout()->invalidate();
      parent->updateGeometry();
    }
  }
}

void Settings::ApplySectionToPopUp(const QString& name, QWidget* window) {
  for (const auto& [key, text] : SectionCopy(name)) {
    if (QWidget* control = FindControl(window, key)) SetControlText(control, text);
  }
}

namespace {

// The user's own settings, beside the program's working files.
QString UserSettingsFile() { return QString::fromStdString((AppFolder() / "Vesmar.conf").string()); }

}  // namespace

QString Settings::RecoverFolder() {
  // A missing file or key reads as an empty folder (or false for the dates), so reads need no app
  // folder. Only the setters create it before writing.
  QSettings user(UserSettingsFile(), QSettings::IniFormat);
  return user.value(QStringLiteral("Recover/Folder")).toString();
}

bool Settings::DatesInUtc() {
  QSettings user(UserSettingsFile(), QSettings::IniFormat);
  return user.value(QStringLiteral("Dates/Utc"), false).toBool();
}

void Settings::SetDatesInUtc(bool utc) {
  EnsureAppFolder();
  QSettings user(UserSettingsFile(), QSettings::IniFormat);
  user.setValue(QStringLiteral("Dates/Utc"), utc);
}

void Settings::SetRecoverFolder(const QString& folder) {
  EnsureAppFolder();
  QSettings user(UserSettingsFile(), QSettings::IniFormat);
  user.setValue(QStringLiteral("Recover/Folder"), folder);
}

}  // namespace vesmar
