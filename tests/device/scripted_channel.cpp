/*
 * Provides test fixtures for a device-link loop: property-list builders, big-endian length framing
 * and a device-style upload stream, plus ScriptedChannel, which plays a queue of byte, silence and
 * action chunks to the loop. Every receive takes bytes from the front of the queue, running any
 * actions it reaches first; a silence chunk, or the end of the script, yields Timeout or Closed
 * instead. ReceiveMessage reads its frame through ReceiveRaw, so framed messages and raw file data
 * come from one stream under the same piece limit. Status replies and raw bytes the loop sends are
 * recorded in public fields for tests to check.
 */
#include "tests/device/scripted_channel.h"

#include <algorithm>
#include <cstring>

namespace vesmar::testing {

plist_t Str(const char* text) { return plist_new_string(text); }
plist_t Uint(std::uint64_t value) { return plist_new_uint(value); }
plist_t Real(double value) { return plist_new_real(value); }

// Each item is handed to the array and is freed with it.
PlistPtr Array(std::initializer_list<plist_t> items) {
  PlistPtr array(plist_new_array());
  for (plist_t item : items) plist_array_append_item(array.get(), item);
  return array;
}

PlistPtr Dict(std::initializer_list<std::pair<const char*, plist_t>> items) {
  PlistPtr dict(plist_new_dict());
  for (const auto& [key, value] : items) plist_dict_set_item(dict.get(), key, value);
  return dict;
}

// Most significant byte first: 5 becomes 00 00 00 05, and each cast keeps only the low eight bits
// of its shift.
std::string Be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

UploadStream& UploadStream::Name(const std::string& name) {
  bytes_ += Be32(static_cast<std::uint32_t>(name.size())) + name;
  return *this;
}

UploadStream& UploadStream::Block(std::uint8_t code, const std::string& payload) {
  // The length also counts the code byte, so a 3-byte payload under code 0x0C is written as 00 00
  // 00 04, 0C, then the payload.
  bytes_ += Be32(static_cast<std::uint32_t>(payload.size()) + 1);
  bytes_ += static_cast<char>(code);
  bytes_ += payload;
  return *this;
}

UploadStream& UploadStream::File(const std::string& backupName, const std::string& data, std::size_t piece) {
  Name("/var/mobile/" + backupName).Name(backupName);
  // For 70000 bytes with piece 32768, this writes blocks of 32768, 32768 and 4464 bytes; the empty
  // 0x00 block then ends the file.
  for (std::size_t at = 0; at < data.size(); at += piece) Block(0x0C, data.substr(at, piece));
  return Block(0x00, "");
}

UploadStream& UploadStream::FileWithRemoteError(const std::string& backupName, const std::string& partial,
                                                const std::string& error) {
  Name("/var/mobile/" + backupName).Name(backupName);
  if (!partial.empty()) Block(0x0C, partial);
  return Block(0x0B, error);
}

UploadStream& UploadStream::End() {
  // A zero name length ends the list of files.
  bytes_ += Be32(0);
  return *this;
}

ScriptedChannel& ScriptedChannel::Message(PlistPtr message) {
  // The frame is a 4-byte big-endian length followed by the binary plist.
  const std::string body = PlistToBinary(message.get());
  return Raw(Be32(static_cast<std::uint32_t>(body.size())) + body);
}

ScriptedChannel& ScriptedChannel::Raw(std::string bytes) {
  script_.push_back({Chunk::Kind::Bytes, std::move(bytes), {}});
  return *this;
}

ScriptedChannel& ScriptedChannel::Silence(int waits) {
  for (int i = 0; i < waits; ++i) script_.push_back({Chunk::Kind::Silence, {}, {}});
  return *this;
}

ScriptedChannel& ScriptedChannel::Then(std::function<void()> act) {
  script_.push_back({Chunk::Kind::Action, {}, std::move(act)});
  return *this;
}

std::size_t ScriptedChannel::unreadBytes() const {
  std::size_t n = 0;
  for (const auto& c : script_) n += c.bytes.size();
  return n;
}

// Byte chunks emptied by earlier reads are dropped here, so they never count as data; a silence
// chunk at the front stops the walk and gives false.
bool ScriptedChannel::FrontBytes() {
  while (!script_.empty()) {
    Chunk& front = script_.front();
    if (front.kind == Chunk::Kind::Action) {
      auto act = std::move(front.act);
      script_.pop_front();
      act();
    } else if (front.kind == Chunk::Kind::Bytes && front.bytes.empty()) {
      script_.pop_front();
    } else {
      return front.kind == Chunk::Kind::Bytes;
    }
  }
  return false;
}

// Reached only when FrontBytes is false, so any chunk still at the front is a silence chunk.
ReceiveStatus ScriptedChannel::Quiet() {
  if (!script_.empty()) {
    script_.pop_front();  // one silent wait
    return ReceiveStatus::Timeout;
  }
  return silentAtEnd_ ? ReceiveStatus::Timeout : ReceiveStatus::Closed;
}

ReceiveStatus ScriptedChannel::ReceiveRaw(char* data, std::uint32_t length, std::uint32_t& received, unsigned) {
  received = 0;
  if (!FrontBytes()) return Quiet();
  std::string& bytes = script_.front().bytes;
  std::size_t n = std::min<std::size_t>(length, bytes.size());
  // Capping each piece makes the loop cope with short reads, as it would have to with a real
  // device.
  if (maxPiece_) n = std::min(n, maxPiece_);
  std::memcpy(data, bytes.data(), n);
  bytes.erase(0, n);
  received = static_cast<std::uint32_t>(n);
  return ReceiveStatus::Data;
}

ReceiveStatus ScriptedChannel::ReceiveMessage(PlistPtr& message, unsigned waitMs) {
  message.reset();
  if (!FrontBytes()) return Quiet();
  std::string frame;
  auto take = [&](std::size_t n) {
    while (frame.size() < n) {
      char buffer[4096];
      std::uint32_t got = 0;
      const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(n - frame.size(), sizeof buffer));
      // If silence or the end of the script comes mid-frame, the partial message is reported as
      // Closed.
      if (ReceiveRaw(buffer, want, got, waitMs) != ReceiveStatus::Data) return false;
      frame.append(buffer, got);
    }
    return true;
  };
  if (!take(4)) return ReceiveStatus::Closed;
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  const std::uint32_t length =
      (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  // Lengths of zero or above 1 MiB are rejected; after take, the body starts 4 bytes into frame.
  if (length == 0 || length > (1u << 20) || !take(4 + length)) return ReceiveStatus::Closed;
  message = PlistFromBytes(frame.data() + 4, length);
  return ReceiveStatus::Data;
}

Status ScriptedChannel::SendStatusResponse(std::int64_t code, const char* description, plist_t content) {
  // With failSends set to 2, the next two replies fail with code -3 and are not recorded.
  if (failSends > 0) {
    --failSends;
    return Status::DeviceError(-3, "scripted: the reply does not go out");
  }
  // The content is copied, so the caller keeps ownership of its plist.
  statuses.push_back({code, description ? description : "", PlistPtr(content ? plist_copy(content) : nullptr)});
  return Status();
}

Status ScriptedChannel::SendRaw(const char* data, std::uint32_t length) {
  sentRaw.append(data, length);
  return Status();
}

}  // namespace vesmar::testing
