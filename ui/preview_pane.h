// The preview column of the scan page (PreviewLayout): a conversation as bubbles, a contact card,
// a note's text, a picture, or a video or audio file handed to a player. What each row shows is
// decided in results/preview_content.h; this pane draws it. Nothing here blocks the window: a
// conversation shows a page at a time, large files are extracted on a thread of their own, and
// pictures inside a conversation load in the background.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "recovery/file_records.h"
#include "results/preview_content.h"

class QLabel;
class QTextBrowser;
class QTimer;
class QWidget;

namespace vesmar {

class ElementList;
class IPhoneRecoveryParse;
class PlayerSession;

class PreviewPane : public QObject {
  Q_OBJECT
 public:
  // Binds to the preview column `layout` of the scan page; `page` holds the switch.
  PreviewPane(QWidget* layout, QWidget* page = nullptr);
  ~PreviewPane() override;

  // Shown or hidden, and which of the two views shows (the other is emptied).
  void SetMode(bool shown, PreviewMode mode);
  bool IsShown() const;

  void ShowConversation(const std::vector<MessageRecord>& messages, const AttachmentFileList* attachments);
  void ShowChat(const std::vector<WhatsAppMessageRecord>& messages);
  void ShowContact(const ContactRecord& contact);
  void ShowNote(const NoteRecord& note);
  // Extracts the file (under the progress window when it is large: its size on disk decides,
  // whatever the listing says) and shows it: a picture in place, audio and video in a player.
  void ShowMedia(IPhoneRecoveryParse& parser, const std::filesystem::path& file, const QString& displayName);

  void Reset();

  // What the pane shows, as a reader sees it: every text of the bubbles, card or text view.
  QString ShownText() const;
  // Bubbles made so far (the next page comes when the reader reaches the end).
  int BubbleCount() const;
  int ConversationLength() const { return static_cast<int>(conversationLength_); }
  // Shows the next page of the conversation (as scrolling to its end does).
  void ShowMoreBubbles();
  // The picture shown in the text view (null when none).
  QImage ShownPicture() const;

 signals:
  // A media step ended: the picture is shown, the player plays or failed, or nothing was shown.
  void mediaShown(MediaKind kind, bool ok);

 private:
  void ClearConversation();
  void StartConversation(std::size_t length);
  void AppendBubbles(std::size_t end);
  void AddPicture(QWidget* element, bool sent, const std::filesystem::path& file);
  void ShowMediaFile(const std::filesystem::path& previewFile);
  void TryPicture();
  void StartPlayer(MediaKind kind, const std::filesystem::path& file);
  void OnScroll(int value);

  QWidget* layout_;
  QWidget* page_;
  ElementList* messages_;
  QTextBrowser* edit_;
  QTimer* retry_;
  int retries_ = 0;

  // The conversation shown: its length and how to make its bubbles, one page at a time (the
  // messages stay in the scan's results, which outlive the preview of them).
  std::size_t conversationLength_ = 0;
  std::function<Bubble(std::size_t)> bubbleAt_;
  std::function<std::filesystem::path(std::size_t)> pictureAt_;
  std::size_t shownBubbles_ = 0;

  std::filesystem::path lastExtracted_;
  std::filesystem::path previewFile_;
  MediaKind mediaKind_ = MediaKind::None;
  std::unique_ptr<PlayerSession> player_;
};

}  // namespace vesmar
