// A bounded reader of the protocol buffers wire format: the fields of one message, in order,
// without a schema. Nested messages are read by handing a field's bytes to a new reader, so the
// caller decides how deep it goes; nothing here recurses.
//
// Every length is checked against the bytes left, varints longer than ten bytes and field number
// 0 are faults, and groups (wire types 3 and 4, unused since proto2) are refused. After a fault
// Next() keeps returning false and failed() is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vesmar::protobuf {

enum class WireType : std::uint8_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

struct Field {
  std::uint64_t number = 0;
  WireType type = WireType::kVarint;
  std::uint64_t value = 0;              // varint, fixed64 and fixed32 fields
  std::span<const std::uint8_t> bytes;  // length-delimited fields: strings, bytes, nested messages

  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> message) : data_(message) {}

  // The next field; false at the end of the message or at a fault.
  bool Next(Field& out) {
    if (failed_ || pos_ >= data_.size()) return false;
    std::uint64_t key;
    if (!Varint(key)) return Fail();
    out = Field{};
    out.number = key >> 3;
    if (out.number == 0) return Fail();
    switch (key & 7) {
      case 0: out.type = WireType::kVarint; return Varint(out.value) || Fail();
      case 1: out.type = WireType::kFixed64; return Fixed(8, out.value) || Fail();
      case 2: {
        out.type = WireType::kLengthDelimited;
        std::uint64_t length;
        if (!Varint(length) || length > data_.size() - pos_) return Fail();
        out.bytes = data_.subspan(pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        return true;
      }
      case 5: out.type = WireType::kFixed32; return Fixed(4, out.value) || Fail();
      default: return Fail();
    }
  }
  bool failed() const { return failed_; }
  // True once the whole message was read without a fault.
  bool complete() const { return !failed_ && pos_ >= data_.size(); }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  bool Varint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (pos_ >= data_.size()) return false;
      const std::uint8_t b = data_[pos_++];
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;  // more than ten bytes
  }
  bool Fixed(std::size_t size, std::uint64_t& v) {
    if (size > data_.size() - pos_) return false;
    v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += size;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace vesmar::protobuf
