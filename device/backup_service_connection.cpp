/*
 * Speaks the device-link framing to the backup service over a library service client: every
 * message is a 4-byte big-endian length followed by a binary property list. Open connects and then
 * runs two handshakes in order, the device-link version exchange and then the "Hello" protocol
 * exchange, and hands out the connection only when both pass; the destructor sends a disconnect
 * message while a client is held. Sends go through SendPlist to SendRaw. Receives go through
 * ReceivePlist, which waits the caller's time for the first bytes and then uses ReceiveRest for
 * the remainder. ReceiveRest polls the stop counter set by WatchStop between short receives.
 */
#include "device/backup_service_connection.h"

#include <libimobiledevice/mobilebackup2.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace vesmar {

namespace {

// Fills a message slot that has no value, as in the disconnect message and in a status response
// without description or content.
constexpr const char* kEmptyParameter = "___EmptyParameterString___";
constexpr std::uint64_t kDeviceLinkVersion = 400;  // what Debian's library offers too
// 64 << 20 is 67,108,864 bytes; ReceivePlist treats a larger length prefix as a broken stream.
constexpr std::uint32_t kMaxMessage = 64u << 20;   // device-link messages are small; cap what we accept
constexpr unsigned kHandshakeWaitMs = 30000;
// Once a message or raw piece has begun, the rest must follow within this silence.
constexpr unsigned kRestWaitMs = 30000;
// ReceiveRest receives in slices of this length, so a raised stop count is noticed within about
// 100 ms.
constexpr unsigned kRestSliceMs = 100;  // how late a stop request is seen inside a message

// A failure of the backup service's handshake or framing, with its library code.
Status ServiceError(int code, const char* what) {
  return Status::DeviceError(code, std::string("backup service: ") + what);
}

// The message name goes first in the array; callers append its parameters after it.
PlistPtr NamedArray(const char* name) {
  PlistPtr array(plist_new_array());
  plist_array_append_item(array.get(), plist_new_string(name));
  return array;
}

}  // namespace

Status BackupServiceConnection::Open(idevice_t device, lockdownd_service_descriptor_t service,
                                     std::unique_ptr<BackupServiceConnection>& connection) {
  // Cleared first so that on every failure the caller holds no connection.
  connection.reset();
  if (!device || !service || service->port == 0)
    return ServiceError(MOBILEBACKUP2_E_INVALID_ARG, "no service to connect to");
  service_client_t client = nullptr;
  if (service_client_new(device, service, &client) != SERVICE_E_SUCCESS || !client)
    return ServiceError(MOBILEBACKUP2_E_MUX_ERROR, "cannot connect");
  // The constructor is private, so this is how a connection is made.
  std::unique_ptr<BackupServiceConnection> opened(new BackupServiceConnection(client));
  if (Status agreed = opened->ExchangeVersions(); !agreed.ok()) {
    // Nulling client_ keeps the destructor from sending a disconnect over a link that was never
    // agreed.
    service_client_free(opened->client_);  // no goodbye: the link never came up
    opened->client_ = nullptr;
    return agreed;
  }
  // Here client_ is still set, so destroying `opened` on return sends DLMessageDisconnect before
  // the client is freed.
  if (Status agreed = opened->ExchangeProtocolVersion(); !agreed.ok()) return agreed;
  connection = std::move(opened);
  return Status();
}

BackupServiceConnection::~BackupServiceConnection() {
  // Null after a failed version exchange in Open.
  if (!client_) return;
  PlistPtr goodbye = NamedArray("DLMessageDisconnect");
  plist_array_append_item(goodbye.get(), plist_new_string(kEmptyParameter));
  SendPlist(goodbye.get()).IgnoreError();  // a device already gone needs no goodbye
  service_client_free(client_);
}

// ["DLMessageVersionExchange", major, minor] from the device; we accept up to our version and
// wait for the device to be ready.
Status BackupServiceConnection::ExchangeVersions() {
  PlistPtr offer;
  if (ReceivePlist(offer, kHandshakeWaitMs) != ReceiveStatus::Data)
    return ServiceError(MOBILEBACKUP2_E_MUX_ERROR, "no answer from the device");
  // Both version fields must read as unsigned numbers. Example: major 300 or 400 with minor 0 is
  // accepted; 400.1 and 401.0 are refused.
  if (PlistText(PlistItem(offer.get(), 0)) != "DLMessageVersionExchange")
    return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  const auto major = PlistUnsigned(PlistItem(offer.get(), 1));
  const auto minor = PlistUnsigned(PlistItem(offer.get(), 2));
  if (!major || !minor) return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  if (*major > kDeviceLinkVersion || (*major == kDeviceLinkVersion && *minor > 0))
    return ServiceError(MOBILEBACKUP2_E_BAD_VERSION, "the device speaks another device-link version");

  // The answer always names our own version 400, whatever lower version the device offered.
  PlistPtr answer = NamedArray("DLMessageVersionExchange");
  plist_array_append_item(answer.get(), plist_new_string("DLVersionsOk"));
  plist_array_append_item(answer.get(), plist_new_uint(kDeviceLinkVersion));
  if (Status sent = SendPlist(answer.get()); !sent.ok()) return sent;

  // After our answer the device must send DLMessageDeviceReady before any other traffic.
  PlistPtr ready;
  if (ReceivePlist(ready, kHandshakeWaitMs) != ReceiveStatus::Data)
    return ServiceError(MOBILEBACKUP2_E_MUX_ERROR, "no answer from the device");
  if (PlistText(PlistItem(ready.get(), 0)) != "DLMessageDeviceReady")
    return ServiceError(MOBILEBACKUP2_E_BAD_VERSION, "the device speaks another device-link version");
  return Status();
}

// "Hello" with the protocol versions we speak; the device answers with the one it chose.
Status BackupServiceConnection::ExchangeProtocolVersion() {
  PlistPtr hello(plist_new_dict());
  plist_dict_set_item(hello.get(), "MessageName", plist_new_string("Hello"));
  plist_t versions = plist_new_array();
  plist_array_append_item(versions, plist_new_real(2.0));
  plist_array_append_item(versions, plist_new_real(2.1));
  plist_dict_set_item(hello.get(), "SupportedProtocolVersions", versions);
  // Goes out wrapped as ["DLMessageProcessMessage", hello].
  if (Status sent = SendProcessMessage(hello.get()); !sent.ok()) return sent;

  PlistPtr reply;
  if (ReceivePlist(reply, kHandshakeWaitMs) != ReceiveStatus::Data)
    return ServiceError(MOBILEBACKUP2_E_MUX_ERROR, "no answer from the device");
  if (PlistText(PlistItem(reply.get(), 0)) != "DLMessageProcessMessage")
    return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  plist_t body = PlistItem(reply.get(), 1);
  if (!body || plist_get_node_type(body) != PLIST_DICT)
    return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  if (PlistText(plist_dict_get_item(body, "MessageName")) != "Response")
    return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  // ErrorCode must be present. Any nonzero value means the device found no version in common.
  const auto error = PlistUnsigned(plist_dict_get_item(body, "ErrorCode"));
  if (!error) return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  if (*error != 0) return ServiceError(MOBILEBACKUP2_E_NO_COMMON_VERSION, "no backup protocol version in common");
  const auto version = PlistReal(plist_dict_get_item(body, "ProtocolVersion"));
  if (!version) return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message of the device cannot be read");
  // Reals are compared with a tolerance of 1e-6, so a reply of 2.1 that does not decode to exactly
  // 2.1 still matches.
  if (std::fabs(*version - 2.0) > 1e-6 && std::fabs(*version - 2.1) > 1e-6)
    return ServiceError(MOBILEBACKUP2_E_NO_COMMON_VERSION, "no backup protocol version in common");
  return Status();
}

Status BackupServiceConnection::SendProcessMessage(plist_t body) {
  PlistPtr message = NamedArray("DLMessageProcessMessage");
  // The body is copied, so the caller keeps ownership of its own node.
  plist_array_append_item(message.get(), plist_copy(body));
  return SendPlist(message.get());
}

Status BackupServiceConnection::SendRequest(const char* request, const std::string& target, const std::string& source,
                                            plist_t options) {
  PlistPtr body(plist_new_dict());
  plist_dict_set_item(body.get(), "MessageName", plist_new_string(request));
  plist_dict_set_item(body.get(), "TargetIdentifier", plist_new_string(target.c_str()));
  // SourceIdentifier is left out when `source` is empty. `options` is copied, never taken over.
  if (!source.empty()) plist_dict_set_item(body.get(), "SourceIdentifier", plist_new_string(source.c_str()));
  if (options) plist_dict_set_item(body.get(), "Options", plist_copy(options));
  return SendProcessMessage(body.get());
}

Status BackupServiceConnection::SendStatusResponse(std::int64_t code, const char* description, plist_t content) {
  PlistPtr message = NamedArray("DLMessageStatusResponse");
  // A negative code wraps on the cast, so -1 is sent as 18446744073709551615.
  plist_array_append_item(message.get(), plist_new_uint(static_cast<std::uint64_t>(code)));
  // Null arguments are replaced by the placeholder, so the message always has four items.
  plist_array_append_item(message.get(), plist_new_string(description ? description : kEmptyParameter));
  plist_array_append_item(message.get(), content ? plist_copy(content) : plist_new_string(kEmptyParameter));
  return SendPlist(message.get());
}

Status BackupServiceConnection::SendPlist(plist_t node) {
  const std::string body = PlistToBinary(node);
  // An empty encoding counts as a failure, since a zero length would also be refused on receipt.
  if (body.empty()) return ServiceError(MOBILEBACKUP2_E_PLIST_ERROR, "a message cannot be encoded");
  std::string frame(4, '\0');
  // Big-endian prefix: a 300-byte body gives the bytes 00 00 01 2C.
  const auto length = static_cast<std::uint32_t>(body.size());
  frame[0] = static_cast<char>(length >> 24);
  frame[1] = static_cast<char>(length >> 16);
  frame[2] = static_cast<char>(length >> 8);
  frame[3] = static_cast<char>(length);
  frame += body;
  return SendRaw(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

Status BackupServiceConnection::SendRaw(const char* data, std::uint32_t length) {
  // Loops until every byte is sent. A send that reports zero bytes is a failure, so the loop
  // cannot spin.
  while (length > 0) {
    std::uint32_t sent = 0;
    if (service_send(client_, data, length, &sent) != SERVICE_E_SUCCESS || sent == 0)
      return ServiceError(MOBILEBACKUP2_E_MUX_ERROR, "the device takes no more data");
    data += sent;
    length -= sent;
  }
  return Status();
}

ReceiveStatus BackupServiceConnection::ReceiveRaw(char* data, std::uint32_t length, std::uint32_t& received,
                                                  unsigned waitMs) {
  received = 0;
  // A zero-length read returns Data at once, without calling the library.
  if (length == 0) return ReceiveStatus::Data;
  const service_error_t rc = service_receive_with_timeout(client_, data, length, &received, waitMs);
  if (rc == SERVICE_E_SUCCESS && received > 0) return ReceiveStatus::Data;
  received = 0;
  // Success with no bytes counts as a timeout, like a real timeout; any other library error means
  // the link is closed.
  if (rc == SERVICE_E_SUCCESS || rc == SERVICE_E_TIMEOUT) return ReceiveStatus::Timeout;
  return ReceiveStatus::Closed;
}

bool BackupServiceConnection::ReceiveRest(char* data, std::uint32_t length) {
  // The 30 s silence window restarts on every piece received. A message arriving 1 byte every 20 s
  // is never given up for silence.
  auto quietSince = std::chrono::steady_clock::now();
  while (length > 0) {
    // Checked before each slice, so a stop abandons a half-read message and the stream counts as
    // closed.
    if (stopRequests_ && stopRequests_->load() > 0) return false;
    std::uint32_t got = 0;
    const ReceiveStatus status = ReceiveRaw(data, length, got, kRestSliceMs);
    if (status == ReceiveStatus::Closed) return false;
    if (got == 0) {
      if (std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(kRestWaitMs)) return false;
      continue;
    }
    quietSince = std::chrono::steady_clock::now();
    data += got;
    length -= got;
  }
  return true;
}

ReceiveStatus BackupServiceConnection::ReceivePlist(PlistPtr& node, unsigned waitMs) {
  node.reset();
  unsigned char prefix[4];
  std::uint32_t got = 0;
  // Only the first read uses the caller's wait. After any byte has arrived, the rest of the frame
  // must follow under ReceiveRest's rules.
  const ReceiveStatus first = ReceiveRaw(reinterpret_cast<char*>(prefix), 4, got, waitMs);
  if (first != ReceiveStatus::Data) return first;
  // A short prefix is completed here. For example, 1 byte received leaves ReceiveRest to read the
  // other 3.
  if (got < 4 && !ReceiveRest(reinterpret_cast<char*>(prefix) + got, 4 - got)) return ReceiveStatus::Closed;
  const std::uint32_t length =
      (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) | (std::uint32_t{prefix[2]} << 8) | prefix[3];
  // A length we will not take means the stream is out of step: nothing after it can be trusted.
  if (length == 0 || length > kMaxMessage) return ReceiveStatus::Closed;
  std::vector<char> body(length);
  if (!ReceiveRest(body.data(), length)) return ReceiveStatus::Closed;
  // The status reports only that a whole frame arrived. The decoded node is not checked here.
  node = PlistFromBytes(body.data(), body.size());
  return ReceiveStatus::Data;
}

ReceiveStatus BackupServiceConnection::ReceiveMessage(PlistPtr& message, unsigned waitMs) {
  const ReceiveStatus status = ReceivePlist(message, waitMs);
  // Anything but an array named "DL..." is not a device-link message; the loop ignores it.
  if (status == ReceiveStatus::Data) {
    const auto name = PlistText(PlistItem(message.get(), 0));
    // rfind(…, 0) is a prefix test. The status stays Data with an empty message, so the caller
    // goes on reading.
    if (!name || name->rfind("DL", 0) != 0) message.reset();
  }
  return status;
}

}  // namespace vesmar
