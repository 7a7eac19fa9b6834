/*
 * Draws one preview at a time into either an element list (bubbles, a contact card) or a text
 * browser (notes, pictures, a player's file name). A conversation is held as two index-to-content
 * functions plus a count, and AppendBubbles builds bubbles from shownBubbles_ up to a page end;
 * scrolling near the bottom asks for the next page. Media goes from ShowMedia through extraction
 * to ShowMediaFile, which either polls for a picture with a timer or starts a PlayerSession, and
 * each outcome ends in mediaShown. Reset and SetMode undo whatever these left behind.
 */
#include "ui/preview_pane.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>

#include "platform/data_folders.h"
#include "recovery/heif_to_jpeg.h"
#include "recovery/media_type.h"
#include "recovery/phone_recovery_parse.h"
#include "toolkit/control_lookup.h"
#include "toolkit/control_text.h"
#include "toolkit/element_list.h"
#include "toolkit/layout_builder.h"
#include "ui/control_factory.h"
#include "ui/controls/label_ex.h"
#include "ui/message_box.h"
#include "ui/player_session.h"
#include "ui/preview_process_window.h"
#include "ui/settings.h"

namespace vesmar {

namespace {

constexpr quint32 kDeletedColor = 0xFFF37302;
const QColor kDeletedText(0xF3, 0x73, 0x02);
const QColor kNoteText(0x40, 0x40, 0x40);
const QColor kSeparator(0xD7, 0xD7, 0xD7);
constexpr int kPictureRetryMs = 100;
constexpr int kPictureAttempts = 6;
constexpr int kInlinePictureWidth = 180;
const QUrl kPictureUrl(QStringLiteral("preview://picture"));

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Reads a picture scaled to at most `width` pixels wide; HEIF through its decoder.
QImage LoadPicture(const std::filesystem::path& file, int width) {
  std::filesystem::path readable = file;
  // The temporary folder lives until the function returns, so a converted JPEG is read before it
  // is removed.
  QTemporaryDir temp;
  const std::u16string name = QString::fromStdString(file.filename().string()).toStdU16String();
  // The extension is whatever follows the last dot, so "IMG_1.HEIC" hands "HEIC" to
  // IsHeifExtension; a name with no dot is read as it is.
  const auto dot = name.rfind(u'.');
  if (dot != std::u16string::npos && IsHeifExtension(std::u16string_view(name).substr(dot + 1))) {
    // A HEIF file with no usable temporary folder, or one whose conversion fails, gives a null
    // image, which callers treat as unreadable.
    if (!temp.isValid()) return {};
    readable = std::filesystem::path(temp.path().toStdString()) / "picture.jpg";
    if (!ConvertHeifToJpeg(file, readable).ok()) return {};
  }
  QImageReader reader(QString::fromStdString(readable.string()));
  reader.setAutoTransform(true);
  // The format is taken from the bytes, so a file with a wrong extension still decodes;
  // auto-transform applies the orientation stored in the file.
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  // Only wider pictures shrink, keeping their aspect ratio: 4000×3000 with width 180 is read as
  // 180×135, while a picture 120 pixels wide is read at full size.
  if (size.isValid() && size.width() > width) reader.setScaledSize(size.scaled(width, 1 << 20, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace

// Any control may be missing: with a null layout all three pointers are null, and every method
// checks them before use.
PreviewPane::PreviewPane(QWidget* layout, QWidget* page)
    : QObject(layout),
      layout_(layout),
      page_(page),
      messages_(layout ? FindControl<ElementList>(layout, QStringLiteral("MessagesList")) : nullptr),
      edit_(layout ? FindControl<QTextBrowser>(layout, QStringLiteral("PreviewEdit")) : nullptr),
      retry_(new QTimer(this)) {
  if (layout_) Settings::Instance().ApplySectionToWindow(QStringLiteral("PreviewProcessWnd"), layout_);
  retry_->setInterval(kPictureRetryMs);
  // The timer only drives TryPicture's retries; TryPicture starts it, and it stops on success, on
  // giving up, on new media and on Reset.
  connect(retry_, &QTimer::timeout, this, &PreviewPane::TryPicture);
  if (messages_) {
    messages_->setAccessibleName(QStringLiteral("Conversation"));
    connect(messages_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PreviewPane::OnScroll);
  }
  if (edit_) edit_->setAccessibleName(QStringLiteral("Preview"));
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::SetMode(bool shown, PreviewMode mode) {
  // The pane is hidden when the caller hides it or when the mode is Off.
  const bool show = shown && mode != PreviewMode::Off;
  if (page_) {
    for (const char* name : {"SwitchLayout", "LblPreview", "OptOnOffPreview"}) {
      if (QWidget* w = FindControl<QWidget>(page_, QLatin1String(name))) w->setVisible(show);
    }
    if (auto* option = FindControl<QAbstractButton>(page_, QStringLiteral("OptOnOffPreview"))) {
      // The blocker keeps setChecked from emitting the button's signals, so syncing the switch
      // here is not reported as if the reader had changed it.
      const QSignalBlocker block(option);
      option->setChecked(show);
    }
  }
  if (layout_) layout_->setVisible(show);
  // Hiding empties both views, so a later show starts blank.
  if (!show) {
    ClearConversation();
    if (edit_) edit_->clear();
    return;
  }
  const bool text = mode == PreviewMode::Text;
  if (edit_) {
    edit_->setVisible(text);
    if (!text) edit_->clear();
  }
  if (messages_) {
    messages_->setVisible(!text);
    if (text) ClearConversation();
  }
}

bool PreviewPane::IsShown() const { return layout_ && layout_->isVisible(); }

void PreviewPane::ClearConversation() {
  // The paging state is reset together with the list, so OnScroll stops paging and no function
  // still holding references to earlier messages stays callable.
  if (messages_) messages_->RemoveAll();
  conversationLength_ = 0;
  bubbleAt_ = nullptr;
  pictureAt_ = nullptr;
  shownBubbles_ = 0;
}

void PreviewPane::ShowConversation(const std::vector<MessageRecord>& messages, const AttachmentFileList* attachments) {
  ClearConversation();
  // Both functions hold references to `messages`, so the vector must not be destroyed, moved or
  // resized while its bubbles are still being paged in.
  bubbleAt_ = [&messages](std::size_t i) { return BubbleOf(messages[i]); };
  pictureAt_ = [&messages, attachments](std::size_t i) {
    const MessageRecord& m = messages[i];
    // A message gets an inline picture only when attachments were given, it names an attachment,
    // that name looks like a picture and the file is found; an empty path means none.
    if (!attachments || m.attachment.empty() || !IsPictureName(m.attachment)) return std::filesystem::path();
    const auto* file = FindAttachmentFile(*attachments, m.attachment);
    return file ? file->fullPath : std::filesystem::path();
  };
  StartConversation(messages.size());
}

void PreviewPane::ShowChat(const std::vector<WhatsAppMessageRecord>& messages) {
  ClearConversation();
  // Chats have no inline pictures: pictureAt_ stays empty after ClearConversation, so
  // AppendBubbles skips that step.
  bubbleAt_ = [&messages](std::size_t i) { return BubbleOf(messages[i]); };
  StartConversation(messages.size());
}

void PreviewPane::StartConversation(std::size_t length) {
  conversationLength_ = length;
  if (!messages_) return;
  // The header is the list's first element and a bare QLabel, which ShownText reads directly.
  auto* header = new QLabel(Q(std::u16string(kConversationHeader)));
  header->setObjectName(QStringLiteral("ConversationHeader"));
  header->setAlignment(Qt::AlignCenter);
  header->setFixedHeight(20);
  SetTextColor(header, 0xFFD7D7D7);
  messages_->Add(header);
  // Only the first page is built here; the rest waits for OnScroll or ShowMoreBubbles.
  AppendBubbles(NextPageEnd(0, conversationLength_));
  messages_->verticalScrollBar()->setValue(0);
}

void PreviewPane::AppendBubbles(std::size_t end) {
  if (!messages_) return;
  // Laid out once for the whole page, not once per bubble.
  messages_->widget()->setUpdatesEnabled(false);
  // shownBubbles_ advances even when a layout fails to build, so a bad element is skipped rather
  // than tried again on the next page.
  for (; shownBubbles_ < end; ++shownBubbles_) {
    const Bubble b = bubbleAt_(shownBubbles_);
    QWidget* element = LayoutBuilder::BuildWidget(
        b.sent ? QStringLiteral("xml/MessagesElementSend.xml") : QStringLiteral("xml/MessagesElementRecv.xml"), nullptr,
        CreateProgramControl);
    if (!element) continue;
    SetControlText(FindControl<QWidget>(element, QStringLiteral("LblMsgTitle")), Q(b.title));
    if (auto* text = FindControl<QLabel>(element, QStringLiteral("LblMsgText"))) {
      text->setText(Q(b.text));
      if (b.deleted) SetTextColor(text, kDeletedColor);
      // An empty text label is hidden, which also keeps it out of ShownText.
      if (b.text.empty()) text->hide();
    }
    messages_->Add(element);
    if (pictureAt_) {
      if (const std::filesystem::path picture = pictureAt_(shownBubbles_); !picture.empty())
        AddPicture(element, b.sent, picture);
    }
  }
  messages_->widget()->setUpdatesEnabled(true);
}

void PreviewPane::AddPicture(QWidget* element, bool sent, const std::filesystem::path& file) {
  auto* box = qobject_cast<QBoxLayout*>(element->layout());
  // Only elements laid out by a box layout get a picture row; any other element is left without
  // one.
  if (!box) return;
  auto* picture = new QLabel(element);
  picture->setObjectName(QStringLiteral("LblMsgPicture"));
  picture->setAccessibleName(QStringLiteral("Attached picture"));
  picture->setAlignment(sent ? Qt::AlignRight : Qt::AlignLeft);
  box->addWidget(picture);
  // Read in the background; a bubble gone before its picture came simply drops it.
  QPointer<QLabel> target(picture);
  // The worker thread never touches the label; the result is posted back as a queued call, and
  // there the QPointer check drops it if the label was destroyed.
  QThreadPool::globalInstance()->start([target, file] {
    const QImage image = LoadPicture(file, kInlinePictureWidth);
    QMetaObject::invokeMethod(
        QThreadPool::globalInstance(),
        [target, image] {
          if (!target) return;
          if (image.isNull()) {
            // An unreadable picture leaves a text placeholder in its row rather than an empty gap.
            target->setText(QStringLiteral("[picture]"));
          } else {
            target->setPixmap(QPixmap::fromImage(image));
          }
        },
        Qt::QueuedConnection);
  });
}

void PreviewPane::OnScroll(int value) {
  // Nothing happens once every message has a bubble. Otherwise the trigger lies half a viewport
  // short of the bottom: with a maximum of 1000 and a 400-pixel viewport, any value from 800 up
  // appends a page.
  if (!messages_ || shownBubbles_ >= conversationLength_) return;
  // Near the end of what is shown: the next page.
  if (value >= messages_->verticalScrollBar()->maximum() - messages_->viewport()->height() / 2) ShowMoreBubbles();
}

// Each call continues from shownBubbles_, so pages are added in order.
void PreviewPane::ShowMoreBubbles() { AppendBubbles(NextPageEnd(shownBubbles_, conversationLength_)); }

int PreviewPane::BubbleCount() const { return static_cast<int>(shownBubbles_); }

void PreviewPane::ShowContact(const ContactRecord& contact) {
  // A contact card replaces any conversation in the list.
  ClearConversation();
  if (!messages_) return;
  QWidget* card = LayoutBuilder::BuildWidget(QStringLiteral("xml/ContactInfo.xml"), nullptr, CreateProgramControl);
  if (!card) return;
  const ContactCard c = CardOf(contact);
  auto* name = FindControl<QLabel>(card, QStringLiteral("TxtUserName"));
  if (name) name->setText(Q(c.name));
  // Collects every label that takes the deleted colour: the name, each value and its row's
  // captions; a null name stays in the list and is skipped below.
  QList<QWidget*> coloured{name};
  for (const CardRow& row : c.rows) {
    // Row and value controls are looked up by the names CardOf gives; a card lacking either one
    // skips that row.
    QWidget* line = FindControl<QWidget>(card, QLatin1String(row.row.data(), static_cast<qsizetype>(row.row.size())));
    auto* value = FindControl<QLabel>(card, QLatin1String(row.value.data(), static_cast<qsizetype>(row.value.size())));
    if (!line || !value) continue;
    // Rows with no text are hidden instead of showing an empty value.
    line->setVisible(!row.text.empty());
    value->setText(Q(row.text));
    coloured << value;
    for (QLabel* caption : line->findChildren<QLabel*>()) coloured << caption;
  }
  if (c.deleted) {
    for (QWidget* w : coloured) {
      if (w) SetTextColor(w, kDeletedColor);
    }
  }
  messages_->Add(card);
}

void PreviewPane::ShowNote(const NoteRecord& note) {
  if (!edit_) return;
  edit_->clear();
  const NoteText t = NoteTextOf(note);
  // The separator goes in first and then the body, each in its own colour; deleted notes take the
  // deleted colour.
  QTextCursor cursor(edit_->document());
  QTextCharFormat separator;
  separator.setForeground(kSeparator);
  cursor.insertText(Q(t.separator), separator);
  QTextCharFormat body;
  body.setForeground(t.deleted ? kDeletedText : kNoteText);
  cursor.insertText(Q(t.body), body);
  // Inserting leaves the cursor at the end, so the view is moved back to the top.
  edit_->moveCursor(QTextCursor::Start);
}

void PreviewPane::ShowMedia(IPhoneRecoveryParse& parser, const std::filesystem::path& file,
                            const QString& displayName) {
  // Showing the same file again reuses its last extraction. A failed extraction clears
  // lastExtracted_ and leaves previewFile_ empty, so the next request extracts again.
  if (file == lastExtracted_ && !previewFile_.empty()) {
    ShowMediaFile(previewFile_);
    return;
  }
  lastExtracted_ = file;
  previewFile_.clear();
  // Stops what the previous media left running: picture retries and the previous player session.
  retry_->stop();
  if (edit_) edit_->clear();
  player_.reset();
  std::filesystem::path out;
  // A file that cannot be read counts as empty (its extraction then says what is wrong).
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  if (NeedsProgressWindow(ec ? 0 : size)) {
    PreviewProcessWindow window(layout_ ? layout_->window() : nullptr, parser, file, displayName);
    // A cancelled window or a failed extraction shows nothing and reports MediaKind::None.
    if (window.Run() != PreviewProcessWindow::kOk || !window.Result().ok()) {
      lastExtracted_.clear();
      emit mediaShown(MediaKind::None, false);
      return;
    }
    out = window.PreviewFile();
  } else if (!parser.ExtractForPreview(file, out, nullptr, nullptr).ok()) {
    lastExtracted_.clear();
    out.clear();
  }
  previewFile_ = out;
  ShowMediaFile(out);
}

void PreviewPane::ShowMediaFile(const std::filesystem::path& previewFile) {
  if (edit_) edit_->clear();
  // The kind comes from the extracted file, not from the listing.
  mediaKind_ = MediaKindOf(previewFile);
  switch (mediaKind_) {
    case MediaKind::Picture:
      retries_ = 0;
      // retries_ restarts, so each new picture gets its full number of attempts.
      TryPicture();
      break;
    case MediaKind::Audio:
    case MediaKind::Video: StartPlayer(mediaKind_, previewFile); break;
    case MediaKind::None:
      if (edit_) edit_->setPlainText(Q(std::u16string(kPictureMissing)) + QLatin1Char('\n'));
      emit mediaShown(MediaKind::None, false);
      break;
  }
}

void PreviewPane::TryPicture() {
  if (!edit_) return;
  // The target width is the viewport less a margin, never under 64: a 500-pixel viewport reads the
  // picture at most 476 wide, and a 60-pixel one at 64.
  const int width = std::max(64, edit_->viewport()->width() - 24);
  const QImage image = LoadPicture(previewFile_, width);
  // A null image, or one of 2 pixels or less on either side, counts as not ready yet.
  if (!image.isNull() && image.width() > 2 && image.height() > 2) {
    retry_->stop();
    edit_->clear();
    // The image is stored as a document resource under a fixed URL, which ShownPicture reads back.
    edit_->document()->addResource(QTextDocument::ImageResource, kPictureUrl, image);
    QTextCursor cursor(edit_->document());
    QTextImageFormat format;
    format.setName(kPictureUrl.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    cursor.insertImage(format);
    emit mediaShown(MediaKind::Picture, true);
    return;
  }
  // The file may still be on its way; a few more tries before giving up.
  if (++retries_ < kPictureAttempts) {
    // With six attempts 100 ms apart, a picture gets its first try plus five timer ticks, about
    // half a second, before the missing text shows.
    if (!retry_->isActive()) retry_->start();
    return;
  }
  retry_->stop();
  edit_->clear();
  edit_->setPlainText(Q(std::u16string(kPictureMissing)) + QLatin1Char('\n'));
  // Giving up reports kind Picture, unlike the None sent when the file's kind is unknown.
  emit mediaShown(MediaKind::Picture, false);
}

QImage PreviewPane::ShownPicture() const {
  if (!edit_) return {};
  return edit_->document()->resource(QTextDocument::ImageResource, kPictureUrl).value<QImage>();
}

void PreviewPane::StartPlayer(MediaKind kind, const std::filesystem::path& file) {
  // The previous session is destroyed first, so its player has ended before the new one starts.
  player_.reset();
  const std::string_view program = PlayerProgramFor(kind);
  player_ = std::make_unique<PlayerSession>(HelperProgramPath(program), file);
  // Both signals come from the session's own thread, so they are queued to this object's thread
  // before the lambdas run.
  connect(
      player_.get(), &PlayerSession::playing, this, [this, kind] { emit mediaShown(kind, true); },
      Qt::QueuedConnection);
  connect(
      player_.get(), &PlayerSession::failed, this,
      [this, kind] {
        // The information box is modal, so mediaShown for a failure is emitted only after the
        // reader closes it.
        MessageBox::Show(kBoxInformation, layout_ ? layout_->window() : nullptr, std::nullopt,
                         Settings::Instance().Message(QStringLiteral("MSG1207")), 550, 200);
        emit mediaShown(kind, false);
      },
      Qt::QueuedConnection);
  // Until the player reports, the text view shows just the file name.
  if (edit_)
    edit_->setPlainText(QStringLiteral("%1\n").arg(QFileInfo(QString::fromStdString(file.string())).fileName()));
  player_->Start();
}

void PreviewPane::Reset() {
  // Returns the pane to its starting state: no retries, conversation, text, player or preview
  // file, and everything hidden; lastExtracted_ is kept, but because previewFile_ is empty the
  // next ShowMedia extracts again.
  retry_->stop();
  retries_ = 0;
  ClearConversation();
  if (edit_) edit_->clear();
  player_.reset();
  previewFile_.clear();
  if (layout_) layout_->hide();
  if (page_) {
    for (const char* name : {"SwitchLayout", "LblPreview", "OptOnOffPreview"}) {
      if (QWidget* w = FindControl<QWidget>(page_, QLatin1String(name))) w->hide();
    }
  }
}

QString PreviewPane::ShownText() const {
  QStringList texts;
  // Only the views on screen count; hidden or empty labels are skipped, and the header, being a
  // bare label, is read itself.
  if (messages_ && messages_->isVisible()) {
    for (int i = 0; i < messages_->Count(); ++i) {
      QWidget* element = messages_->ElementAt(i);
      if (auto* label = qobject_cast<QLabel*>(element)) texts << label->text();
      for (QLabel* label : element->findChildren<QLabel*>()) {
        if (label->isVisibleTo(element) && !label->text().isEmpty()) texts << label->text();
      }
    }
  }
  if (edit_ && edit_->isVisible()) texts << edit_->toPlainText();
  return texts.join(QLatin1Char('\n'));
}

}  // namespace vesmar
