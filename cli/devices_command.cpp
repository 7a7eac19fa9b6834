// The device commands: "devices" lists what is connected; "scan --device" backs the connected
// device up and scans the backup.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/json_records.h"
#include "cli/open_messages.h"
#include "cli/progress_display.h"
#include "cli/terminal_text.h"
#include "device/device_backup.h"
#include "device/device_summary.h"
#include "platform/text.h"
#include "recovery/parser_factory.h"

namespace vesmar::cli {

namespace {

// Set by OnInterrupt and polled by the device progress callback; ScanDevice clears it before
// installing the handlers.
std::atomic<bool> interrupted{false};

// Installed by ScanDevice for SIGINT and SIGTERM; it only touches atomics.
extern "C" void OnInterrupt(int) {
  interrupted.store(true);
  StopRequests.fetch_add(1);  // ends a running device exchange within a fraction of a second
}

// Adapts the parser's C-style progress callback: `user` is this struct. It forwards the percent to
// the display, then answers kStopAnswer once an interrupt has arrived, otherwise 0.
struct DeviceProgress {
  ProgressDisplay* display;
  static int Callback(void* user, int percent) {
    ProgressDisplay::Callback(static_cast<DeviceProgress*>(user)->display, percent);
    return interrupted.load() ? kStopAnswer : 0;
  }
};

// What the device calls itself, for the terminal.
std::string Description(const std::string& name, const std::string& cls, const std::string& version) {
  // Name "A", class "B" and version "1.0" give "A (B 1.0)"; an empty version gives "A (B)" with no
  // trailing space.
  return TerminalText(name + " (" + cls + (version.empty() ? "" : " ") + version + ")");
}

}  // namespace

// Only "--json" is accepted, any number of times; any other argument is a usage error. In both
// modes the exit status is a failure when no device is connected, even after printing "[]".
int DevicesCommand(const Args& args) {
  bool json = false;
  for (const auto& a : args) {
    if (a != "--json") return UsageError("devices", ArgumentProblem(a, false));
    json = true;
  }
  const auto devices = ListConnectedDevices();
  if (json) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::array();
    for (const auto& d : devices) {
      nlohmann::ordered_json item = {{"udid", d.udid},
                                     {"name", d.name},
                                     {"class", d.deviceClass},
                                     {"productType", d.productType},
                                     {"productVersion", d.productVersion},
                                     {"backupsEncrypted", d.willEncrypt}};
      // The "error" key appears only on devices whose status failed, so consumers must treat it as
      // optional.
      if (!d.status.ok()) item["error"] = d.status.ToString();
      doc.push_back(item);
    }
    std::cout << JsonText(doc, 2) << '\n';
  } else if (devices.empty()) {
    std::fputs("No device connected.\n", stdout);
  }
  // In JSON mode the break on the first pass leaves this loop empty, since the array has already
  // been printed.
  for (const auto& d : devices) {
    if (json) break;
    if (!d.status.ok()) {
      std::printf("%s  (cannot be read: %s; unlock the device and trust this computer)\n", TerminalText(d.udid).c_str(),
                  d.status.ToString().c_str());
      continue;
    }
    std::printf("%s  %s  backups encrypted: %s\n", TerminalText(d.udid).c_str(),
                Description(d.name, d.deviceClass, d.productVersion).c_str(), d.willEncrypt ? "yes" : "no");
  }
  return devices.empty() ? kExitFailure : kExitOk;
}

// Steps run in this order: signal handlers, connect, description, disabling encryption when
// needed, opening the parser (which makes the backup), then the category steps. A return of -1
// means the backup was made, which no exit status uses, so callers can tell it apart.
int ScanDevice(const std::optional<std::string>& password, bool json, ScanResults& results, Status& scanned) {
  ::signal(SIGPIPE, SIG_IGN);
  interrupted = false;
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  // The reason always goes to standard error; in JSON mode a failure document also goes to
  // standard output, so a consumer gets a document either way.
  auto fail = [json](const std::string& why, int exitCode) {
    std::fprintf(stderr, "vesmar-cli: %s\n", why.c_str());
    if (json) std::cout << JsonText(ScanFailureJson(exitCode, why), 2) << '\n';
    return exitCode;
  };

  auto& driver = DeviceBackup::GetInstance();
  bool willEncrypt = false;
  // Connect also reports whether the device encrypts its backups; only DeviceUnavailable is
  // reported as no device at all.
  if (Status connected = driver.Connect(willEncrypt); !connected.ok()) {
    return fail(connected.Is(Status::Kind::DeviceUnavailable)
                    ? "no device connected"
                    : "cannot connect to the device (" + connected.ToString() + "); unlock it and trust this computer",
                ExitStatusOf(connected));
  }
  // What the device does not tell stays out of its description.
  std::string name, cls, version;
  // Failures here are ignored: a field the device does not give stays empty and the description is
  // still printed.
  driver.GetDeviceName(name).IgnoreError();
  driver.GetDeviceClass(cls).IgnoreError();
  driver.GetProductVersion(version).IgnoreError();
  std::fprintf(stderr, "Device: %s\n", Description(name, cls, version).c_str());

  // An encrypted device needs a non-empty password before anything else is attempted. A
  // WrongPassword failure shows its own message; other failures go through DeviceFailureText.
  if (willEncrypt) {
    // Backups of this device are encrypted: its password switches the encryption off first.
    if (!password || password->empty()) {
      const std::string why = "the device encrypts its backups: give its backup password with --password";
      return fail(why, kExitUsage);
    }
    if (Status changed = driver.ChangePassword(*password); !changed.ok()) {
      // Gone or stopped: the password was never judged.
      const std::string why = changed.Is(Status::Kind::WrongPassword) ? changed.message() : DeviceFailureText(changed);
      return fail(why, ExitStatusOf(changed));
    }
  }

  // The device parser gets no folder path; the callback is set before Open so the backup's
  // progress and any interrupt reach it.
  auto parser = CreateParser(ScanSource::Device, nullptr);
  ProgressDisplay display(stderr);
  DeviceProgress progress{&display};
  parser->SetProgressCallback(&DeviceProgress::Callback, &progress);
  display.Note("Backing the device up...");
  // The password is passed as UTF-16, and as empty when none was given. On failure the pending
  // note is cleared before the reason is printed.
  if (Status opened = parser->Open(Utf8ToUtf16(password.value_or(""))); !opened.ok()) {
    display.Note("");
    return fail(DeviceFailureText(opened), ExitStatusOf(opened));
  }
  // The scan's status goes out through `scanned`; the -1 below only says the backup succeeded.
  scanned = RunCategorySteps(*parser, results);
  display.Finish();
  return -1;
}

}  // namespace vesmar::cli
