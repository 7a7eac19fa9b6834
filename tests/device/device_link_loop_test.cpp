/*
 * Tests RunDeviceLinkLoop, which reads device messages from a channel, carries out file requests
 * under a root folder and sends status replies. A ScriptedChannel plays queued plist messages, raw
 * upload bytes, silences and callbacks in order, and records each status reply and every raw byte
 * sent. The fixture shares one LinkContext that wires in the stop counter, the overall progress
 * value and very short timings, so a test can raise a stop mid-exchange. Files are built with
 * UploadStream, and the tests check that every byte of it is consumed, so the loop stays in step
 * with the stream.
 */
#include "device/device_link_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/device/scripted_channel.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using namespace vesmar::testing;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// The bytes depend on their position, so a piece written at the wrong offset shows up: byte 8 is
// (8 × 131 + 1) & 0xFF = 25.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// An upload request whose third element carries the device's progress percent.
PlistPtr Upload(double progress = 0) {
  return Array({Str("DLMessageUploadFiles"), plist_new_dict(), Real(progress), Uint(0)});
}
// The message that ends the exchange, carrying the device's ErrorCode.
PlistPtr Finish(std::uint64_t code) {
  return Array({Str("DLMessageProcessMessage"), Dict({{"ErrorCode", Uint(code)}}).release()});
}

// Reads the per-file DLFileErrorCode from a multi-status reply, or 0 when the name has no entry.
std::int64_t ErrorCodeOf(const SentStatus& status, const std::string& name) {
  plist_t entry = plist_dict_get_item(status.content.get(), name.c_str());
  return PlistSigned(plist_dict_get_item(entry, "DLFileErrorCode")).value_or(0);
}

class DeviceLinkLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root);
    context.stopRequests = &stop;
    context.overallProgress = &overall;
    // Tiny timings make silences and idle limits end within milliseconds.
    context.timings = LinkTimings{1, 5, 1, 3, 200};
  }
  Status Run() { return RunDeviceLinkLoop(channel, root, context); }

  fixtures::TempDir temp;
  fs::path root = temp / "backup";
  std::atomic<int> stop{0};
  std::atomic<double> overall{0};
  LinkContext context;
  ScriptedChannel channel;
};

TEST_F(DeviceLinkLoopTest, FolderMessagesAreCarriedOutAndAnswered) {
  Write(root / "u/x.txt", "xx");
  Write(root / "u/dir/inner", "i");
  Write(root / "u/target/old", "replaced by the move");
  channel.Message(Array({Str("DLMessageGetFreeDiskSpace")}))
      .Message(Array({Str("DLMessageCreateDirectory"), Str("u/new/deep")}))
      .Message(Array({Str("DLContentsOfDirectory"), Str("u")}))
      .Message(Array({Str("DLMessageCopyItem"), Str("u/x.txt"), Str("u/copy.txt")}))
      .Message(Array({Str("DLMessageCopyItem"), Str("u/dir"), Str("u/dircopy")}))
      .Message(Array({Str("DLMessageMoveItems"),
                      Dict({{"u/copy.txt", Str("u/moved/m.txt")}, {"u/dircopy", Str("u/target")}}).release(), Str(""),
                      Real(0)}))
      .Message(Array({Str("DLMessageRemoveItems"), Array({Str("u/x.txt"), Str("u/missing"), Str("u/new")}).release(),
                      Str(""), Real(0)}))
      .Message(Array({Str("DLMessageSomethingNew"), Str("ignored")}))
      .Message(Finish(0));
  EXPECT_THAT(Run(), IsOk());

  // Nine messages give seven replies, because the unknown message and the final ProcessMessage get
  // none.
  ASSERT_EQ(channel.statuses.size(), 7u);
  for (const auto& s : channel.statuses) EXPECT_EQ(s.code, 0) << s.description;
  // The free-space reply carries a positive number.
  EXPECT_GT(PlistUnsigned(channel.statuses[0].content.get()).value_or(0), 0u);
  plist_t listing = channel.statuses[2].content.get();
  EXPECT_EQ(PlistText(plist_dict_get_item(plist_dict_get_item(listing, "x.txt"), "DLFileType")), "DLFileTypeRegular");
  EXPECT_EQ(PlistUnsigned(plist_dict_get_item(plist_dict_get_item(listing, "x.txt"), "DLFileSize")), 2u);
  // The listing of u already sees the folder made by the second message.
  EXPECT_EQ(PlistText(plist_dict_get_item(plist_dict_get_item(listing, "new"), "DLFileType")), "DLFileTypeDirectory");

  EXPECT_EQ(Read(root / "u/moved/m.txt"), "xx");
  EXPECT_EQ(Read(root / "u/target/inner"), "i");
  // Moving u/dircopy onto u/target replaces the old contents, so target/old is gone and dircopy no
  // longer exists.
  EXPECT_FALSE(fs::exists(root / "u/target/old"));
  EXPECT_FALSE(fs::exists(root / "u/dircopy"));
  EXPECT_FALSE(fs::exists(root / "u/x.txt"));
  // Removing a missing item still counts as success, and u/new goes together with its subfolder.
  EXPECT_FALSE(fs::exists(root / "u/new"));
  // Copying the folder left the source intact.
  EXPECT_EQ(Read(root / "u/dir/inner"), "i");
}

TEST_F(DeviceLinkLoopTest, TheDevicesResultEndsTheExchange) {
  struct Case {
    const char* what;
    int failedSends;
    PlistPtr (*last)();
    Status::Kind kind;
    int code;  // the device's code, or that of the failed reply
  };
  const Case cases[] = {
      {"error code", 0, [] { return Finish(105); }, Status::Kind::DeviceError, 105},
      {"no error code keeps an earlier failed reply", 1,
       [] {
         return Array({Str("DLMessageProcessMessage"), plist_new_dict()});
       },
       Status::Kind::DeviceError, -3},
      {"error code 0 wins over an earlier failed reply", 1, [] { return Finish(0); }, Status::Kind::Ok, 0},
      {"disconnect keeps the result", 1,
       [] {
         return Array({Str("DLMessageDisconnect"), Str("bye")});
       },
       Status::Kind::DeviceError, -3},
  };
  // Each case sends a RemoveItems, then the ending message, then a CreateDirectory that must never
  // run.
  for (const auto& c : cases) {
    ScriptedChannel peer;
    // failSends makes the reply to RemoveItems fail, which the loop records as -3. A later
    // ErrorCode of 0 overrides it, but a missing code or a disconnect keeps it.
    peer.failSends = c.failedSends;
    peer.Message(Array({Str("DLMessageRemoveItems"), plist_new_array(), Str(""), Real(0)}))
        .Message(c.last())
        .Message(Array({Str("DLMessageCreateDirectory"), Str("after-the-end")}));
    const Status status = RunDeviceLinkLoop(peer, root, context);
    EXPECT_EQ(status.kind(), c.kind) << c.what << ": " << status;
    EXPECT_EQ(status.errorNumber(), c.code) << c.what;
    EXPECT_FALSE(fs::exists(root / "after-the-end")) << c.what;
  }
}

TEST_F(DeviceLinkLoopTest, UploadWritesFilesIntoMissingFoldersAndStaysInStep) {
  const std::string big = Pattern(100000);
  // Pieces of at most 7000 bytes force the loop to assemble names and blocks across reads. The
  // 100000-byte file arrives in 32768-byte blocks.
  channel.SetMaxPiece(7000);  // short reads everywhere
  channel.Message(Upload())
      .Raw(UploadStream()
               .File("UDID/ab/abcdef", big, 32768)
               .FileWithRemoteError("UDID/cd/broken", "part", "Device could not read the file")
               .File("UDID/Manifest.db", "manifest")
               .File("UDID/empty", "")
               .End()
               .bytes())
      .Message(Finish(0));
  EXPECT_THAT(Run(), IsOk());
  EXPECT_EQ(Read(root / "UDID/ab/abcdef"), big);
  EXPECT_EQ(Read(root / "UDID/Manifest.db"), "manifest");
  // A file with no bytes is still created.
  EXPECT_TRUE(fs::is_regular_file(root / "UDID/empty"));
  ASSERT_EQ(channel.statuses.size(), 1u);
  EXPECT_EQ(channel.statuses[0].code, 0);
  // Every byte of the stream was consumed, including the entry that carries the remote error.
  EXPECT_EQ(channel.unreadBytes(), 0u);
}

TEST_F(DeviceLinkLoopTest, PayloadOfAnEndBlockIsReadOff) {
  // The block that ends a file carries no payload; when it does, the stream must stay in step.
  channel.Message(Upload())
      .Raw(UploadStream()
               .Name("/d")
               .Name("UDID/a")
               .Block(0x0C, "data")
               .Block(0x00, std::string(5000, 'j'))
               .File("UDID/b", "next")
               .End()
               .bytes())
      .Message(Finish(0));
  EXPECT_THAT(Run(), IsOk());
  // The 5000 bytes after the ending block must be skipped, so "UDID/b" is still read from its own
  // name.
  EXPECT_EQ(Read(root / "UDID/a"), "data");
  EXPECT_EQ(Read(root / "UDID/b"), "next");
  ASSERT_EQ(channel.statuses.size(), 1u);
  EXPECT_EQ(channel.statuses[0].code, 0);
  EXPECT_EQ(channel.unreadBytes(), 0u);
}

TEST_F(DeviceLinkLoopTest, HostileNamesAreRefusedAndNothingLeavesTheRoot) {
  Write(temp / "outside.txt", "keep me");
  Write(temp / "outdir/file", "keep me too");
  // Each name escapes the root through "..", an absolute path, or the parent of the UDID folder.
  for (const char* hostile : {"../evil", "/tmp/evil-abs", "UDID/../../evil", "UDID/..", "../outside.txt"}) {
    SCOPED_TRACE(hostile);
    ScriptedChannel peer;
    peer.Message(Upload())
        .Raw(UploadStream().File(hostile, "payload").File("UDID/good", "fine").End().bytes())
        .Message(Array({Str("DLMessageCreateDirectory"), Str(hostile)}))
        .Message(
            Array({Str("DLMessageRemoveItems"), Array({Str(hostile), Str("../outdir")}).release(), Str(""), Real(0)}))
        .Message(Array({Str("DLMessageMoveItems"), Dict({{"UDID/good", Str(hostile)}}).release(), Str(""), Real(0)}))
        .Message(Array({Str("DLMessageCopyItem"), Str("../outside.txt"), Str("UDID/stolen")}))
        .Message(Array({Str("DLContentsOfDirectory"), Str("..")}))
        .Message(Finish(0));
    EXPECT_THAT(RunDeviceLinkLoop(peer, root, context), IsOk());
    // Seven messages give six replies. The first is the upload's multi-status reply with -EACCES
    // for the hostile name. Each folder request after it is refused with -EACCES, and the listing
    // of ".." is an empty dictionary.
    ASSERT_EQ(peer.statuses.size(), 6u);
    EXPECT_EQ(peer.statuses[0].code, -13);
    EXPECT_EQ(peer.statuses[0].description, "Multi status");
    EXPECT_EQ(ErrorCodeOf(peer.statuses[0], hostile), -EACCES);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(peer.statuses[i].code, -EACCES) << i;
    EXPECT_EQ(plist_dict_get_size(peer.statuses[5].content.get()), 0u);
    EXPECT_EQ(Read(root / "UDID/good"), "fine");
    EXPECT_FALSE(fs::exists(root / "UDID/stolen"));
    EXPECT_EQ(Read(temp / "outside.txt"), "keep me");
    EXPECT_EQ(Read(temp / "outdir/file"), "keep me too");
    EXPECT_FALSE(fs::exists(temp / "evil"));
    EXPECT_FALSE(fs::exists("/tmp/evil-abs"));
  }
}

TEST_F(DeviceLinkLoopTest, AFileThatCannotBeWrittenIsDrainedAndReported) {
  // A folder with a child sits where the device sends a file, so writing that file fails.
  Write(root / "UDID/blocked/child", "a folder where the device wants a file");
  channel.Message(Upload())
      .Raw(UploadStream().File("UDID/blocked", Pattern(70000)).File("UDID/next", "still in step").End().bytes())
      .Message(Finish(0));
  // The 70000 bytes are still read off, so the next file arrives intact. The upload reply carries
  // -13 with -EISDIR for the blocked name.
  EXPECT_THAT(Run(), IsOk());
  EXPECT_EQ(Read(root / "UDID/next"), "still in step");
  EXPECT_TRUE(fs::is_directory(root / "UDID/blocked"));
  ASSERT_EQ(channel.statuses.size(), 1u);
  EXPECT_EQ(channel.statuses[0].code, -13);
  EXPECT_EQ(ErrorCodeOf(channel.statuses[0], "UDID/blocked"), -EISDIR);
}

TEST_F(DeviceLinkLoopTest, NameLengthsUpToTheLimitAreTaken) {
  // 4096 bytes is the longest name; the file system refuses such a path, but the stream stays in step.
  const std::string longest = "UDID/" + std::string(4091, 'n');
  channel.Message(Upload())
      .Raw(UploadStream()
               .Name("/d")
               .Name(longest)
               .Block(0x0C, "data")
               .Block(0x00, "")
               .File("UDID/after", "ok")
               .End()
               .bytes())
      .Message(Upload())
      .Raw(UploadStream().File("UDID/before", "ok").Name("/var/x").Name(std::string(4097, 'n')).bytes());
  EXPECT_THAT(
      Run(),
      HasKind(
          Status::Kind::DeviceUnavailable));  // after the refused length nothing the device sends can be read in step
  EXPECT_EQ(Read(root / "UDID/after"), "ok");
  EXPECT_EQ(Read(root / "UDID/before"), "ok");
  ASSERT_EQ(channel.statuses.size(), 2u);
  // The 4096-byte name is read from the stream, but the file system rejects it with -ENAMETOOLONG.
  EXPECT_EQ(ErrorCodeOf(channel.statuses[0], longest), -ENAMETOOLONG);
  EXPECT_EQ(channel.statuses[1].code, 0);  // the second upload is still answered
}

TEST_F(DeviceLinkLoopTest, DownloadSendsBlocksAndReportsTheFirstMissingFile) {
  const std::string big = Pattern(70000);
  Write(root / "UDID/big", big);
  Write(root / "UDID/empty", "");
  // This file is never sent, because the list stops at the missing file.
  Write(root / "UDID/never", "not sent: the list stops at the missing file");
  channel
      .Message(Array({Str("DLMessageDownloadFiles"),
                      Array({Str("UDID/big"), Str("UDID/empty"), Str("UDID/missing"), Str("UDID/never")}).release(),
                      Dict({}).release(), Real(0)}))
      .Message(Finish(0));
  EXPECT_THAT(Run(), IsOk());
  // 70000 bytes go out as 32768 + 32768 + 4464, each in its own block, then an empty closing
  // block. The missing file gets a block with the strerror text, and the stream ends there.
  const std::string expected = UploadStream()
                                   .Name("UDID/big")
                                   .Block(0x0C, big.substr(0, 32768))
                                   .Block(0x0C, big.substr(32768, 32768))
                                   .Block(0x0C, big.substr(65536))
                                   .Block(0x00, "")
                                   .Name("UDID/empty")
                                   .Block(0x00, "")
                                   .Name("UDID/missing")
                                   .Block(0x06, std::strerror(ENOENT))
                                   .End()
                                   .bytes();
  EXPECT_EQ(channel.sentRaw, expected);
  ASSERT_EQ(channel.statuses.size(), 1u);
  EXPECT_EQ(channel.statuses[0].code, -13);
  EXPECT_EQ(channel.statuses[0].description, "Multi status");
  // The missing file is reported with -6 and is the only entry.
  EXPECT_EQ(ErrorCodeOf(channel.statuses[0], "UDID/missing"), -6);
  EXPECT_EQ(plist_dict_get_size(channel.statuses[0].content.get()), 1u);
}

TEST_F(DeviceLinkLoopTest, ProgressFollowsTheDeviceAndTheCallbackCanStop) {
  std::vector<int> reports;
  context.weight = 20;
  context.user = &reports;
  context.callback = [](void* user, int percent) {
    auto& r = *static_cast<std::vector<int>*>(user);
    r.push_back(percent);
    // The callback asks to stop by returning 2 on its sixth report.
    return r.size() == 6 ? 2 : 0;
  };
  for (double p : {100.0, 5.0, 50.0, 57.9, 100.0, 100.0, 100.0})
    channel.Message(Array({Str("DLMessageRemoveItems"), plist_new_array(), Str(""), Real(p)}));
  EXPECT_THAT(Run(), HasKind(Status::Kind::Stopped));
  // With weight 20, the device's percent is scaled down and truncated: 5 → 1, 50 → 10, 57.9 →
  // 11.58 → 11, 100 → 20. The first report is 0.
  EXPECT_EQ(reports, (std::vector<int>{0, 1, 10, 11, 20, 20}));
}

TEST_F(DeviceLinkLoopTest, StopRequestEndsTheExchangeAndDropsThePartialFile) {
  channel.Message(Upload())
      .Raw(UploadStream().File("UDID/done", "complete").bytes())
      .Raw(UploadStream().Name("/var/x").Name("UDID/partial").Block(0x0C, Pattern(5000)).bytes())
      .Then([this] { stop = 1; })
      .Raw(UploadStream().Block(0x0C, Pattern(5000)).Block(0x00, "").End().bytes())
      .Message(Finish(0));
  EXPECT_THAT(Run(), HasKind(Status::Kind::DeviceUnavailable));
  EXPECT_EQ(Read(root / "UDID/done"), "complete");
  // The finished file stays, and the file cut off by the stop is deleted.
  EXPECT_FALSE(fs::exists(root / "UDID/partial"));
  EXPECT_EQ(channel.statuses.size(), 1u);

  ScriptedChannel idle;
  // A stop also ends a wait on a silent channel: two silent turns pass, then the stop is raised
  // while 1000 more are queued.
  idle.Silence(2).Then([this] { stop = 1; }).Silence(1000);
  EXPECT_THAT(RunDeviceLinkLoop(idle, root, context), HasKind(Status::Kind::DeviceUnavailable));
}

TEST_F(DeviceLinkLoopTest, SilentVanishedOrClosingDeviceEndsWithMinusOne) {
  {  // silent: gives up after the idle limit
    ScriptedChannel silent;
    silent.SetSilentAtEnd(true);
    EXPECT_THAT(RunDeviceLinkLoop(silent, root, context), HasKind(Status::Kind::DeviceUnavailable));
    // Giving up after silence raises the shared stop counter.
    EXPECT_GT(stop.load(), 0);
  }
  {  // no longer listed: gives up at the first idle wait
    int checks = 0;
    // ++checks < 0 is false on the first call, so the device counts as gone at once. idleLimit is
    // raised so only that check can end the run in time, and it runs exactly once.
    context.devicePresent = [&checks] { return ++checks < 0; };
    context.timings.idleLimit = 1000;
    ScriptedChannel gone;
    gone.SetSilentAtEnd(true);
    EXPECT_THAT(RunDeviceLinkLoop(gone, root, context), HasKind(Status::Kind::DeviceUnavailable));
    EXPECT_EQ(checks, 1);
    context.devicePresent = nullptr;
  }
  {  // the connection closes in the middle of a file
    ScriptedChannel closing;
    closing.Message(Upload()).Raw(
        UploadStream().Name("/var/x").Name("UDID/cut").Block(0x0C, "abc").bytes().substr(0, 40));
    EXPECT_THAT(RunDeviceLinkLoop(closing, root, context), HasKind(Status::Kind::DeviceUnavailable));
    EXPECT_FALSE(fs::exists(root / "UDID/cut"));
    EXPECT_GT(stop.load(), 0);
  }
}

TEST_F(DeviceLinkLoopTest, WithoutARootFileMessagesAreIgnored) {
  // The exchange of a password change has no root: a name must not be taken from the current
  // folder instead.
  Write(temp / "victim", "keep me");
  // The current folder becomes temp, so any name taken relative to it would reach victim. It is
  // restored before any check runs.
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  channel.Message(Array({Str("DLMessageCreateDirectory"), Str("x")}))
      .Message(Array({Str("DLContentsOfDirectory"), Str(".")}))
      .Message(Array({Str("DLMessageDownloadFiles"), Array({Str("victim")}).release(), Dict({}).release(), Real(0)}))
      .Message(Array({Str("DLMessageRemoveItems"), Array({Str("victim")}).release(), Str(""), Real(0)}))
      .Message(Array({Str("DLMessageMoveItems"), Dict({{"victim", Str("moved")}}).release(), Str(""), Real(0)}))
      .Message(Array({Str("DLMessageCopyItem"), Str("victim"), Str("copied")}))
      .Message(Finish(0));
  const Status result = RunDeviceLinkLoop(channel, fs::path(), context);
  fs::current_path(previous);
  EXPECT_THAT(result, IsOk());
  // The download request produced no file bytes.
  EXPECT_TRUE(channel.sentRaw.empty());
  // Only the requests that change the folder are answered, each refused.
  ASSERT_EQ(channel.statuses.size(), 3u);
  for (const auto& s : channel.statuses) EXPECT_EQ(s.code, -EACCES);
  EXPECT_EQ(Read(temp / "victim"), "keep me");
  EXPECT_FALSE(fs::exists(temp / "x"));
  EXPECT_FALSE(fs::exists(temp / "moved"));
  EXPECT_FALSE(fs::exists(temp / "copied"));
}

}  // namespace
}  // namespace vesmar
