/*
 * Runs a device backup. Connect opens the device, a lockdown session, the notification proxy, the
 * file service and the backup service connection, then posts sync notifications and takes the
 * device's sync lock. Backup writes Info.plist into root/udid, sends a "Backup" request and runs
 * the device-link loop through RunExchange, which releases the sync lock when the loop ends.
 * GetInstance returns one process-wide object whose handles and cached values sit under mutex_;
 * ReleaseAll frees them in an order that keeps the sync-lock release working. A cancel
 * notification from the device raises the global StopRequests counter, which the loop and, during
 * an exchange, the backup connection watch.
 */
#include "device/device_backup.h"

#include <libimobiledevice/mobilebackup2.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include "device/backup_service_connection.h"
#include "device/device_link_loop.h"
#include "device/info_plist.h"
#include "platform/file_ops.h"

namespace vesmar {

namespace fs = std::filesystem;

// Raised by OnNotification on a device cancel request and handed to the device-link loop and the
// backup connection during an exchange.
std::atomic<int> StopRequests{0};
// Handed to the device-link loop through LinkContext.
std::atomic<double> OverallProgress{0.0};

namespace {

// The client label given to every lockdown handshake.
constexpr const char* kLabel = "idevicebackup2";
constexpr const char* kSyncLockFile = "/com.apple.itunes.lock_sync";
// 64 << 20 is 67,108,864 bytes; ReadDeviceFile refuses larger files.
constexpr std::uint64_t kMaxDeviceFile = 64u << 20;  // the optional files of Info.plist are small

// Observed once the notification proxy is up; OnNotification acts on the cancel request alone.
constexpr const char* kObserved[] = {
    "com.apple.itunes-client.syncCancelRequest", "com.apple.itunes-client.syncSuspendRequest",
    "com.apple.itunes-client.syncResumeRequest", "com.apple.mobile.lockdown.host_attached",
    "com.apple.mobile.lockdown.host_detached"};

// Deleters so that a lockdown client or a service descriptor is freed on every early return.
struct LockdownFree {
  void operator()(lockdownd_client_t c) const { lockdownd_client_free(c); }
};
using LockdownPtr = std::unique_ptr<std::remove_pointer_t<lockdownd_client_t>, LockdownFree>;

struct DescriptorFree {
  void operator()(lockdownd_service_descriptor_t d) const { lockdownd_service_descriptor_free(d); }
};
using DescriptorPtr = std::unique_ptr<lockdownd_service_descriptor, DescriptorFree>;

// The leading decimal number of a version text ("12.1" gives 12); 0 when there is none.
int MajorVersion(const std::string& version) {
  // Stops at the first non-digit: "17.4.1" gives 17. A run of digits stops growing past 100000, so
  // "1234567" gives 123456.
  int major = 0;
  for (char c : version) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    major = major * 10 + (c - '0');
    if (major > 100000) break;
  }
  return major;
}

// The identifier names the backup's folder, so it must be a plain name. Device identifiers are
// hexadecimal digits, some with one dash; the multiplexer passes on whatever the USB device
// calls its serial number.
bool IsPlainIdentifier(std::string_view udid) {
  // Only letters, digits and dashes, at most 64, are allowed, so "../x" or "a/b" is refused and
  // root / udid stays one folder below root.
  if (udid.empty() || udid.size() > 64) return false;
  for (const char c : udid)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

}  // namespace

DeviceBackup& DeviceBackup::GetInstance() {
  // A function-local static, so it is built on first use.
  static DeviceBackup instance;
  return instance;
}

DeviceBackup::~DeviceBackup() {
  Disconnect();
  CleanBackupFolder();
}

void DeviceBackup::SetTimings(const DeviceTimings& timings) {
  std::lock_guard lock(mutex_);
  timings_ = timings;
}

void DeviceBackup::SetProgress(ProgressCallback callback, void* user, int weight) {
  std::lock_guard lock(mutex_);
  callback_ = callback;
  user_ = user;
  progressWeight_ = weight;
}

bool DeviceBackup::HasDevice() const {
  std::lock_guard lock(mutex_);
  return device_ != nullptr;
}

// Uses a fresh handle for whichever device is attached, independent of device_, and frees it at
// once.
bool DeviceBackup::IsDevicePresent() {
  idevice_t device = nullptr;
  if (idevice_new(&device, nullptr) != IDEVICE_E_SUCCESS || !device) return false;
  idevice_free(device);
  return true;
}

std::filesystem::path DeviceBackup::GetBackupFolder() const {
  std::lock_guard lock(mutex_);
  return backupFolder_;
}

std::string DeviceBackup::Udid() const {
  std::lock_guard lock(mutex_);
  return udid_;
}

// Runs on the notification proxy's callback; only the cancel request raises the stop count.
void DeviceBackup::OnNotification(const char* name, void* user) {
  (void)user;
  if (!name || !*name) return;
  if (std::string_view(name) == "com.apple.itunes-client.syncCancelRequest") StopRequests.fetch_add(1);
}

// Each post opens its own lockdown session and notification service and frees them on return.
// Failures are silent except for a message when the service will not start.
void DeviceBackup::PostNotification(const char* name) {
  if (!device_) return;
  lockdownd_client_t raw = nullptr;
  if (lockdownd_client_new_with_handshake(device_, &raw, kLabel) != LOCKDOWN_E_SUCCESS) return;
  LockdownPtr lockdown(raw);
  lockdownd_service_descriptor_t service = nullptr;
  if (lockdownd_start_service(lockdown.get(), NP_SERVICE_NAME, &service) != LOCKDOWN_E_SUCCESS || !service ||
      service->port == 0) {
    std::fprintf(stderr, "Could not start %s\n", NP_SERVICE_NAME);
    if (service) lockdownd_service_descriptor_free(service);
    return;
  }
  DescriptorPtr descriptor(service);
  np_client_t np = nullptr;
  if (np_client_new(device_, descriptor.get(), &np) == NP_E_SUCCESS && np) {
    np_post_notification(np, name);
    np_client_free(np);
  }
}

Status DeviceBackup::Connect(bool& willEncrypt) {
  // HasDevice and ReleaseAll each take mutex_, so they run before it is locked here, and fail
  // unlocks before calling ReleaseAll.
  if (HasDevice()) ReleaseAll();  // a second Connect starts afresh instead of leaking the first
  std::unique_lock lock(mutex_);
  willEncrypt = false;
  if (idevice_new(&device_, nullptr) != IDEVICE_E_SUCCESS || !device_) {
    device_ = nullptr;
    return Status::DeviceUnavailable("no device connected");
  }
  char* udid = nullptr;
  idevice_get_udid(device_, &udid);
  udid_ = udid ? udid : "";
  std::free(udid);
  if (!IsPlainIdentifier(udid_)) {
    std::fprintf(stderr, "The device's identifier is not a plain name; it is not used\n");
    udid_.clear();
    lock.unlock();
    ReleaseAll();
    return Status::InvalidData("the device's identifier is not a plain name");
  }

  // Every later failure goes through this, so a failed Connect leaves no handle open.
  auto fail = [&](Status status) {
    if (lock.owns_lock()) lock.unlock();
    ReleaseAll();
    return status;
  };
  if (const lockdownd_error_t rc = lockdownd_client_new_with_handshake(device_, &lockdown_, kLabel);
      rc != LOCKDOWN_E_SUCCESS) {
    lockdown_ = nullptr;
    return fail(
        Status::DeviceError(rc, "the device refused the lockdown handshake; unlock it and trust this computer"));
  }

  lockdownd_service_descriptor_t service = nullptr;
  if (lockdownd_start_service(lockdown_, NP_SERVICE_NAME, &service) != LOCKDOWN_E_SUCCESS || !service ||
      service->port == 0) {
    if (service) lockdownd_service_descriptor_free(service);
    return fail(Status::DeviceUnavailable("the device's notification service cannot be started"));
  }
  DescriptorPtr npService(service);
  // The notification proxy is optional: without it Connect goes on, but no cancel request can
  // arrive.
  if (np_client_new(device_, npService.get(), &notifications_) != NP_E_SUCCESS) notifications_ = nullptr;
  if (notifications_) {
    np_set_notify_callback(notifications_, &DeviceBackup::OnNotification, this);
    for (const char* name : kObserved) np_observe_notification(notifications_, name);
  }

  service = nullptr;
  // The file service is optional too: without it there is no sync lock and Info.plist lacks the
  // device's files.
  if (lockdownd_start_service(lockdown_, AFC_SERVICE_NAME, &service) == LOCKDOWN_E_SUCCESS && service &&
      service->port != 0) {
    if (afc_client_new(device_, service, &afc_) != AFC_E_SUCCESS) afc_ = nullptr;
  }
  if (service) lockdownd_service_descriptor_free(service);

  service = nullptr;
  // The start with the escrow bag is tried first; a plain start is the fallback.
  lockdownd_error_t started = lockdownd_start_service_with_escrow_bag(lockdown_, MOBILEBACKUP2_SERVICE_NAME, &service);
  if (started != LOCKDOWN_E_SUCCESS) {
    if (service) lockdownd_service_descriptor_free(service);
    service = nullptr;
    started = lockdownd_start_service(lockdown_, MOBILEBACKUP2_SERVICE_NAME, &service);
  }
  if (started != LOCKDOWN_E_SUCCESS) {
    if (service) lockdownd_service_descriptor_free(service);
    return fail(Status::DeviceError(started, "the device's backup service cannot be started"));
  }
  DescriptorPtr backupService(service);
  // With port 0 no connection is opened, and Backup later reports no device connected because
  // backupService_ stays empty.
  if (backupService && backupService->port != 0) {
    if (Status opened = BackupServiceConnection::Open(device_, backupService.get(), backupService_); !opened.ok())
      return fail(std::move(opened));
    // Unlocked while posting and waiting for the sync lock, which can sleep for syncLockTries
    // times syncLockRetryMs.
    lock.unlock();
    PostNotification("com.apple.itunes-mobdev.syncWillStart");
    if (Status locked = StartSyncLock(); !locked.ok()) return fail(std::move(locked));
    lock.lock();
    willEncrypt_ = false;
    plist_t value = nullptr;
    // A missing or non-boolean WillEncrypt leaves encryption off.
    lockdownd_get_value(lockdown_, "com.apple.mobile.backup", "WillEncrypt", &value);
    PlistPtr owned(value);
    if (const auto flag = PlistBool(value)) willEncrypt_ = *flag;
    willEncrypt = willEncrypt_;
  }
  lock.unlock();

  // A value the device does not tell stays empty; it is asked for again when wanted.
  std::string scratch;
  // Passing true fills the caches; reading ProductVersion also sets the layout flags through
  // NoteProductVersion.
  ReadCachedValue("ProductVersion", productVersion_, scratch, true).IgnoreError();
  ReadCachedValue("DeviceName", deviceName_, scratch, true).IgnoreError();
  ReadCachedValue("DeviceClass", deviceClass_, scratch, true).IgnoreError();
  return Status();
}

// Opens the sync lock file and takes its lock, retrying while another program holds it. After
// the last refusal the backup goes on without the lock.
Status DeviceBackup::StartSyncLock() {
  // Without the file service, or when the lock file cannot be opened, the backup runs with no lock
  // and no error.
  if (!afc_) return Status();
  std::uint64_t handle = 0;
  if (afc_file_open(afc_, kSyncLockFile, AFC_FOPEN_RW, &handle) != AFC_E_SUCCESS || handle == 0) return Status();
  syncLock_ = handle;
  PostNotification("com.apple.itunes-mobdev.syncLockRequest");
  // Only AFC_E_OP_WOULD_BLOCK is retried; with 10 tries at 500 ms the wait is about 5 s. After the
  // last try syncLock_ keeps the open handle, so ReleaseSyncLock still closes it and posts
  // syncDidFinish.
  for (int attempt = 0; attempt < timings_.syncLockTries; ++attempt) {
    const afc_error_t rc = afc_file_lock(afc_, syncLock_, AFC_LOCK_EX);
    if (rc == AFC_E_SUCCESS) {
      PostNotification("com.apple.itunes-mobdev.syncDidStart");
      return Status();
    }
    if (rc != AFC_E_OP_WOULD_BLOCK) {
      afc_file_close(afc_, syncLock_);
      syncLock_ = 0;
      return Status::DeviceError(rc, "the device's sync lock cannot be taken");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(timings_.syncLockRetryMs));
  }
  std::fprintf(stderr, "The device's sync lock is held elsewhere; going on without it\n");
  return Status();
}

void DeviceBackup::ReleaseSyncLock() {
  // Called with mutex_ held, by ReleaseAll and RunExchange.
  if (syncLock_ == 0 || !afc_) return;
  afc_file_lock(afc_, syncLock_, AFC_LOCK_UN);
  afc_file_close(afc_, syncLock_);
  syncLock_ = 0;
  PostNotification("com.apple.itunes-mobdev.syncDidFinish");
}

void DeviceBackup::ReleaseAll() {
  std::lock_guard lock(mutex_);
  if (lockdown_) lockdownd_client_free(lockdown_);
  lockdown_ = nullptr;
  // Must come before afc_ and device_ are freed, since the release uses the file service and posts
  // a notification through device_.
  ReleaseSyncLock();
  syncLock_ = 0;
  // Destroying the connection sends the device-link disconnect while the device handle is still
  // valid.
  backupService_.reset();
  if (afc_) afc_client_free(afc_);
  afc_ = nullptr;
  if (notifications_) np_client_free(notifications_);
  notifications_ = nullptr;
  if (device_) idevice_free(device_);
  device_ = nullptr;
  productVersion_.clear();
  deviceName_.clear();
  deviceClass_.clear();
  // Reset here, since NoteProductVersion only ever sets them.
  twoLevelLayout_ = false;
  newSchema_ = false;
}

void DeviceBackup::Disconnect() { ReleaseAll(); }

Status DeviceBackup::ReadLockdownText(const char* key, std::string& out) {
  std::lock_guard lock(mutex_);
  if (!lockdown_) return Status::DeviceUnavailable("no device connected");
  plist_t values = nullptr;
  // Fetches the whole value dictionary and picks one key; a missing or non-text value is NotFound.
  if (lockdownd_get_value(lockdown_, nullptr, nullptr, &values) != LOCKDOWN_E_SUCCESS || !values)
    return Status::NotFound("the device tells none of its values");
  PlistPtr owned(values);
  const auto text = PlistText(plist_dict_get_item(values, key));
  if (!text) return Status::NotFound(std::string("the device does not tell its ") + key);
  out = *text;
  return Status();
}

// An empty cache counts as unset. The lockdown read runs outside the lock, because
// ReadLockdownText locks itself. The Get methods pass false, so they read fresh until Connect has
// filled the cache.
Status DeviceBackup::ReadCachedValue(const char* key, std::string& cache, std::string& out, bool fill) {
  {
    std::lock_guard lock(mutex_);
    if (!cache.empty()) {
      out = cache;
      return Status();
    }
  }
  std::string fresh;
  if (Status read = ReadLockdownText(key, fresh); !read.ok()) return read;
  if (std::string_view(key) == "ProductVersion") NoteProductVersion(fresh);
  out = fresh;
  if (fill) {
    std::lock_guard lock(mutex_);
    cache = fresh;
  }
  return Status();
}

void DeviceBackup::NoteProductVersion(const std::string& version) {
  // "9.3" sets neither flag, "10.2" sets twoLevelLayout_, and "12.1" sets both.
  const int major = MajorVersion(version);
  if (major > 9) twoLevelLayout_ = true;
  if (major > 11) newSchema_ = true;
}

Status DeviceBackup::GetDeviceName(std::string& name) {
  return ReadCachedValue("DeviceName", deviceName_, name, false);
}
Status DeviceBackup::GetProductVersion(std::string& version) {
  return ReadCachedValue("ProductVersion", productVersion_, version, false);
}
Status DeviceBackup::GetDeviceClass(std::string& deviceClass) {
  return ReadCachedValue("DeviceClass", deviceClass_, deviceClass, false);
}

Status DeviceBackup::RunExchange(const fs::path& root) {
  LinkContext context;
  context.stopRequests = &StopRequests;
  context.overallProgress = &OverallProgress;
  {
    std::lock_guard lock(mutex_);
    context.callback = callback_;
    context.user = user_;
    context.weight = progressWeight_;
    context.timings = timings_.link;
  }
  // True only while this object holds a device and some device is attached.
  context.devicePresent = [this] { return HasDevice() && IsDevicePresent(); };
  // Only while the exchange runs: the count is reset when it starts, and a stop left over from
  // an earlier one must not break the next connection's handshake.
  backupService_->WatchStop(&StopRequests);
  // Null between exchanges, so a stop left from an earlier run cannot cut a later handshake.
  Status status = RunDeviceLinkLoop(*backupService_, root, context);
  backupService_->WatchStop(nullptr);
  std::lock_guard lock(mutex_);
  // The sync lock is released after every exchange, whatever its status.
  ReleaseSyncLock();
  return status;
}

Status DeviceBackup::ChangePassword(const std::string& password) {
  if (!willEncrypt_) return Status();
  if (password.empty()) return Status::WrongPassword("the device encrypts its backups: its backup password is needed");
  if (!backupService_) return Status::DeviceUnavailable("no device connected");
  PlistPtr body(plist_new_dict());
  plist_dict_set_item(body.get(), "MessageName", plist_new_string("ChangePassword"));
  plist_dict_set_item(body.get(), "TargetIdentifier", plist_new_string(Udid().c_str()));
  plist_dict_set_item(body.get(), "OldPassword", plist_new_string(password.c_str()));
  if (Status sent = backupService_->SendProcessMessage(body.get()); !sent.ok()) return sent;
  // Runs with an empty root.
  Status status = RunExchange({});
  if (status.ok()) {
    // Cleared on success, so Backup does not run the password exchange again on this connection.
    willEncrypt_ = false;
  } else if (status.Is(Status::Kind::DeviceError)) {
    // The device judged the password and refused it.
    return Status::WrongPassword("the device did not accept the backup password (device error " +
                                 std::to_string(status.errorNumber()) + ")");
  }
  return status;
}

Status DeviceBackup::Backup(const fs::path& root, const std::string& password) {
  std::error_code ec;
  fs::create_directories(root, ec);
  // The Done guard sets finished_ on every return, the early ones included.
  finished_ = false;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = true; }
  } done{finished_};

  if (!backupService_ || Udid().empty()) return Status::DeviceUnavailable("no device connected");
  if (willEncrypt_) {
    if (Status changed = ChangePassword(password); !changed.ok()) return changed;
  }
  {
    std::lock_guard lock(mutex_);
    // Set before RunBackup, so that CleanBackupFolder after a failure knows the folder.
    backupFolder_ = root / udid_;
  }
  Status status = RunBackup(root);
  if (!status.ok()) CleanBackupFolder();
  return status;
}

Status DeviceBackup::RunBackup(const fs::path& root) {
  // The create_directories error above is ignored; this check catches a root that still does not
  // exist.
  if (root.empty() || !FolderExists(root))
    return Status::IoError(ENOENT, "no folder for the device backup can be made at " + root.string());
  const std::string udid = Udid();
  const fs::path folder = root / udid;
  CreateFolders(folder);
  const fs::path infoPath = folder / "Info.plist";
  // Removed and rewritten. When BuildInfoPlist yields nothing, an empty Info.plist is left.
  DeleteFileIfPresent(infoPath);
  {
    std::ofstream out(infoPath, std::ios::binary | std::ios::trunc);
    if (PlistPtr info = BuildInfoPlist()) out << PlistToXml(info.get());
  }
  // Target and source are both this device's identifier.
  if (Status sent = backupService_->SendRequest("Backup", udid, udid, nullptr); !sent.ok()) return sent;
  return RunExchange(root);
}

PlistPtr DeviceBackup::BuildInfoPlist() {
  InfoPlistSources sources;
  PlistPtr values, settings;
  {
    std::lock_guard lock(mutex_);
    if (!lockdown_) return nullptr;
    plist_t node = nullptr;
    if (lockdownd_get_value(lockdown_, nullptr, nullptr, &node) != LOCKDOWN_E_SUCCESS || !node) return nullptr;
    values.reset(node);
    node = nullptr;
    if (lockdownd_get_value(lockdown_, "com.apple.iTunes", nullptr, &node) == LOCKDOWN_E_SUCCESS) settings.reset(node);
    sources.udid = udid_;
  }
  // Device files are read after the lock is dropped, since ReadDeviceFile takes mutex_ itself.
  sources.values = values.get();
  sources.iTunesSettings = settings.get();
  sources.iBooksData = ReadDeviceFile("/Books/iBooksData2.plist");
  for (const char* name : kITunesFileNames) {
    // Each file the device lacks is skipped.
    if (auto content = ReadDeviceFile(std::string("/iTunes_Control/iTunes/") + name))
      sources.iTunesFiles.emplace_back(name, std::move(*content));
  }
  sources.now = std::time(nullptr);
  return MakeInfoPlist(sources);
}

std::optional<std::string> DeviceBackup::ReadDeviceFile(const std::string& devicePath) {
  std::lock_guard lock(mutex_);
  if (!afc_) return std::nullopt;
  char** info = nullptr;
  if (afc_get_file_info(afc_, devicePath.c_str(), &info) != AFC_E_SUCCESS || !info) return std::nullopt;
  std::uint64_t size = 0;
  // The file info is a flat list of name and value pairs ended by null; st_size is read as
  // decimal.
  for (char** p = info; p[0] && p[1]; p += 2)
    if (std::string_view(p[0]) == "st_size") size = std::strtoull(p[1], nullptr, 10);
  afc_dictionary_free(info);
  // Empty files and files over the cap are not read.
  if (size == 0 || size > kMaxDeviceFile) return std::nullopt;

  std::uint64_t handle = 0;
  if (afc_file_open(afc_, devicePath.c_str(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS || handle == 0)
    return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  std::uint64_t got = 0;
  while (got < size) {
    std::uint32_t n = 0;
    // Reads in pieces of at most 1 MiB: a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB.
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - got, 1u << 20));
    if (afc_file_read(afc_, handle, data.data() + got, want, &n) != AFC_E_SUCCESS || n == 0) break;
    got += n;
  }
  afc_file_close(afc_, handle);
  // A short read yields nothing rather than part of a file.
  if (got != size) return std::nullopt;
  return data;
}

// Removes only non-hidden files at the top of the folder and of Snapshot, then Snapshot itself,
// which fails quietly if subfolders remain.
void DeviceBackup::CleanBackupFolder() {
  const fs::path folder = GetBackupFolder();
  if (folder.empty()) return;
  auto deleteFiles = [](const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code e;
      // A failed is_directory check returns false, so the entry is still removed.
      if (name.empty() || name[0] == '.' || it->is_directory(e)) continue;
      fs::remove(it->path(), e);
    }
  };
  deleteFiles(folder);
  const fs::path snapshot = folder / "Snapshot";
  if (FolderExists(snapshot)) {
    deleteFiles(snapshot);
    std::error_code ec;
    fs::remove(snapshot, ec);
  }
}

}  // namespace vesmar
