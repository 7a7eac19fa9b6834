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
#include <unordered_set>

#include "sqlite_recovery/record_parser.h"

namespace vesmar {

class PageReader;

struct ContentKey {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const ContentKey&) const = default;
};

struct ContentKeyHash {
  std::size_t operator()(const ContentKey& key) const { return static_cast<std::size_t>(key.a ^ (key.b >> 1)); }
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
  using KeySet = std::unordered_set<ContentKey, ContentKeyHash>;
  KeySet liveFull_, liveTail_, deletedFull_, deletedTail_;
};

}  // namespace vesmar
