// What the preview shows for a row: modes, bubbles, pages, attachments, the card, the note, and
// how extracted files and players are read.
#include <gtest/gtest.h>

#include "results/preview_content.h"

namespace vesmar {
namespace {

using C = RecoveryCategory;

// App photos and videos preview only when insideApp is true; call history never does.
TEST(PreviewContentTest, EachCategoryPreviewsInItsMode) {
  const struct {
    C category;
    bool insideApp;
    PreviewMode mode;
  } cases[] = {
      {C::Messages, false, PreviewMode::Conversation},
      {C::WhatsApp, false, PreviewMode::Conversation},
      {C::Contacts, false, PreviewMode::Conversation},
      {C::Notes, false, PreviewMode::Text},
      {C::CameraRoll, false, PreviewMode::Text},
      {C::PhotoStream, false, PreviewMode::Text},
      {C::MessagesAttachments, false, PreviewMode::Text},
      {C::WhatsAppAttachments, false, PreviewMode::Text},
      {C::AppPhotos, false, PreviewMode::Off},
      {C::AppPhotos, true, PreviewMode::Text},
      {C::AppVideos, false, PreviewMode::Off},
      {C::AppVideos, true, PreviewMode::Text},
      {C::CallHistory, false, PreviewMode::Off},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PreviewModeOf(c.category, c.insideApp), c.mode) << static_cast<int>(c.category) << c.insideApp;
}

// A title is the date, a space, the correspondent and a colon. Sent messages show Me. Received
// ones show the contact name or, without one, the address. Chat records prefer Me, then
// senderName, then senderPhone.
TEST(PreviewContentTest, BubbleTitlesNameTheCorrespondent) {
  MessageRecord sent;
  sent.fromMe = 1;
  sent.date = u"2020-01-02 03:04:05";
  sent.contactName = u"Ann";
  sent.text = u"hello";
  sent.status = RecordStatus::Deleted;
  Bubble b = BubbleOf(sent);
  EXPECT_TRUE(b.sent);
  EXPECT_TRUE(b.deleted);
  EXPECT_EQ(b.title, u"2020-01-02 03:04:05 Me:");
  EXPECT_EQ(b.text, u"hello");

  MessageRecord received = sent;
  received.fromMe = 0;
  received.status = RecordStatus::Live;
  received.address = u"+1 555";
  EXPECT_EQ(BubbleOf(received).title, u"2020-01-02 03:04:05 Ann:");
  EXPECT_FALSE(BubbleOf(received).deleted);
  received.contactName.clear();  // no name: the address
  EXPECT_EQ(BubbleOf(received).title, u"2020-01-02 03:04:05 +1 555:");

  WhatsAppMessageRecord chat;
  chat.date = u"d";
  chat.senderPhone = u"15550100";
  EXPECT_EQ(BubbleOf(chat).title, u"d 15550100:");
  chat.senderName = u"Bo";
  EXPECT_EQ(BubbleOf(chat).title, u"d Bo:");
  chat.fromMe = 1;
  EXPECT_EQ(BubbleOf(chat).title, u"d Me:");
}

// NextPageEnd adds one page to what is shown and never passes the total. So 200 of 250 ends at
// 250, 300 of 250 stays at 250, and an empty conversation ends at 0.
TEST(PreviewContentTest, PagesCoverTheWholeConversationOnce) {
  const struct {
    std::size_t shown, total, page, end;
  } cases[] = {{0, 0, 100, 0},       {0, 5, 100, 5},       {0, 100, 100, 100},   {0, 250, 100, 100},
               {100, 250, 100, 200}, {200, 250, 100, 250}, {250, 250, 100, 250}, {300, 250, 100, 250}};
  for (const auto& c : cases) EXPECT_EQ(NextPageEnd(c.shown, c.total, c.page), c.end) << c.shown << "/" << c.total;
  // A conversation of 100,000 messages: a short first page, then full pages up to the end.
  EXPECT_EQ(NextPageEnd(0, 100'000), kFirstConversationPage);
  EXPECT_EQ(NextPageEnd(kFirstConversationPage, 100'000), kFirstConversationPage + kConversationPage);
  EXPECT_EQ(NextPageEnd(0, 7), 7u);
  // Paging to the end must take one short first page plus the ceiling of the remainder over the
  // full page size, so no message is shown twice or skipped.
  std::size_t shown = 0, pages = 0;
  while (shown < 100'000) {
    shown = NextPageEnd(shown, 100'000);
    ++pages;
  }
  EXPECT_EQ(shown, 100'000u);
  EXPECT_EQ(pages, 1 + (100'000 - kFirstConversationPage + kConversationPage - 1) / kConversationPage);
}

TEST(PreviewContentTest, AttachmentsAreFoundByTheirFileName) {
  AttachmentFileList files(2);
  files[0].displayName = u"IMG_2001.jpeg";
  files[1].displayName = u"Audio Message.wav";
  // The last path component is compared with each display name regardless of case, and the
  // matching element's address is returned. A trailing slash leaves an empty component that
  // matches nothing.
  EXPECT_EQ(FindAttachmentFile(files, u"~/Library/SMS/Attachments/1a/10/IMG_2001/IMG_2001.JPEG"), &files[0]);
  EXPECT_EQ(FindAttachmentFile(files, u"Audio Message.wav"), &files[1]);
  EXPECT_EQ(FindAttachmentFile(files, u"~/Library/SMS/Attachments/other.jpg"), nullptr);
  EXPECT_EQ(FindAttachmentFile(files, u"~/Library/SMS/Attachments/"), nullptr);
  EXPECT_EQ(FindAttachmentFile(files, u""), nullptr);

  // Picture names are recognised by extension regardless of case; a bare jpg has no extension.
  for (const char16_t* picture : {u"a.jpg", u"b.JPEG", u"c.png", u"x/d.HEIC", u"e.heif", u"f.gif"})
    EXPECT_TRUE(IsPictureName(picture));
  for (const char16_t* other : {u"a.wav", u"b.mov", u"noextension", u"jpg", u""}) EXPECT_FALSE(IsPictureName(other));
}

TEST(PreviewContentTest, CardHidesEmptyRowsAndNoteCarriesItsTexts) {
  ContactRecord contact;
  contact.name = u"Dora Evans";
  contact.phones = u"555-010-4444\n555-010-4445";
  contact.status = RecordStatus::Deleted;
  // Rows with empty text stay in the card and count as hidden. The phones row comes first and
  // keeps both numbers with their newline.
  const ContactCard card = CardOf(contact);
  EXPECT_EQ(card.name, u"Dora Evans");
  EXPECT_TRUE(card.deleted);
  int shown = 0;
  for (const CardRow& row : card.rows) shown += !row.text.empty();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(card.rows[0].value, "TxtPhone");
  EXPECT_EQ(card.rows[0].text, contact.phones);

  NoteRecord note;
  note.title = u"Shopping";
  note.content = u"milk";
  const NoteText text = NoteTextOf(note);
  // The title is indented four spaces and the content five.
  EXPECT_EQ(text.body, u"Title:\n    Shopping\nNote:\n     milk");
  EXPECT_FALSE(text.deleted);
}

TEST(PreviewContentTest, ExtractedFilesAndPlayers) {
  // The progress window is needed only above 65536 bytes.
  EXPECT_FALSE(NeedsProgressWindow(65536));
  EXPECT_TRUE(NeedsProgressWindow(65537));
  EXPECT_FALSE(NeedsProgressWindow(0));

  const struct {
    const char* file;
    MediaKind kind;
    std::string_view player;
  } cases[] = {{"/x/tmp.jpg", MediaKind::Picture, ""},
               {"/x/tmp.JPG", MediaKind::Picture, ""},
               {"/x/tmp.wav", MediaKind::Audio, "Player1"},
               {"/x/tmp.avi", MediaKind::Video, "Player"},
               {"", MediaKind::None, ""},
               {"/x/tmp", MediaKind::None, ""}};
  // The kind comes from the extension regardless of case. Pictures get no player, audio uses
  // Player1 and video uses Player.
  for (const auto& c : cases) {
    EXPECT_EQ(MediaKindOf(c.file), c.kind) << c.file;
    EXPECT_EQ(PlayerProgramFor(c.kind), c.player) << c.file;
  }

  // A Playing line counts as started; an error message or empty output does not.
  EXPECT_TRUE(PlayerOutputShowsPlaying("Playing /x/tmp.avi: 0%\n"));
  EXPECT_FALSE(PlayerOutputShowsPlaying("mpv could not play /x/tmp.avi.\n"));
  EXPECT_FALSE(PlayerOutputShowsPlaying(""));
}

}  // namespace
}  // namespace vesmar
