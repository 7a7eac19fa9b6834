/*
 * Runs the device-link exchange for a backup or password change: it waits for each message in
 * short slices, carries out the named file or folder operation under `root`, and replies on the
 * same channel. It reports the device's progress to the caller's callback. `LinkContext` is shared
 * with the driver. The exchange zeroes its stop counter and progress at the start. Anyone may
 * raise the stop counter while the exchange runs, and it is checked after every message and every
 * empty wait. The loop ends on a disconnect, on the device's final report, on a stop request or
 * when the callback objects.
 */
#include "device/device_link_loop.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "device/backup_file_transfer.h"
#include "device/backup_folder_ops.h"
#include "platform/volumes.h"

namespace vesmar {

namespace fs = std::filesystem;

// Checks for a stop before each sleep and sleeps at most one slice, so a stop takes effect within
// `sliceMs`. With ms 3000 and slice 100 that is about 30 sleeps. A stop already raised returns
// false at once without sleeping.
bool PauseUnlessStopped(const LinkContext& context, unsigned ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!context.StopRequested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(context.timings.sliceMs)));
  }
  return false;
}

namespace {

// Message: something arrived. Nothing: the whole wait passed empty, or a stop cut it short. Gone:
// the channel reports it is closed.
enum class Wait { Message, Nothing, Gone };

// Waits up to one message wait, in slices so that a stop request is seen.
Wait WaitForMessage(IDeviceLinkChannel& channel, PlistPtr& message, const LinkContext& context) {
  // The do-while makes at least one receive call even when a stop is already raised. With the
  // defaults of 10000 and 100, one wait is about 100 receive slices.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(context.timings.messageWaitMs);
  do {
    switch (channel.ReceiveMessage(message, context.timings.sliceMs)) {
      case ReceiveStatus::Data: return Wait::Message;
      case ReceiveStatus::Closed: return Wait::Gone;
      case ReceiveStatus::Timeout: break;
    }
  } while (!context.StopRequested() && std::chrono::steady_clock::now() < end);
  return Wait::Nothing;
}

// Item `index` as the backup's own progress, taken when it moves forward by less than 99.
void TakeProgress(plist_t message, std::uint32_t index, const LinkContext& context) {
  // A missing or non-real item leaves the progress unchanged. Values that go backward are
  // accepted. With current 0, a report of 99.5 is dropped, while 5 after 10 is stored.
  const auto value = PlistReal(PlistItem(message, index));
  if (!value || !context.overallProgress) return;
  const double current = context.overallProgress->load();
  if (*value > 0 && *value - current < 99) context.overallProgress->store(*value);
}

// With `withContent`, an empty dictionary goes out as the reply's content. An empty description is
// sent as none rather than as an empty string.
Status SendStatus(IDeviceLinkChannel& channel, const FolderOpStatus& status, bool withContent) {
  PlistPtr content(withContent ? plist_new_dict() : nullptr);
  return channel.SendStatusResponse(status.code, status.description.empty() ? nullptr : status.description.c_str(),
                                    content.get());
}

// Device codes arrive as 64-bit values but `Status::DeviceError` takes an int, so out-of-range
// codes saturate instead of wrapping.
int ClampCode(std::int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

Status Gone() {
  return Status::DeviceUnavailable("the device exchange was stopped, or the device went silent or away");
}

}  // namespace

// Both resets come before the first wait, so a stop raised before the exchange began is discarded.
Status RunDeviceLinkLoop(IDeviceLinkChannel& channel, const fs::path& root, const LinkContext& context) {
  if (context.overallProgress) context.overallProgress->store(0);
  if (context.stopRequests) context.stopRequests->store(0);
  Status result;
  int idleWaits = 0;
  // An empty root turns off transfers, listings and folder creation. Moves, removals and copies
  // still run.
  const bool haveRoot = !root.empty();

  while (true) {
    PlistPtr message;
    const Wait wait = WaitForMessage(channel, message, context);
    // Closing raises a stop as well, so the driver and anything else reading the counter see the
    // exchange as over.
    if (wait == Wait::Gone) {
      // The connection is closed: nothing more can come, so waiting would only delay the end.
      context.RequestStop();
      result = Gone();
      break;
    }
    if (wait == Wait::Message) {
      plist_t msg = message.get();
      // A missing or non-text name matches no branch: the message is ignored, but the progress
      // callback still runs.
      const std::string name = PlistText(PlistItem(msg, 0)).value_or("");
      const std::uint32_t items = PlistSize(msg);
      bool leave = false;

      if (name == "DLMessageDownloadFiles") {
        TakeProgress(msg, 3, context);
        if (items >= 2 && haveRoot) SendFiles(channel, root, PlistItem(msg, 1));
      } else if (name == "DLMessageUploadFiles") {
        TakeProgress(msg, 2, context);
        if (items >= 4 && haveRoot) ReceiveFiles(channel, root, context);
      } else if (name == "DLMessageGetFreeDiskSpace") {
        // When free space cannot be read, the reply carries code -1 with 0 bytes.
        const auto free = FreeBytes(haveRoot ? root : fs::current_path());
        PlistPtr content(plist_new_uint(free.value_or(0)));
        if (Status sent = channel.SendStatusResponse(free ? 0 : -1, nullptr, content.get()); !sent.ok())
          std::fprintf(stderr, "Could not send status response: %s\n", sent.ToString().c_str());
      } else if (name == "DLContentsOfDirectory") {
        if (items >= 2 && haveRoot) {
          const auto folder = PlistText(PlistItem(msg, 1));
          if (!folder) {
            std::fprintf(stderr, "ERROR: Malformed DLContentsOfDirectory message\n");
          } else {
            FolderOpStatus status;
            PlistPtr listing = ListDeviceDirectory(root, *folder, status);
            if (Status sent = channel.SendStatusResponse(status.code, nullptr, listing.get()); !sent.ok())
              std::fprintf(stderr, "Could not send status response: %s\n", sent.ToString().c_str());
          }
        }
      } else if (name == "DLMessageCreateDirectory") {
        if (items >= 2 && haveRoot) {
          const auto folder = PlistText(PlistItem(msg, 1));
          if (Status sent =
                  SendStatus(channel, folder ? CreateDeviceDirectory(root, *folder) : FolderOpStatus{}, false);
              !sent.ok())
            std::fprintf(stderr, "Could not send status response: %s\n", sent.ToString().c_str());
        }
      } else if (name == "DLMessageMoveFiles" || name == "DLMessageMoveItems") {
        TakeProgress(msg, 3, context);
        // For moves, removals and copies, the outcome of sending the reply becomes `result`. A
        // later reply or the device's closing ErrorCode overwrites it.
        result = SendStatus(channel, MoveDeviceItems(root, PlistItem(msg, 1)), true);
      } else if (name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems") {
        TakeProgress(msg, 3, context);
        result = SendStatus(channel, RemoveDeviceItems(root, PlistItem(msg, 1)), true);
      } else if (name == "DLMessageCopyItem") {
        const auto from = PlistText(PlistItem(msg, 1));
        const auto to = PlistText(PlistItem(msg, 2));
        FolderOpStatus status;
        if (from && to) status = CopyDeviceItem(root, *from, *to);
        result = SendStatus(channel, status, true);
      } else if (name == "DLMessageDisconnect") {
        leave = true;
      } else if (name == "DLMessageProcessMessage") {
        // Ends the exchange whether or not the body holds an ErrorCode. Without one, `result`
        // keeps whatever the last reply left in it.
        plist_t body = PlistItem(msg, 1);
        if (body && plist_get_node_type(body) == PLIST_DICT) {
          const auto content = PlistText(plist_dict_get_item(body, "Content"));
          if (const auto code = PlistSigned(plist_dict_get_item(body, "ErrorCode"))) {
            result = *code == 0
                         ? Status()
                         : Status::DeviceError(ClampCode(*code), "the device ended the exchange with error " +
                                                                     std::to_string(*code) +
                                                                     (content ? ": " + *content : std::string()));
          }
          if (content) std::fprintf(stderr, "%s\n", content->c_str());
        }
        // A disconnect or a final process message ends the loop before the callback and the stop
        // check, so neither can turn the result into Stopped or Gone.
        leave = true;
      }
      if (leave) break;
      if (context.callback) {
        const double overall = context.overallProgress ? context.overallProgress->load() : 0.0;
        // Scales the device's 0 to 100 onto the caller's 0 to weight. With weight 80 and progress
        // 50, the callback gets 40.
        const int answer = context.callback(context.user, static_cast<int>(context.weight * overall / 100));
        if (answer != 0) {
          result = Status::Stopped();
          break;
        }
      }
    } else if (!context.StopRequested() && PauseUnlessStopped(context, context.timings.idlePauseMs)) {
      // `idleWaits` counts every empty wait of the exchange. With `idleLimit` 10, the eleventh
      // gives up. At 10000 + 3000 ms each, that matches the default `rawSilenceMs`.
      if (!context.DevicePresent() || ++idleWaits > context.timings.idleLimit) {
        context.RequestStop();
        result = Gone();
      }
    }
    // A stop raised by another thread, or by a transfer, while a message was handled overrides
    // that message's result with Gone.
    if (context.StopRequested()) {
      result = Gone();
      break;
    }
  }
  return result;
}

}  // namespace vesmar
