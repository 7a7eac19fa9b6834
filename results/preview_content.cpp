/*
 * Prepares what the preview pane shows for a selection: bubbles for messages, a card for a
 * contact, framed text for a note, paging of long conversations and the kind of a preview copy.
 * Message bubbles are titled with date and sender, and an attachment is matched to a recovered
 * file by its file name alone. Preview copies are told apart only by their extension.
 */
#include "results/preview_content.h"

#include <algorithm>

#include "platform/text.h"
#include "recovery/extension_lists.h"
#include "recovery/media_type.h"

namespace vesmar {

namespace {

using C = RecoveryCategory;

bool IsDeleted(RecordStatus status) { return status == RecordStatus::Deleted; }

// The last component of a path in either separator.
std::u16string_view FileNameOf(std::u16string_view path) {
  // Either separator counts, so "a/b\c.jpg" gives "c.jpg"; a name without one is returned whole.
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string ExtensionOf(std::u16string_view name) {
  // The text after the last dot, with its case folded; no dot gives an empty string.
  const auto dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return FoldCase(std::u16string(name.substr(dot + 1)));
}

std::u16string Title(std::u16string_view date, std::u16string_view who) {
  return std::u16string(date) + u" " + std::u16string(who) + u":";
}

}  // namespace

PreviewMode PreviewModeOf(RecoveryCategory category, bool insideApp) {
  switch (category) {
    case C::Messages:
    case C::WhatsApp:
    case C::Contacts: return PreviewMode::Conversation;
    case C::Notes:
    case C::CameraRoll:
    case C::PhotoStream:
    case C::MessagesAttachments:
    case C::WhatsAppAttachments: return PreviewMode::Text;
    case C::AppPhotos:
    case C::AppVideos: return insideApp ? PreviewMode::Text : PreviewMode::Off;
    // Call history falls through to Off: its rows have no preview.
    case C::CallHistory: break;
  }
  return PreviewMode::Off;
}

Bubble BubbleOf(const MessageRecord& message) {
  Bubble b;
  b.sent = message.fromMe != 0;
  b.deleted = IsDeleted(message.status);
  // Own messages are titled "Me"; others by contact name, or by the address when the name is
  // empty.
  b.title = Title(message.date, b.sent ? std::u16string_view(u"Me")
                                       : (message.contactName.empty() ? std::u16string_view(message.address)
                                                                      : std::u16string_view(message.contactName)));
  b.text = message.text;
  b.attachment = message.attachment;
  return b;
}

Bubble BubbleOf(const WhatsAppMessageRecord& message) {
  Bubble b;
  b.sent = message.fromMe != 0;
  b.deleted = IsDeleted(message.status);
  b.title = Title(message.date, b.sent ? std::u16string_view(u"Me")
                                       : (message.senderName.empty() ? std::u16string_view(message.senderPhone)
                                                                     : std::u16string_view(message.senderName)));
  b.text = message.text;
  return b;
}

std::size_t NextPageEnd(std::size_t shown, std::size_t total, std::size_t page) {
  if (shown >= total) return total;
  // Page 0 asks for the default: the first page size when nothing is shown yet, the regular one
  // after. The end never passes total: shown 40, total 50, page 25 gives 50.
  if (page == 0) page = shown == 0 ? kFirstConversationPage : kConversationPage;
  return shown + std::min(page, total - shown);
}

const AttachmentFileRecord* FindAttachmentFile(const AttachmentFileList& files, std::u16string_view attachment) {
  const std::u16string_view name = FileNameOf(attachment);
  // A path ending in a separator has no name and matches nothing.
  if (name.empty()) return nullptr;
  const std::u16string folded = FoldCase(std::u16string(name));
  for (const auto& file : files) {
    // The first file whose folded name matches wins, so same-named files in different folders
    // resolve to the first one listed.
    if (FoldCase(std::u16string(FileNameOf(file.displayName))) == folded) return &file;
  }
  return nullptr;
}

bool IsPictureName(std::u16string_view name) {
  const std::u16string extension = ExtensionOf(FileNameOf(name));
  return !extension.empty() && (ExtensionInList(extension, kImageExtensions) || IsHeifExtension(extension));
}

ContactCard CardOf(const ContactRecord& contact) {
  ContactCard card;
  card.name = contact.name;
  card.deleted = IsDeleted(contact.status);
  // Six rows in a fixed order: phones, emails, address, URL, social, company, each pairing two
  // identifier strings with the contact's text.
  card.rows = {{{"TxtPhone", "PhoneRow", contact.phones},
                {"TxtEmail", "EmailRow", contact.emails},
                {"TxtAddress", "AddressRow", contact.address},
                {"TxtUrl", "UrlRow", contact.url},
                {"TxtSocial", "SocialRow", contact.social},
                {"TxtCompany", "CompanyRow", contact.company}}};
  return card;
}

NoteText NoteTextOf(const NoteRecord& note) {
  NoteText t;
  t.separator = u"  ---------------------------------------------------  \n";
  t.body = u"Title:\n    " + note.title + u"\nNote:\n     " + note.content;
  t.deleted = IsDeleted(note.status);
  return t;
}

// Only sizes strictly above kQuietExtractLimit get a progress window.
bool NeedsProgressWindow(std::uint64_t size) { return size > kQuietExtractLimit; }

MediaKind MediaKindOf(const std::filesystem::path& previewFile) {
  // Only the three preview extensions are recognised; anything else is None.
  const std::u16string extension = ExtensionOf(Utf8ToUtf16(previewFile.filename().string()));
  if (extension == u"jpg") return MediaKind::Picture;
  if (extension == u"wav") return MediaKind::Audio;
  if (extension == u"avi") return MediaKind::Video;
  return MediaKind::None;
}

std::string_view PlayerProgramFor(MediaKind kind) {
  switch (kind) {
    case MediaKind::Video: return "Player";
    case MediaKind::Audio: return "Player1";
    default: break;
  }
  return {};
}

bool PlayerOutputShowsPlaying(std::string_view output) { return output.find('%') != std::string_view::npos; }

}  // namespace vesmar
