// Names from backup data, never-overwrite paths, HTML escaping and CSV quoting.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <set>

#include "export/csv_field.h"
#include "export/export_folder.h"
#include "export/html_text.h"
#include "export/safe_name.h"
#include "export/unique_path.h"
#include "platform/text.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

TEST(NamesTest, HostileNamesStayOneComponent) {
  const struct {
    std::u16string_view in;
    std::u16string_view out;
  } cases[] = {
      {u"IMG_0001.JPG", u"IMG_0001.JPG"},
      {u"../../etc/passwd", u".._.._etc_passwd"},
      {u"..", u"_"},
      {u".", u"_"},
      {u"", u"_"},
      {u"a\\b:c*d?e\"f<g>h|i", u"a_b_c_d_e_f_g_h_i"},
      {u"tab\there\nnew\x7f", u"tab_here_new_"},
      {u"Zoë 🙂 (+1 555)", u"Zoë 🙂 (+1 555)"},
      // Bidirectional overrides and isolates would show "photo\u202Egpj.exe" as "photoexe.jpg".
      {u"photo\u202Egpj.exe", u"photo_gpj.exe"},
      {u"\u2066x\u2069\u202A", u"_x__"},
      {u"\x1b[31mred\u009b", u"_[31mred_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << Utf16ToUtf8(c.in);
  EXPECT_EQ(SafeFileName(u"", u"Unknown"), u"Unknown");

  // Long names are cut below the file system's limit, keeping the extension and whole
  // characters (a 4-byte emoji is never split).
  std::u16string longName(150, u'a');
  for (int i = 0; i < 20; ++i) longName += u"🙂";
  longName += u".jpeg";
  const std::string cut = Utf16ToUtf8(SafeFileName(longName));
  EXPECT_LE(cut.size(), kMaxNameBytes);
  EXPECT_EQ(cut.substr(cut.size() - 5), ".jpeg");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(cut)), cut);  // still valid UTF-8
  EXPECT_EQ(cut.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(NamesTest, MakeUniquePathNeverPicksSomethingThatExists) {
  fixtures::TempDir dir;
  const fs::path photo = dir / "photo.jpg";
  EXPECT_EQ(MakeUniquePath(photo), photo);
  std::ofstream(photo) << "1";
  EXPECT_EQ(MakeUniquePath(photo), dir / "photo(1).jpg");
  std::ofstream(dir / "photo(1).jpg") << "2";
  EXPECT_EQ(MakeUniquePath(photo), dir / "photo(2).jpg");

  fs::create_directories(dir / "folder");
  EXPECT_EQ(MakeUniquePath(dir / "folder"), dir / "folder(1)");
  fs::create_symlink(dir / "nowhere", dir / "link.txt");  // a dangling link is taken too
  EXPECT_EQ(MakeUniquePath(dir / "link.txt"), dir / "link(1).txt");

  // A new document takes the next free name and leaves the old files as they were.
  fs::path wanted = photo;
  ASSERT_THAT(WriteDocument(wanted, {"new", " text"}), IsOk());
  EXPECT_EQ(wanted, dir / "photo(2).jpg");
  std::ifstream first(photo);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "1");
  std::ifstream written(wanted);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new text");

  fs::path inMissingFolder = dir / "missing" / "x.txt";
  EXPECT_THAT(WriteDocument(inMissingFolder, {"x"}), ::testing::Not(IsOk()));
}

TEST(NamesTest, ManySameNamedItemsEachGetTheirOwnName) {
  fixtures::TempDir dir;
  const fs::path photo = dir / "IMG_0001.JPG";
  std::set<fs::path> taken;
  for (int i = 0; i < 300; ++i) {
    const fs::path p = MakeUniquePath(photo);
    ASSERT_FALSE(fs::exists(fs::symlink_status(p))) << p;
    std::ofstream(p) << i;
    taken.insert(p);
  }
  EXPECT_EQ(taken.size(), 300u);
  // A name taken by someone else meanwhile is passed over, also where the numbers had got to.
  std::ofstream(dir / "IMG_0001(300).JPG") << "theirs";
  std::ofstream(dir / "IMG_0001(301).JPG") << "theirs";
  EXPECT_EQ(MakeUniquePath(photo), dir / "IMG_0001(302).JPG");
  // Another folder starts at 1 again.
  fs::create_directories(dir / "other");
  std::ofstream(dir / "other" / "IMG_0001.JPG") << "x";
  EXPECT_EQ(MakeUniquePath(dir / "other" / "IMG_0001.JPG"), dir / "other" / "IMG_0001(1).JPG");
}

TEST(NamesTest, ADocumentThatCannotBeWrittenWholeIsRemoved) {
  fixtures::TempDir dir;
  // A disk that fills up, for this process: writes beyond 4 KiB fail with EFBIG.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fs::path document = dir / "Contacts.html";
  const std::string rows(64 * 1024, 'r');
  const Status written = WriteDocument(document, {"<html>", rows, "</html>"});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_THAT(written, ::testing::Not(IsOk()));
  EXPECT_FALSE(fs::exists(document)) << "a cut-off document would pass for a whole one";
}

TEST(NamesTest, OutputFolderMayNotBeTheBackupOrInsideIt) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "backup" / "sub");
  fs::create_directory_symlink(dir / "backup", dir / "link-to-backup");
  const struct {
    fs::path out;
    bool allowed;
  } cases[] = {
      {dir / "backup", false},
      {dir / "backup" / "", false},
      {dir / "backup" / "sub", false},
      {dir / "backup" / "new" / "deeper", false},
      {dir / "link-to-backup" / "out", false},
      {dir / "backup" / ".." / "out", true},
      {dir / "backup2", true},
      {dir.path(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckExportFolder(c.out, dir / "backup").ok(), c.allowed) << c.out;
  EXPECT_THAT(CheckExportFolder(dir / "anything", ""), IsOk());
}

TEST(NamesTest, HtmlEscapingAndBreaks) {
  EXPECT_EQ(HtmlEscape(u"<script>alert(\"x\" & 'y')</script>"),
            "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;");
  EXPECT_EQ(HtmlEscape(u"line\nnext"), "line\nnext");
  EXPECT_EQ(HtmlEscapeBreaks(u"111\n222\r\n333\r<4>"), "111<br />222<br />333<br />&lt;4&gt;");
  EXPECT_EQ(HtmlEscape(u"Zoë"), "Zo\xC3\xAB");

  std::string text = "{|title|} and {|title|}";
  ReplaceAll(text, "{|title|}", "{|title|} x");  // a replacement holding the marker is not re-read
  EXPECT_EQ(text, "{|title|} x and {|title|} x");
}

TEST(NamesTest, CsvFieldsQuoteWhatWouldBreakTheLine) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      // What a spreadsheet would evaluate, even quoted, begins with an apostrophe.
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3+cmd|x", "'-2+3+cmd|x"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
      // Phone numbers and numbers are no formulas and stay readable.
      {"+1 (555) 010-0100", "+1 (555) 010-0100"},
      {"-12.5", "-12.5"},
      // Terminal escapes and overrides show as what they are.
      {"\x1b[2J\xE2\x80\xAEgpj.exe", "[U+001B][2J[U+202E]gpj.exe"},
      {"tab\tstays", "tab\tstays"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vesmar
