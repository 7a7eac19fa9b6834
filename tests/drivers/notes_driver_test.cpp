#include "drivers/notes_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "demo/note_store_db.h"
#include "demo/notes_db.h"
#include "platform/text.h"
#include "sqlite_recovery/date_text.h"
#include "drivers/note_parsers.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

std::string Describe(const NoteRecord& n) {
  return std::string(RecordStatusName(n.status)) + "|" + std::to_string(n.link) + "|" + Utf16ToUtf8(n.date) + "|" +
         Utf16ToUtf8(n.title) + "|" + Utf16ToUtf8(n.content);
}

std::string Line(const char* status, long long link, const std::u16string& date, const std::string& title,
                 const std::string& content) {
  NoteRecord n;
  n.status = std::string(status) == "Live" ? RecordStatus::Live : RecordStatus::Deleted;
  n.link = static_cast<std::int32_t>(link);
  n.date = date;
  n.title = Utf8ToUtf16(title);
  n.content = Utf8ToUtf16(content);
  return Describe(n);
}

TEST(NotesDriverTest, BodiesJoinTheirNotesLiveAndDeleted) {
  fixtures::TempDir dir;
  demo::NotesDatabase db(dir / "notes.sqlite");
  // Body 1 is stored as the constant 1 in ZNOTE.ZBODY.
  const auto shopping = db.AddNote("Shopping", "<div>Milk &amp; eggs</div><div>Bread<br></div>", "600000000");
  const auto quote = db.AddNote("Say &quot;hi&quot;", "a&amp;lt;b &#39;x&#39;&nbsp;&gt;", "600000100.5");
  const auto goneBody = db.AddNote("Body gone", "<div>was here</div>", "600000200");
  const auto goneNote = db.AddNote("Note row gone", "Body stays", "600000300");
  const long long orphan = db.AddBody("<b>No note points here</b>");
  db.AddNoteRow("", 0);  // neither title nor body: not a note
  const long long draft = db.AddNoteRow("Draft without body", 0, "600000400");
  db.DeleteBody(goneBody.body);
  db.DeleteNoteRow(goneNote.note);
  db.Close();

  std::vector<NoteRecord> notes{NoteRecord{}};  // replaced
  ASSERT_THAT(RecoverNotes(dir / "notes.sqlite", notes), IsOk());
  std::vector<std::string> got;
  for (const auto& n : notes) got.push_back(Describe(n));
  const std::vector<std::string> expected = {
      // Live bodies in page order, each with its note's title and date.
      Line("Live", shopping.body, AppleDateText(600'000'000), "Shopping", "\nMilk & eggs\nBread\n"),
      Line("Live", quote.body, AppleDateText(600'000'100), "Say \"hi\"", "a&lt;b 'x' >"),
      // Its note row was deleted: the carved row still gives title and date; the body's status.
      Line("Live", goneNote.body, AppleDateText(600'000'300), "Note row gone", "Body stays"),
      Line("Live", orphan, u"", "", "<b>No note points here</b>"),
      // The deleted body, carved without its rowid: no note can be told to be its own.
      Line("Deleted", 0, u"", "", "\nwas here"),
      // Notes no body took, with their own status.
      Line("Live", goneBody.body, AppleDateText(600'000'200), "Body gone", ""),
      Line("Live", 0, AppleDateText(600'000'400), "Draft without body", ""),
  };
  EXPECT_EQ(got, expected);
  (void)draft;
}

// Every note deleted: no live row teaches the width of ZNOTE or ZNOTEBODY, so their rows are read
// with the width the tables declare, and titles, dates and texts still come back.
TEST(NotesDriverTest, EmptiedNotesComeBack) {
  fixtures::TempDir dir;
  std::set<std::string> titles, contents;
  {
    demo::NotesDatabase db(dir / "notes.sqlite");
    std::vector<demo::NoteRows> added;
    for (int i = 1; i <= 30; ++i) {
      const std::string title = "Note number " + std::to_string(i);
      const std::string body = "Text of note " + std::to_string(i) + " with some words";
      added.push_back(db.AddNote(title, body, std::to_string(600'000'000 + i)));
      titles.insert(title);
      contents.insert(body);
    }
    for (const auto& rows : added) {
      db.DeleteNoteRow(rows.note);
      db.DeleteBody(rows.body);
    }
  }
  std::vector<NoteRecord> notes;
  ASSERT_THAT(RecoverNotes(dir / "notes.sqlite", notes), IsOk());
  std::set<std::string> gotTitles, gotContents;
  for (const auto& n : notes) {
    EXPECT_EQ(n.status, RecordStatus::Deleted) << Describe(n);
    if (!n.title.empty()) gotTitles.insert(Utf16ToUtf8(n.title));
    if (!n.content.empty()) gotContents.insert(Utf16ToUtf8(n.content));
  }
  // Every note comes back (a misaligned candidate of the older detectors may add a stray title).
  EXPECT_TRUE(std::includes(gotTitles.begin(), gotTitles.end(), titles.begin(), titles.end()));
  EXPECT_TRUE(std::includes(gotContents.begin(), gotContents.end(), contents.begin(), contents.end()));
}

// A long note: its body spills to overflow pages, which deleting it puts on the freelist (behind
// the trunk of a table dropped before) without clearing them.
TEST(NotesDriverTest, DeletedLongNoteComesBackWhole) {
  fixtures::TempDir dir;
  const std::string longText = fixtures::FillerText(20'000, 7);
  {
    demo::NotesDatabase db(dir / "notes.sqlite");
    db.AddNote("Short", "kept");
    const auto diary = db.AddNote("Diary", longText);
    db.AddNote("After", "kept too");
    db.db().Exec("CREATE TABLE scratch(a); INSERT INTO scratch VALUES (zeroblob(9000)); DROP TABLE scratch;");
    db.DeleteNoteRow(diary.note);
    db.DeleteBody(diary.body);
  }
  std::vector<NoteRecord> notes;
  ASSERT_THAT(RecoverNotes(dir / "notes.sqlite", notes), IsOk());
  const auto found = std::find_if(notes.begin(), notes.end(), [](const NoteRecord& n) {
    return n.status == RecordStatus::Deleted && n.content.size() > 1000;
  });
  ASSERT_NE(found, notes.end());
  EXPECT_EQ(Utf16ToUtf8(found->content), longText);
}

TEST(NotesDriverTest, HtmlToText) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      // &amp; goes last, so what it makes is not turned again.
      {u"a&amp;lt;b", u"a&lt;b"},
      {u"<div>one</div><div>two<br></div>", u"\none\ntwo\n"},
      {u"&#39;&quot;&lt;&gt;&nbsp;&amp;", u"'\"<> &"},
      // A replacement goes on after what it inserted.
      {u"&amp;amp;", u"&amp;"},
      {u"<p>kept</p> &copy;", u"<p>kept</p> &copy;"},
      {u"", u""},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(NoteHtmlToText(html), text) << Utf16ToUtf8(html);
}

TEST(NotesDriverTest, UnreadableDatabaseGivesNoNotes) {
  fixtures::TempDir dir;
  fixtures::WriteFileBytes(dir / "text.sqlite", std::string(8192, 'x'));
  std::vector<NoteRecord> notes{NoteRecord{}};
  EXPECT_THAT(RecoverNotes(dir / "missing.sqlite", notes), IsIoError(ENOENT));
  EXPECT_TRUE(notes.empty());
  notes.assign(1, NoteRecord{});
  EXPECT_THAT(RecoverNotes(dir / "text.sqlite", notes), HasKind(Status::Kind::InvalidData));
  EXPECT_TRUE(notes.empty());
}

// The modern Notes database: titles, folders, dates and bodies; a locked note listed without its
// body; a note in Recently Deleted marked; a note removed for good carved back from the free space
// of both tables, its body joined to its row by the title. Pages of 1024 bytes put each note row
// on a page of its own, which deleting it frees whole; on pages of 4096 bytes the wide row becomes
// a freeblock among others, whose first bytes took its two-byte header length: that row is not
// found yet, its body still is (without its folder).
TEST(NotesDriverTest, NoteStoreLiveLockedRecentlyDeletedAndCarved) {
  for (const int pageSize : {1024, 4096}) {
    SCOPED_TRACE(pageSize);
    fixtures::TempDir dir;
    const auto path = dir / "NoteStore.sqlite";
    {
      demo::NoteStoreDatabase db(path, pageSize);
      const long long notes = db.AddFolder("Notes");
      const long long trash = db.AddFolder("Recently Deleted", 1);
      db.AddNote(notes, {"Shopping", "Shopping\nMilk, eggs", false, false, "700000000", "700000050.5"});
      db.AddNote(notes, {"Bank", "Bank\nPIN 1234", true});
      db.AddNote(trash, {"Old plan", "Old plan\nMeet at noon", false, true});
      const auto gone = db.AddNote(notes, {"Secret trip", "Secret trip\nFlights on Friday", false});
      db.AddNote(notes, {"Ünïcode ✓", "Ünïcode ✓\nZeile zwei", false});
      // Attachments stand in the text as U+FFFC: named by their row's title, else by their type.
      demo::NoteStoreNote trip{"Trip", "Trip\nTicket \xEF\xBF\xBC and map \xEF\xBF\xBC"};
      trip.attachments = {{"A1B2-TICKET", "com.adobe.pdf", "Ticket.pdf"}, {"C3D4-MAP", "public.jpeg", ""}};
      db.AddNote(notes, trip);
      db.DeleteNote(gone);
    }
    std::vector<NoteRecord> notes;
    ASSERT_THAT(RecoverNotes(path, notes), IsOk());
    std::vector<std::string> seen;
    for (const auto& n : notes)
      seen.push_back(std::string(RecordStatusName(n.status)) + "|" + Utf16ToUtf8(n.title) + "|" +
                     Utf16ToUtf8(n.folder) + "|" + std::to_string(n.locked) + "|" + std::to_string(n.recentlyDeleted) +
                     "|" + Utf16ToUtf8(n.content));
    std::sort(seen.begin(), seen.end());
    const std::string folder = pageSize == 1024 ? "Notes" : "";
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "Deleted|Secret trip|" + folder + "|0|0|Secret trip\nFlights on Friday",
                  "Live|Bank|Notes|1|0|",
                  "Live|Old plan|Recently Deleted|0|1|Old plan\nMeet at noon",
                  "Live|Shopping|Notes|0|0|Shopping\nMilk, eggs",
                  "Live|Trip|Notes|0|0|Trip\nTicket  and map \n[Attachment: Ticket.pdf]\n[Attachment: public.jpeg]",
                  "Live|Ünïcode ✓|Notes|0|0|Ünïcode ✓\nZeile zwei",
              }));
    const auto shopping =
        std::find_if(notes.begin(), notes.end(), [](const NoteRecord& n) { return n.title == u"Shopping"; });
    ASSERT_NE(shopping, notes.end());
    EXPECT_EQ(shopping->created, AppleDateText(700000000));
    EXPECT_EQ(shopping->date, AppleDateTextFromDouble(700000050.5));
  }
}

}  // namespace
}  // namespace vesmar
