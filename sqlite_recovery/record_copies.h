// One row, one item: telling a deleted record that only repeats a row the user sees live (a copy
// SQLite left in free space when it rebuilt a page, or an old page version holding the same
// row) from one that holds something the live rows do not (a deleted row, or an earlier version
// of a live row: same rowid, other values).
//
// Records are compared by content: their serial types and body, hashed twice (128 bits). A
// record in header form whose first serial type was overwritten is compared by what remains:
// its serial types and content from the second column on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqlite_recovery/record_parser.h"

namespace vesmar {

class PageReader;

struct ContentKey {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const ContentKey&) const = default;
};

// Two unrelated 64-bit hashes fed the same bytes, eight at a time: every live row of every table
// passes through one, so hashing must cost little beside reading the row.
class ContentHasher {
 public:
  void Number(std::uint64_t v) { Word(v); }
  // The bytes and their count, so "ab" then "c" differs from "a" then "bc".
  void Bytes(const void* data, std::uint64_t n);
  // A record's column: its serial type, the count of bytes present and those bytes.
  void Column(std::uint64_t serialType, const std::uint8_t* data, std::uint64_t n);
  ContentKey Key() const;

 private:
  void Word(std::uint64_t w);
  void Raw(const std::uint8_t* p, std::uint64_t n);
  std::uint64_t a_ = 0xcbf29ce484222325ull;
  std::uint64_t b_ = 0x9e3779b97f4a7c15ull;
};

// A set of content keys in one flat table (open addressing): a table of a million rows notes a
// million keys, which node-based sets would allocate one by one.
class ContentKeySet {
 public:
  // True when the key was not in the set.
  bool Insert(const ContentKey& key);
  bool Contains(const ContentKey& key) const;

 private:
  void Grow();
  std::vector<ContentKey> slots_;  // {0, 0} marks a free slot
  std::size_t count_ = 0;
  bool hasZero_ = false;  // the key {0, 0} itself
};

// The content keys of one record: over every column (when its first serial type is known) and
// over the columns from the second on.
struct RecordKeys {
  bool hasFull = false;
  ContentKey full;
  ContentKey tail;
};

// Keys of a record as the table driver hands it over. A cell whose payload spilled is keyed by
// the part on its page (its copies carry the same part).
RecordKeys KeysOfRecord(const PageReader& file, const RecordBytes& record);

class RecordCopies {
 public:
  void NoteLive(const RecordKeys& keys);
  // A deleted record with these keys repeats a live row or a deleted record noted before.
  bool IsCopy(const RecordKeys& keys) const;
  void NoteDeleted(const RecordKeys& keys);

 private:
  ContentKeySet liveFull_, liveTail_, deletedFull_, deletedTail_;
};

}  // namespace vesmar
