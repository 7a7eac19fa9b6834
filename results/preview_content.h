// What the preview column shows for a row, without any window: which mode a category previews
// in, the bubbles of a conversation (a page at a time, so a conversation of any length shows at
// once), the contact card's rows, a note's text, the kind of an extracted media file, and how
// the output of a player tells that it plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/file_records.h"
#include "recovery/recovery_category.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

enum class PreviewMode {
  Off,           // nothing is previewed (calls, an app list)
  Conversation,  // bubbles or a card in the element list
  Text,          // the rich text view (notes, pictures, the player's note)
};

// The mode of a category's rows; App Photos and App Videos preview only inside an app folder.
PreviewMode PreviewModeOf(RecoveryCategory category, bool insideApp);

// The line above every conversation.
inline constexpr std::u16string_view kConversationHeader = u"-------------------- Messages --------------------";

struct Bubble {
  bool sent = false;
  bool deleted = false;
  std::u16string title;       // "<date> Me:" or "<date> <correspondent>:"
  std::u16string text;        // the message text
  std::u16string attachment;  // the attachment's name in the device's own form; empty for none
};

Bubble BubbleOf(const MessageRecord& message);
Bubble BubbleOf(const WhatsAppMessageRecord& message);

// Bubbles are made a page at a time: a first page that fills the column at once, the next
// pages when the reader reaches the end of what is shown.
inline constexpr std::size_t kFirstConversationPage = 30;
inline constexpr std::size_t kConversationPage = 100;

// The end of the next page after `shown` of `total` messages (shown when nothing is left); the
// first page is the shorter one unless `page` is given.
std::size_t NextPageEnd(std::size_t shown, std::size_t total, std::size_t page = 0);

// The copied attachment file a message names ("~/Library/SMS/Attachments/ab/12/IMG_1.JPG"), found
// by its file name; nullptr when none was listed.
const AttachmentFileRecord* FindAttachmentFile(const AttachmentFileList& files, std::u16string_view attachment);

// Whether a file name is of a picture the preview draws inline (JPEG, PNG, GIF, HEIC, ...).
bool IsPictureName(std::u16string_view name);

// One row of the contact card; a row with an empty value is hidden.
struct CardRow {
  std::string_view value;  // the name of the value control of the layout ("TxtPhone", ...)
  std::string_view row;    // the name of its row ("PhoneRow", ...)
  std::u16string text;
};

struct ContactCard {
  std::u16string name;
  bool deleted = false;
  std::array<CardRow, 6> rows;  // phone, e-mail, address, URL, social, company
};

ContactCard CardOf(const ContactRecord& contact);

// A note as the text view shows it: a separator line, then title and text in the note's colour.
struct NoteText {
  std::u16string separator;
  std::u16string body;
  bool deleted = false;
};

NoteText NoteTextOf(const NoteRecord& note);

// The text of the preview when a picture cannot be shown.
inline constexpr std::u16string_view kPictureMissing = u"Can not found the file!";

// Files above this size are extracted under the progress window.
inline constexpr std::uint64_t kQuietExtractLimit = 65536;
bool NeedsProgressWindow(std::uint64_t size);

enum class MediaKind { None, Picture, Audio, Video };

// The kind of an extracted preview file, by its extension ("tmp.jpg", "tmp.wav", "tmp.avi").
MediaKind MediaKindOf(const std::filesystem::path& previewFile);

// The players: "Player" for video, "Player1" for audio.
std::string_view PlayerProgramFor(MediaKind kind);

// A player plays once its output holds a "%" (its progress); output that ends before one came
// means it could not play the file.
bool PlayerOutputShowsPlaying(std::string_view output);

}  // namespace vesmar
