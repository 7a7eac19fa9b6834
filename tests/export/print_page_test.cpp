// The printable page of the category shown.
#include <gtest/gtest.h>

#include <fstream>

#include "export/print_page.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using C = RecoveryCategory;
// Short names for the record status that opens every row built below.
constexpr auto kDeleted = RecordStatus::Deleted;
constexpr auto kLive = RecordStatus::Live;

// Uses a non-fatal check, so a failed build is reported while the test goes on comparing whatever
// text was built.
std::string Body(const ScanResultsModel& model, C category) {
  std::string body;
  EXPECT_THAT(BuildPrintBody(model, category, body), IsOk());
  return body;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Three contacts: one live, one deleted and kept selected, and one deleted and later deselected.
TEST(PrintPageTest, ContactsFilteredToDeletedPrintOnlySelectedDeletedOnes) {
  ScanResultsModel model;
  model.Raw().contacts = {{kLive, u"", u"", u"", u"", u"1", u"", u"Live"},
                          {kDeleted, u"a@b", u"", u"", u"http://x", u"2\n3", u"<Co>", u"Kept"},
                          {kDeleted, u"", u"", u"", u"", u"4", u"", u"Unchecked"}};
  model.CompleteCategory(C::Contacts);
  model.Statistics().Select(&model.Contacts()[1], false);  // "Unchecked" (deleted come first)
  // With the deleted-only filter on and the second deleted row deselected, only "Kept" is left to
  // print.
  model.SetDeletedOnly(C::Contacts, true);
  // Fields print in the order Name, Phone Number, Company, Email, URL, and empty fields are left
  // out. The newline in the phone stays raw, with no <br />, while "<Co>" is escaped. Each
  // paragraph and the closing div end in CRLF.
  EXPECT_EQ(Body(model, C::Contacts),
            "<div>\r\n<p><span>Name:</span>Kept</p>\r\n<p><span>Phone Number:</span>2\n3</p>\r\n"
            "<p><span>Company:</span>&lt;Co&gt;</p>\r\n<p><span>Email:</span>a@b</p>\r\n"
            "<p><span>URL:</span>http://x</p>\r\n</div>\r\n");
  // Turning the filter off brings the live row back, because it was never deselected.
  model.SetDeletedOnly(C::Contacts, false);
  EXPECT_TRUE(Contains(Body(model, C::Contacts), "Live"));
}

TEST(PrintPageTest, ConversationsPrintEveryMessage) {
  ScanResultsModel model;
  model.Raw().messages[1] = {{kDeleted, 1, 0, 1, u"2020-01-01 00:00:00", u"+1", u"Ann", u"mine", u""},
                             {kLive, 0, 2, 1, u"2020-01-01 00:01:00", u"+1", u"Unknown", u"<b>x</b>", u""}};
  model.Raw().messages[2] = {{kLive, 0, 3, 2, u"2020-01-01 00:02:00", u"+2", u"Bob", u"not selected", u""}};
  model.CompleteCategory(C::Messages);
  // Deselecting every conversation row of handle 2 leaves Bob's message out of the page.
  for (const auto& row : model.ConversationRows())
    if (row.handleId == 2) model.Statistics().Select(&row, false);
  // The first message prints "To:" with name and number, Ann(+1). The second, whose name is
  // "Unknown", prints "From:" with the number alone. Its HTML body is escaped, not rendered.
  EXPECT_EQ(Body(model, C::Messages),
            "<div>\r\n<p><span>To:</span>Ann(+1)</p>\r\n<p><span>Date:</span>2020-01-01 00:00:00</p>\r\n"
            "<p><span>Content:</span>mine</p>\r\n</div>\r\n"
            "<div>\r\n<p><span>From:</span>+1</p>\r\n<p><span>Date:</span>2020-01-01 00:01:00</p>\r\n"
            "<p><span>Content:</span>&lt;b&gt;x&lt;/b&gt;</p>\r\n</div>\r\n");

  // The cancel flag is already set when the build starts, so the build reports Stopped instead of
  // a body.
  std::atomic<bool> cancel{true};
  std::string body;
  EXPECT_THAT(BuildPrintBody(model, C::Messages, body, &cancel), HasKind(Status::Kind::Stopped));
}

TEST(PrintPageTest, CallsNotesChatsAndCategoriesWithoutAPrintedForm) {
  ScanResultsModel model;
  model.Raw().calls = {{kLive, 1, 0, u"2020-01-01 00:00:00", u"+1", u"Ann"}};
  model.Raw().notes = {{kLive, 0, u"2020-01-01 00:00:00", u"T", u"a & b"}};
  WhatsAppMessageRecord m;
  m.senderName = u"Carol";
  m.senderPhone = u"+44";
  m.chatName = u"Carol";
  m.date = u"2021-01-01 00:00:00";
  m.text = u"hi";
  WhatsAppMessageRecord mine = m;
  mine.fromMe = 1;
  mine.text = u"yo";
  model.Raw().whatsApp[5] = {m, mine};
  model.Raw().cameraRoll = {{2048, u"A.JPG", "/a"}};
  // Completing all nine steps makes every category printable at once.
  for (int step = 0; step < 9; ++step) model.CompleteStep(step);

  // Type and Duration print as words, not as the numbers stored in the record.
  EXPECT_EQ(Body(model, C::CallHistory),
            "<div>\r\n<p><span>Name:</span>Ann</p>\r\n<p><span>Phone Number:</span>+1</p>\r\n"
            "<p><span>Date:</span>2020-01-01 00:00:00</p>\r\n<p><span>Type:</span>Incoming</p>\r\n"
            "<p><span>Duration:</span>Missed</p>\r\n</div>\r\n");
  EXPECT_TRUE(Contains(Body(model, C::Notes), "<p><span>Notes:</span>a &amp; b</p>"));
  // A chat prints one header block, then one paragraph per message with no CRLF between them. The
  // sender is shown by name, or "Me" for the message marked as sent.
  EXPECT_EQ(Body(model, C::WhatsApp),
            "<div>\r\n<p><span>Chats:</span>Carol</p>\r\n<p><span>Name:</span>Carol</p>\r\n"
            "<p><span>Phone Number:</span>+44</p>\r\n<p><span>Content:</span></p>\r\n"
            "<p>Carol (2021-01-01 00:00:00): hi</p><p>Me (2021-01-01 00:00:00): yo</p></div>\r\n");
  // The camera roll has no printed form: the body is empty, yet the build still succeeds.
  EXPECT_EQ(Body(model, C::CameraRoll), "");
}

TEST(PrintPageTest, PageFileIsReplacedEachTime) {
  fixtures::TempDir dir;
  std::ofstream(dir / "Print.html") << "<html>{|content|}</html>";
  // The "Print" folder does not exist yet, so a successful write shows that WritePrintPage creates
  // it.
  const fs::path page = dir / "Print" / "page";
  const auto tmpl = LoadPrintTemplate(dir.path());
  ASSERT_THAT(WritePrintPage(page, tmpl, "first"), IsOk());
  // The second write replaces the page in place instead of picking a new free name the way
  // document writes do.
  ASSERT_THAT(WritePrintPage(page, tmpl, "second"), IsOk());
  std::ifstream in(page);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<html>second</html>");

  // Without a template file, the body is written with nothing around it.
  const auto none = LoadPrintTemplate(dir / "missing");
  ASSERT_THAT(WritePrintPage(page, none, "body alone"), IsOk());
  std::ifstream again(page);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "body alone");
}

}  // namespace
}  // namespace vesmar
