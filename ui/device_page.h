// The device page: finds the connected device and starts its scan.
#pragma once

#include "ui/skinned_page.h"

namespace vesmar {

class DevicePage : public SkinnedPage {
  Q_OBJECT
 public:
  explicit DevicePage(QWidget* parent = nullptr);

  // A scan failed to open its source: MSG0201 in an error box ("\n" written as two characters
  // becomes a line break).
  void ShowScanError();
};

}  // namespace vesmar
