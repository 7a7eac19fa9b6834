#include "sqlite_recovery/record_copies.h"

#include <algorithm>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

// Two unrelated 64-bit hashes fed the same bytes.
class KeyHasher {
 public:
  void Byte(std::uint8_t v) {
    a_ = (a_ ^ v) * 0x100000001b3ull;
    b_ = (b_ + v + 1) * 0xff51afd7ed558ccdull;
    b_ ^= b_ >> 29;
  }
  void Number(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Bytes(const std::uint8_t* p, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) Byte(p[i]);
  }
  ContentKey Key() const { return {a_, b_}; }

 private:
  std::uint64_t a_ = 0xcbf29ce484222325ull;
  std::uint64_t b_ = 0x9e3779b97f4a7c15ull;
};

}  // namespace

RecordKeys KeysOfRecord(const PageReader& file, const RecordBytes& record) {
  RecordKeys keys;
  if (record.bytes == nullptr || record.available == 0) return keys;
  const std::uint8_t* end = record.bytes + record.available;
  RecordCursor cursor;
  if (record.form == RecordForm::Cell) {
    cursor = RecordCursor::Cell(record.bytes, record.available);
    // Only the part on the page: beyond it stand the overflow page number and other bytes.
    const auto payload = fmt::ReadVarint(record.bytes, static_cast<std::int64_t>(record.available));
    const auto rowid =
        fmt::ReadVarint(record.bytes + payload.length, static_cast<std::int64_t>(record.available) - payload.length);
    const std::int64_t local = fmt::LocalPayloadSize(fmt::Clamp(payload.value), file.usableSize());
    const std::int64_t localEnd = payload.length + rowid.length + local;
    if (localEnd < static_cast<std::int64_t>(record.available)) end = record.bytes + localEnd;
    keys.hasFull = true;
  } else {
    const std::int32_t columns = file.CurrentColumnCount();
    if (record.bytes[0] != 0 && record.headerIntact) {
      cursor = RecordCursor::Layout(record.bytes, record.available, columns, 0, 0);
    } else {
      cursor = RecordCursor::Header(record.bytes, record.available, columns);
    }
    keys.hasFull = cursor.firstIndex() == 0;
  }
  KeyHasher full;
  KeyHasher tail;
  for (Column c; cursor.Next(c);) {
    const std::uint64_t room = c.data < end ? static_cast<std::uint64_t>(end - c.data) : 0;
    const std::uint64_t n = std::min({c.size, c.available, room});
    full.Number(c.serialType);
    full.Number(n);
    full.Bytes(c.data, n);
    if (c.index < 1) continue;
    tail.Number(c.serialType);
    tail.Number(n);
    tail.Bytes(c.data, n);
  }
  keys.full = full.Key();
  keys.tail = tail.Key();
  return keys;
}

void RecordCopies::NoteLive(const RecordKeys& keys) {
  if (keys.hasFull) liveFull_.insert(keys.full);
  liveTail_.insert(keys.tail);
}

bool RecordCopies::IsCopy(const RecordKeys& keys) const {
  // Two deleted copies of one row differ at most in the first column's serial type, which a
  // carved copy may have lost (it is the rowid's NULL in almost every table).
  if (deletedTail_.count(keys.tail) != 0) return true;
  if (keys.hasFull) return liveFull_.count(keys.full) != 0;
  return liveTail_.count(keys.tail) != 0;
}

void RecordCopies::NoteDeleted(const RecordKeys& keys) {
  if (keys.hasFull) deletedFull_.insert(keys.full);
  deletedTail_.insert(keys.tail);
}

}  // namespace vesmar
