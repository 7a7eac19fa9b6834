// The preview column of the scan page (PreviewLayout): conversations, contact cards, notes and
// media of the selected row.
#pragma once

#include <QObject>

class QWidget;

namespace vesmar {

class PreviewPane : public QObject {
  Q_OBJECT
 public:
  // Binds to the preview column `layout` of the scan page.
  explicit PreviewPane(QWidget* layout);

  void Reset();

 private:
  QWidget* layout_;
};

}  // namespace vesmar
