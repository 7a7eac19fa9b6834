/*
 * Decides whether a deleted record only repeats content already seen by reducing each record to
 * 128-bit content keys and looking them up in flat hash sets. KeysOfRecord walks the record with a
 * RecordCursor and feeds column 0 to one ContentHasher and every later column to another. The tail
 * key is then folded into the first hasher to form the full key. RecordCopies keeps four
 * ContentKeySets filled by NoteLive and NoteDeleted. For a given record, IsCopy must be asked
 * before NoteDeleted notes it, since noting it first makes the record a copy of itself.
 */
#include "sqlite_recovery/record_copies.h"

#include <algorithm>
#include <cstring>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

// Final scramble of one lane, so that every input bit reaches the low bits that ContentKeySet uses
// as the slot index.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}

}  // namespace

// Each word advances both lanes, one by xor-multiply-fold and one by add-multiply-rotate, so the
// order of the words changes both halves of the key.
void ContentHasher::Word(std::uint64_t w) {
  a_ = (a_ ^ w) * 0x9e3779b97f4a7c15ull;
  a_ ^= a_ >> 32;
  b_ = (b_ + w) * 0xc2b2ae3d27d4eb4full;
  b_ = (b_ << 31) | (b_ >> 33);
}

// Reads eight bytes at a time through memcpy, so p needs no alignment. A 1–7 byte tail is packed
// into one word; for n = 11, bytes 8, 9 and 10 land at shifts 0, 8 and 16. That tail equals one
// padded with zeros, which is why Bytes and Column hash the count first.
void ContentHasher::Raw(const std::uint8_t* p, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    Word(w);
  }
  // When n is a multiple of 8, including 0, no partial word is fed.
  if (i == n) return;
  std::uint64_t last = 0;
  for (std::uint64_t k = 0; i + k < n; ++k) last |= std::uint64_t{p[i + k]} << (8 * k);
  Word(last);
}

void ContentHasher::Bytes(const void* data, std::uint64_t n) {
  Word(n);
  Raw(static_cast<const std::uint8_t*>(data), n);
}

void ContentHasher::Column(std::uint64_t serialType, const std::uint8_t* data, std::uint64_t n) {
  // The serial type gives the length of all but a cut column; the count tells a cut one apart.
  Word(serialType * 0x100000001b3ull ^ n);
  Raw(data, n);
}

// Does not change the state, so more words may be fed after taking a key.
ContentKey ContentHasher::Key() const { return {Mix(a_), Mix(b_ ^ 0x5bd1e9955bd1e995ull)}; }

// Because {0, 0} marks a free slot, that key cannot be stored in the table and is tracked by
// hasZero_ instead.
bool ContentKeySet::Insert(const ContentKey& key) {
  if (key == ContentKey{}) {
    const bool fresh = !hasZero_;
    hasZero_ = true;
    return fresh;
  }
  // Keeps the table at most half full, which keeps probe chains short and always leaves a free
  // slot so the loops end. The first insert finds no slots (2 > 0) and grows to 64.
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  // Linear probing from the low bits of key.a; the size is always 64 times a power of two, so the
  // mask works.
  for (std::size_t i = static_cast<std::size_t>(key.a) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == ContentKey{}) {
      slots_[i] = key;
      ++count_;
      return true;
    }
  }
}

bool ContentKeySet::Contains(const ContentKey& key) const {
  if (key == ContentKey{}) return hasZero_;
  // Before the first Insert there are no slots, and size() − 1 would wrap around.
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(key.a) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return true;
    if (slots_[i] == ContentKey{}) return false;
  }
}

// Doubles the table and re-inserts every stored key; count_ restarts because Insert counts them
// again.
void ContentKeySet::Grow() {
  std::vector<ContentKey> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), ContentKey{});
  count_ = 0;
  for (const ContentKey& key : old)
    if (!(key == ContentKey{})) Insert(key);
}

RecordKeys KeysOfRecord(const PageReader& file, const RecordBytes& record) {
  RecordKeys keys;
  // An empty record gets zero keys and hasFull false.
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
    // Only shortens the range; a cell cut short by its page keeps its available bytes as the end.
    if (localEnd < static_cast<std::int64_t>(record.available)) end = record.bytes + localEnd;
    keys.hasFull = true;
  } else {
    const std::int32_t columns = file.CurrentColumnCount();
    // An intact header keeps its first serial type whatever its value; otherwise the header-form
    // rule applies and drops a nonzero first type.
    if (record.bytes[0] != 0 && record.headerIntact) {
      cursor = RecordCursor::Layout(record.bytes, record.available, columns, 0, 0);
    } else {
      cursor = RecordCursor::Header(record.bytes, record.available, columns);
    }
    // The full key exists only when column 0's serial type was read.
    keys.hasFull = cursor.firstIndex() == 0;
  }
  // Each column is hashed once: the full key is that of the first column and the tail key.
  ContentHasher first;
  ContentHasher tail;
  for (Column c; cursor.Next(c);) {
    const std::uint64_t room = c.data < end ? static_cast<std::uint64_t>(end - c.data) : 0;
    // A cut column hashes only the bytes actually present, and Column hashes that count, so a cut
    // copy differs from a whole one.
    const std::uint64_t n = std::min({c.size, c.available, room});
    (c.index < 1 ? first : tail).Column(c.serialType, c.data, n);
  }
  keys.tail = tail.Key();
  first.Number(keys.tail.a);
  first.Number(keys.tail.b);
  keys.full = first.Key();
  return keys;
}

void RecordCopies::NoteLive(const RecordKeys& keys) {
  if (keys.hasFull) liveFull_.Insert(keys.full);
  liveTail_.Insert(keys.tail);
}

bool RecordCopies::IsCopy(const RecordKeys& keys) const {
  // Two deleted copies of one row differ at most in the first column's serial type, which a
  // carved copy may have lost (it is the rowid's NULL in almost every table).
  if (deletedTail_.Contains(keys.tail)) return true;
  // Without a full key, only the columns from the second on can be compared.
  if (keys.hasFull) return liveFull_.Contains(keys.full);
  return liveTail_.Contains(keys.tail);
}

void RecordCopies::NoteDeleted(const RecordKeys& keys) {
  if (keys.hasFull) deletedFull_.Insert(keys.full);
  deletedTail_.Insert(keys.tail);
}

}  // namespace vesmar
