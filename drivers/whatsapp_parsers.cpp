/*
 * Maps the four WhatsApp tables' columns by name and turns each recovered row into a message,
 * chat, member or media record. WhatsAppColumnsFor runs first, and its map is copied into a
 * WhatsAppParser. Each parse method walks one row's columns in order, stops after the highest
 * index it needs, and either appends one record or returns false to reject the row. JidUser turns
 * stored JIDs into phones, and WhatsAppMessageKind turns type numbers into kind names.
 */
#include "drivers/whatsapp_parsers.h"

#include <algorithm>

#include "sqlite_recovery/date_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"

namespace vesmar {

WhatsAppColumns WhatsAppColumnsFor(std::int32_t messageColumnCount, const TableColumns& message,
                                   const TableColumns& chat, const TableColumns& member, const TableColumns& media) {
  WhatsAppColumns m;
  // A readable declaration decides the layout by its own count; messageColumnCount decides only
  // when it could not be read.
  const std::int32_t columns = message.declared() ? message.count() : messageColumnCount;
  // With 28 columns the older layout has no media column and keeps every row. With 29 or more the
  // defaults stay, and a row must show a chat, a member or a date. This test comes before the
  // lookups because the −1 it sets is the mediaId passed to Find.
  if (columns < kNewerWhatsAppMessageColumns) {
    m.message.mediaId = -1;
    m.message.requireChatMemberOrDate = false;
  }
  auto& g = m.message;
  g.fromMe = message.Find("ZISFROMME", g.fromMe);
  g.type = message.Find("ZMESSAGETYPE");
  g.chatId = message.Find("ZCHATSESSION", g.chatId);
  g.memberId = message.Find("ZGROUPMEMBER", g.memberId);
  g.mediaId = message.Find("ZMEDIAITEM", g.mediaId);
  g.date = message.Find("ZMESSAGEDATE", g.date);
  g.text = message.Find("ZTEXT", g.text);
  m.chat.partnerJid = chat.Find("ZCONTACTJID", m.chat.partnerJid);
  m.chat.partnerName = chat.Find("ZPARTNERNAME", m.chat.partnerName);
  m.member.chatId = member.Find("ZCHATSESSION", m.member.chatId);
  m.member.name = member.Find("ZCONTACTNAME", m.member.name);
  m.member.memberJid = member.Find("ZMEMBERJID", m.member.memberJid);
  m.media.localPath = media.Find("ZMEDIALOCALPATH", m.media.localPath);
  m.media.latitude = media.Find("ZLATITUDE");
  m.media.longitude = media.Find("ZLONGITUDE");
  m.media.title = media.Find("ZTITLE");
  m.media.cardName = media.Find("ZVCARDNAME");
  return m;
}

// Types 6 and 10 both read "System"; an unlisted number such as 9 or 12 reads "Other".
std::u16string WhatsAppMessageKind(std::int32_t type) {
  switch (type) {
    case 0: return u"Text";
    case 1: return u"Photo";
    case 2: return u"Video";
    case 3: return u"Audio";
    case 4: return u"Contact";
    case 5: return u"Location";
    case 6:
    case 10: return u"System";
    case 7: return u"Link";
    case 8: return u"Document";
    case 11: return u"GIF";
    case 15: return u"Sticker";
    default: return u"Other";
  }
}

std::u16string JidUser(std::u16string_view jid, bool wholeWithoutAt) {
  const std::size_t at = jid.find(u'@');
  if (at == std::u16string_view::npos) return wholeWithoutAt ? std::u16string(jid) : std::u16string();
  return std::u16string(jid.substr(0, at));
}

bool WhatsAppParser::ParseMessage(PageReader& file, const RecordBytes& record,
                                  std::vector<WhatsAppMessageRecord>& out) {
  const auto& m = columns_.message;
  RecordCursor row = reader_.Open(file, record);
  WhatsAppMessageRecord r;
  r.status = record.status;
  r.rowid = RecordRowid(row);
  // −1 stays when the chat column is absent or is not a small integer.
  r.chatId = -1;
  bool hasChat = false, hasMember = false;
  std::int32_t type = 0;
  bool hasType = false;
  // The highest index any field needs; columns after it are never decoded. A field at −1 never
  // matches, since column indices start at 0.
  const std::int32_t last = std::max({m.fromMe, m.type, m.chatId, m.memberId, m.mediaId, m.date, m.text});
  for (Column c; row.Next(c) && c.index <= last;) {
    // A text cut short rejects the whole row, even a column this parser does not keep, as long as
    // it lies at or before the bound.
    if (c.IsText() && !c.complete()) return false;
    if (c.index == m.fromMe) {
      // Serial type 9 is SQLite's stored constant 1; a 1 stored as an ordinary integer does not
      // set fromMe.
      if (c.serialType == 9) r.fromMe = 1;
    } else if (c.index == m.type) {
      hasType = SmallInteger(c, type);
    } else if (c.index == m.chatId) {
      hasChat = SmallInteger(c, r.chatId);
    } else if (c.index == m.memberId) {
      hasMember = SmallInteger(c, r.memberId);
    } else if (c.index == m.mediaId) {
      SmallInteger(c, r.mediaId);
    } else if (c.index == m.date) {
      // Seconds since 2001, stored as an integer or a real, become date text. Any other value
      // leaves the date empty, which the check below counts as no date.
      if (c.IsSmallInteger() && c.complete()) r.date = AppleDateText(c.Integer());
      else if (c.IsReal() && c.complete()) r.date = AppleDateTextFromDouble(c.Real());
    } else if (c.index == m.text && c.IsText() && !ReadCleanText(c, r.text)) {
      return false;
    }
  }
  if (m.requireChatMemberOrDate && !hasChat && !hasMember && r.date.empty()) return false;
  // Without ZMESSAGETYPE in the declaration the type position is −1, so the kind stays empty.
  if (hasType) r.kind = WhatsAppMessageKind(type);
  out.push_back(std::move(r));
  return true;
}

bool WhatsAppParser::ParseChat(PageReader& file, const RecordBytes& record, std::vector<WhatsAppChatRecord>& out) {
  const auto& m = columns_.chat;
  RecordCursor row = reader_.Open(file, record);
  WhatsAppChatRecord r;
  r.rowid = RecordRowid(row);
  std::u16string jid;
  for (Column c; row.Next(c) && c.index <= std::max(m.partnerJid, m.partnerName);) {
    if (c.IsText() && !c.complete()) return false;
    if (c.index == m.partnerJid && c.IsText() && !ReadCleanText(c, jid)) return false;
    if (c.index == m.partnerName && c.IsText() && !ReadCleanText(c, r.partnerName)) return false;
  }
  // A partner JID without an at sign gives no phone; a group's "…@g.us" gives its part before the
  // sign.
  r.partnerPhone = JidUser(jid, /*wholeWithoutAt=*/false);
  out.push_back(std::move(r));
  return true;
}

bool WhatsAppParser::ParseMember(PageReader& file, const RecordBytes& record, std::vector<WhatsAppMemberRecord>& out) {
  const auto& m = columns_.member;
  RecordCursor row = reader_.Open(file, record);
  WhatsAppMemberRecord r;
  r.rowid = RecordRowid(row);
  r.chatId = -1;
  std::u16string jid;
  for (Column c; row.Next(c) && c.index <= std::max({m.chatId, m.name, m.memberJid});) {
    if (c.IsText() && !c.complete()) return false;
    if (c.index == m.chatId) SmallInteger(c, r.chatId);
    else if (c.index == m.name && c.IsText() && !ReadCleanText(c, r.name)) return false;
    else if (c.index == m.memberJid && c.IsText() && !ReadCleanText(c, jid)) return false;
  }
  // Unlike a chat's, a member JID without an at sign is kept whole as the phone.
  r.phone = JidUser(jid, /*wholeWithoutAt=*/true);
  out.push_back(std::move(r));
  return true;
}

bool WhatsAppParser::ParseMedia(PageReader& file, const RecordBytes& record, std::vector<WhatsAppMediaRecord>& out) {
  const auto& m = columns_.media;
  RecordCursor row = reader_.Open(file, record);
  WhatsAppMediaRecord r;
  r.rowid = RecordRowid(row);
  const std::int32_t last = std::max({m.localPath, m.latitude, m.longitude, m.title, m.cardName});
  for (Column c; row.Next(c) && c.index <= last;) {
    if (c.IsText() && !c.complete()) return false;
    if (c.index == m.localPath && c.IsText() && !ReadCleanText(c, r.localPath)) return false;
    if (c.index == m.title && c.IsText() && !ReadCleanText(c, r.title)) return false;
    if (c.index == m.cardName && c.IsText() && !ReadCleanText(c, r.cardName)) return false;
    // Only a complete real latitude marks a place. A place without a longitude keeps longitude 0.
    if (c.index == m.latitude && c.IsReal() && c.complete()) {
      r.latitude = c.Real();
      r.hasPlace = true;
    }
    if (c.index == m.longitude && c.IsReal() && c.complete()) r.longitude = c.Real();
  }
  out.push_back(std::move(r));
  return true;
}

}  // namespace vesmar
