#include "sqlite_recovery/deleted_candidates.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/sqlite_format.h"

namespace vesmar {

namespace fmt = sqlite_format;

namespace {

// One leaf page with bounded accessors: nothing outside [0, page size) is ever read; a word or
// varint that would start past the page reads as 0.
struct PageView {
  const PageReader& file;
  const std::uint8_t* p;
  std::int64_t ps;
  std::int64_t hdr;
  std::int64_t n;  // expected column count of the current table
  bool isMessage;
  bool isCall;
  std::int64_t callBytes;

  PageView(const PageReader& f, const std::uint8_t* page, std::uint32_t index)
      : file(f),
        p(page),
        ps(f.pageSize()),
        hdr(PageReader::HeaderOffset(index)),
        n(f.CurrentColumnCount()),
        isMessage(f.currentKnownTable() == KnownTable::Message && f.settings.messageBodyOpensWithGuid != 0),
        isCall(f.currentKnownTable() == KnownTable::Call),
        callBytes(f.settings.callHeaderBytes) {}

  std::int64_t Word(std::int64_t pos) const { return pos >= 0 && pos + 2 <= ps ? fmt::Be16(p + pos) : 0; }
  fmt::Varint VarintAt(std::int64_t pos, std::int64_t limit) const {
    if (pos < 0 || pos >= ps) return {};
    return fmt::ReadVarint(p + pos, std::min(limit, ps - pos));
  }
  std::int64_t TypesLength(std::int64_t pos, std::int64_t count) const {
    if (pos < 0 || pos >= ps) return 0;
    return PageReader::SerialTypesLength(p + pos, ps - pos, count);
  }
  std::int64_t RecordSize(std::int64_t h, std::int64_t k, std::int64_t limit) const {
    if (h < 0 || h > ps) return fmt::Clamp(~0ull);
    return file.RecordSize(p + h, ps - h, k, limit);
  }
  // Serial types that header checks count: the call table counts its live rows' header bytes.
  std::int64_t CheckedTypes() const { return isCall ? callBytes : n; }
  std::int64_t CellCount() const { return fmt::Be16(p + hdr + 3); }
};

// Each offset of a page is a candidate once: two detectors finding the same bytes (a freeblock
// at the page end is also the tail) would otherwise list one deleted row twice.
void Add(CandidateList& list, std::int64_t h, RecordOrigin origin, std::int64_t ps, std::int64_t end = 0,
         bool headerIntact = false, bool spilled = false) {
  if (h <= 0 || h >= ps) return;
  const auto offset = static_cast<std::uint16_t>(h);
  if (std::any_of(list.begin(), list.end(), [offset](const Candidate& c) { return c.offset == offset; })) return;
  list.push_back({offset, origin, end > h && end <= ps ? static_cast<std::uint32_t>(end) : 0, headerIntact, spilled});
}

// A record with its header length at `r` and serial types at `h` that must have spilled, and
// whose local part and overflow page number fit before `end`.
bool SpilledRecordAt(const PageView& v, std::int64_t r, std::int64_t h, std::int64_t end) {
  PageReader::SpilledRecord spilled;
  return v.file.MeasureSpilledRecord(v.p, h, end, spilled) && spilled.start == r;
}

// The first serial type of a row too long for its page, freed at `off` (0 when none). Its payload
// length took 2 bytes or more, so the freeblock header took that and the rowid's start.
std::int64_t FindSpilledRecord(const PageView& v, std::int64_t off, std::int64_t end) {
  if (v.n <= 0 || off + 13 >= v.ps) return 0;
  const auto headerAt = [&](std::int64_t at) -> std::int64_t {
    const auto header = v.VarintAt(at, v.ps - at);
    const std::int64_t h = at + header.length;
    const bool fits = v.TypesLength(h, v.n) + header.length == fmt::Clamp(header.value);
    return fits && SpilledRecordAt(v, at, h, end) ? h : 0;
  };
  // The header length right after the overwritten bytes, or after the rest of a longer rowid
  // (whose last byte is the first from byte 4 on without the high bit).
  if (const std::int64_t h = headerAt(off + 4)) return h;
  for (std::int64_t at = off + 4; at < off + 12; ++at) {
    if (v.p[at] & 0x80) continue;
    if (const std::int64_t h = headerAt(at + 1)) return h;
    break;
  }
  // With a 1-byte rowid the header length was overwritten too: the serial types start at byte 4.
  return SpilledRecordAt(v, off + 3, off + 4, end) ? off + 4 : 0;
}

struct FreedHeader {
  std::int64_t h;  // first serial type
  std::int64_t m;  // bytes of the table's serial types from there
  bool intact;     // the header length was found in front of them
};

std::vector<std::int64_t> InnerFreeblocks(const PageView& v, std::int64_t off, std::int64_t end);

// Bytes of the content that `count` serial types at `pos` name; -1 when they do not fit.
std::int64_t ContentOf(const PageView& v, std::int64_t pos, std::int64_t count) {
  const std::int64_t types = v.TypesLength(pos, count);
  std::int64_t body = 0;
  for (std::int64_t at = pos; at < pos + types;) {
    const auto t = v.VarintAt(at, pos + types - at);
    at += t.length;
    const std::int64_t content = fmt::Clamp(fmt::ContentSize(t.value));
    if (content > v.ps) return -1;
    body += content;
  }
  return types > 0 ? body : -1;
}

// Where the serial types of a cell turned freeblock start. The freeblock's 4 header bytes took
// the cell's first 4: when the header length survived at byte 4 it precedes the serial types,
// else they start at byte 4. A long row with a large rowid has more than 4 bytes of payload
// length and rowid, and its header length stands further on (up to byte 12); it is looked for
// there when byte 4 does not hold it, or most long rows of a big table would be misread. Such a
// header counts only when what it describes fills the freed cell exactly, up to `end` (the
// freeblock's end, or where a freeblock merged into it begins).
FreedHeader FindFreedHeader(const PageView& v, std::int64_t off, std::int64_t end) {
  const auto header = v.VarintAt(off + 4, v.ps - off - 4);
  const std::int64_t m = v.TypesLength(off + 4 + header.length, v.n);
  if (fmt::Clamp(header.value) - header.length == m) return {off + 4 + header.length, m, true};
  for (std::int64_t at = off + 5; v.n > 0 && at <= off + 12 && at < v.ps; ++at) {
    // What lies between is the end of the rowid varint: its last byte alone has no high bit.
    if (v.p[at - 1] & 0x80) continue;
    if (at - 1 > off + 4 && !std::all_of(v.p + off + 4, v.p + at - 1, [](std::uint8_t b) { return b & 0x80; })) break;
    const auto later = v.VarintAt(at, v.ps - at);
    const std::int64_t types = v.TypesLength(at + later.length, v.n);
    const std::int64_t length = fmt::Clamp(later.value);
    if (types > 0 && length - later.length == types && at + length + ContentOf(v, at + later.length, v.n) == end)
      return {at + later.length, types, true};
    break;  // the rowid ended here: no later position can hold the header
  }
  return {off + 4, m, false};
}

// Where the freed cell at `off` ends: the block's end, or the first freeblock merged into it.
std::int64_t FreedCellEnd(const PageView& v, std::int64_t off, std::int64_t blockEnd) {
  const auto inner = InnerFreeblocks(v, off + 4, blockEnd);
  return inner.empty() ? blockEnd : inner.front();
}

// SQLite merges the freeblocks of neighbouring deleted cells into one. A cell freed before the
// neighbour in front of it keeps its own old freeblock header inside the merged block, and that
// header's size reaches to the end of the block as it was then: the end of the merged block, or
// the start of another such header. Returns those starts, ascending.
std::vector<std::int64_t> InnerFreeblocks(const PageView& v, std::int64_t off, std::int64_t end) {
  std::vector<std::int64_t> starts;  // descending while searching
  if (end - 4 < off + 5) return starts;
  // Which offsets from off + 9 to end start a header found so far: a test per byte, not a search
  // of the list (a page of tiny blocks would make that quadratic).
  std::vector<bool> isStart(static_cast<std::size_t>(end - off), false);
  for (std::int64_t q = end - 4; q >= off + 5; --q) {
    const std::int64_t size = v.Word(q + 2);
    const std::int64_t next = v.Word(q);
    if (size < 4 || q + size > end || (next != 0 && next < q + size)) continue;
    if (q + size == end || isStart[static_cast<std::size_t>(q + size - off)]) {
      starts.push_back(q);
      isStart[static_cast<std::size_t>(q - off)] = true;
    }
  }
  std::reverse(starts.begin(), starts.end());
  return starts;
}

// Hands each freeblock of the page's chain to visit(offset, size). A size that runs past the
// page is read again as a varint at byte 3; when that one does too, the walk ends. The chain
// runs to higher offsets: one that turns back is damaged (or a loop) and ends. The blocks of a
// sound page do not overlap, so together they cover less than the page; a damaged chain of
// blocks that each reach far over the next ones ends once they have covered the page twice, or
// the work on it would grow with the square of the page size.
template <typename Visit>
void WalkFreeblockChain(const PageView& v, Visit visit) {
  std::int64_t covered = 0;
  for (std::int64_t off = v.Word(v.hdr + 1); off != 0 && off + 4 <= v.ps;) {
    std::int64_t size = v.Word(off + 2);
    if (size == 0) break;
    if (size > v.ps - off) {
      size = fmt::Clamp(v.VarintAt(off + 3, v.ps - off - 3).value);
      if (size > v.ps - off) break;
    }
    covered += size;
    if (covered > 2 * v.ps) break;
    visit(off, size);
    const std::int64_t next = v.Word(off);
    if (next <= off) break;
    off = next;
  }
}

// A whole cell at `off` that ends by `limit`: payload length, rowid and a header of the table's
// width that add up. Where its first serial type stands, else 0.
std::int64_t WholeCellAt(const PageView& v, std::int64_t off, std::int64_t limit) {
  const auto payload = v.VarintAt(off, 9);
  const auto rowid = v.VarintAt(off + payload.length, 9);
  const std::int64_t at = off + payload.length + rowid.length;
  const auto header = v.VarintAt(at, 9);
  const std::int64_t types = v.TypesLength(at + header.length, v.n);
  const std::int64_t content = ContentOf(v, at + header.length, v.n);
  if (types <= 0 || content < 0 || fmt::Clamp(header.value) != types + header.length ||
      fmt::Clamp(payload.value) != types + header.length + content || at + fmt::Clamp(payload.value) > limit)
    return 0;
  return at + header.length;
}

// The end of a freed cell at `off` whose first serial type was lost, when one integer size of
// that column's content makes the cell end at `limit` (a block's or the page's end, or where the
// live cells begin), at a known cell start, or where a cell of the table's width starts; 0 when
// none does. Freed cells stand one after another, so the one that follows fixes the size.
std::int64_t TiledCellEnd(const PageView& v, std::int64_t off, std::int64_t limit,
                          const std::vector<std::int64_t>& starts) {
  // A freed cell: its freeblock header's successor lies after it (or is none) and its size
  // covers at least the cell.
  const auto freedCellFits = [&](std::int64_t at) {
    const std::int64_t types = v.TypesLength(at + 4, v.n - 1);
    const std::int64_t content = ContentOf(v, at + 4, v.n - 1);
    const std::int64_t next = v.Word(at);
    const std::int64_t size = v.Word(at + 2);
    return types > 0 && content >= 0 && (next == 0 || (next > at && next < v.ps)) && size >= 4 + types + content &&
           size <= v.ps - at;
  };
  const std::int64_t types = v.TypesLength(off + 4, v.n - 1);
  const std::int64_t content = ContentOf(v, off + 4, v.n - 1);
  if (v.n < 2 || types <= 0 || content < 0) return 0;
  for (const std::int64_t lost : {0, 1, 2, 3, 4, 6, 8}) {
    const std::int64_t end = off + 4 + types + lost + content;
    if (end > limit) break;
    if (end == limit || end == v.file.usableSize() || std::binary_search(starts.begin(), starts.end(), end) ||
        (end + 5 < limit && (WholeCellAt(v, end, limit) > 0 || freedCellFits(end))))
      return end;
  }
  return 0;
}

void Freeblocks(const PageView& v, CandidateList& list) {
  WalkFreeblockChain(v, [&](std::int64_t off, std::int64_t size) {
    // A row too long for its page says so in its serial types, and its local part's length
    // follows from them: the cell is read that way first, whatever else its bytes could be
    // taken for (text in it that reads as a merged freeblock's header cannot cut it short).
    if (const std::int64_t spilled = FindSpilledRecord(v, off, off + size); spilled > 0) {
      Add(list, spilled, RecordOrigin::Freeblock, v.ps, 0, true, true);
      return;
    }
    std::int64_t cellEnd = FreedCellEnd(v, off, off + size);
    const auto [h, m, intact] = FindFreedHeader(v, off, cellEnd);
    // A neighbour deleted after it joined its block whole: the record ends where that cell begins.
    if (!intact)
      if (const std::int64_t tiled = TiledCellEnd(v, off, cellEnd, {}); tiled > 0 && tiled < cellEnd) cellEnd = tiled;
    const std::int64_t u = v.RecordSize(h, m, v.ps - off - 4);
    if (u <= size) {
      bool keep = true;
      if (v.isMessage) {  // the 36-character guid opens a message's body and holds no zero byte
        const std::int64_t guid = h + m;
        keep = guid + 36 <= v.ps && std::none_of(v.p + guid, v.p + guid + 36, [](std::uint8_t b) { return b == 0; });
      }
      // The record ends where a freeblock merged into this one begins, else with the block.
      if (keep) Add(list, h, RecordOrigin::Freeblock, v.ps, cellEnd, intact);
    }
  });
}

void Tail(const PageView& v, std::span<const std::uint16_t> cells, CandidateList& list) {
  // A page without cells has no last cell to read past; its old cells are the emptied page's.
  if (cells.empty()) return;
  const std::int64_t top = cells.empty() ? 0 : *std::max_element(cells.begin(), cells.end());
  const auto payload = v.VarintAt(top, v.ps - top);
  const auto rowid = v.VarintAt(top + payload.length, v.ps - top - payload.length);
  const std::int64_t payloadLength = fmt::Clamp(payload.value);
  const std::int64_t e = payloadLength > v.ps ? v.ps : top + payloadLength + payload.length + rowid.length;

  // Pass A: a record whose header length survived.
  for (std::int64_t pos = e; pos < v.ps;) {
    const auto header = v.VarintAt(pos, v.ps - pos);
    const std::int64_t s = pos;
    const std::int64_t h = pos + header.length;
    pos = h;
    const std::int64_t V = fmt::Clamp(header.value);
    if (V != 0 && V <= v.n + 5 && V < v.ps - s && v.n < v.ps - s - header.length && v.n != 0 &&
        v.TypesLength(h, v.CheckedTypes()) + 1 == V) {
      const std::int64_t u = v.RecordSize(h, V - 1, v.ps - h);
      if (u < v.ps - h) Add(list, h, RecordOrigin::Tail, v.ps, 0, true);
      pos = u >= v.ps ? v.ps : pos + u;
    }
  }
  // Pass B: records chained one after another, each behind 4 overwritten bytes. Without a column
  // count every 4 bytes would pass, so an unknown table has no pass B.
  if (v.n == 0) return;
  for (std::int64_t pos = e; pos + v.n + 9 < v.ps;) {
    const std::int64_t h = pos + 4;
    const std::int64_t m = v.TypesLength(h, v.n);
    const std::int64_t u = v.RecordSize(h, m, v.ps - h);
    if (u > v.ps - h) break;
    Add(list, h, RecordOrigin::Tail, v.ps);
    pos = h + u;
  }
}

// A header with more than a few two-byte serial types (texts and blobs longer than 57 bytes; a
// wide table has several), whose length may take two bytes itself. The length must name the
// table's serial types exactly.
bool WideHeaderAt(const PageView& v, const fmt::Varint& header, std::int64_t h) {
  const std::int64_t length = fmt::Clamp(header.value);
  return header.length <= 2 && length <= 2 * v.n + 2 && !v.isCall && v.TypesLength(h, v.n) + header.length == length;
}

// From `to` down to `from`: a header-length varint whose serial types fit the table's column count
// and whose record ends before the previous one found.
void ScanForHeaders(const PageView& v, std::int64_t from, std::int64_t to, RecordOrigin origin, CandidateList& list) {
  std::int64_t lim = to;
  for (std::int64_t pos = to - 1; pos >= from; --pos) {
    const auto header = v.VarintAt(pos, lim - pos);
    const std::int64_t h = pos + header.length;
    const std::int64_t V = fmt::Clamp(header.value);
    if (V != 0 && v.n <= V && V < lim - pos && V < lim - pos - header.length && v.n != 0 &&
        (V <= v.n + 5 ? v.TypesLength(h, v.CheckedTypes()) + 1 == V : WideHeaderAt(v, header, h))) {
      const std::int64_t u = v.RecordSize(h, V, lim - h);
      if (u <= lim - h) {
        Add(list, h, origin, v.ps, 0, true);
        lim = pos;
      } else if (SpilledRecordAt(v, pos, h, lim)) {
        // The row inserted last goes when the content area just shrinks: its cell is whole.
        Add(list, h, origin, v.ps, 0, true, true);
        lim = pos;
      }
    }
  }
}

bool NearCandidate(const CandidateList& list, std::int64_t h) {
  return std::any_of(list.begin(), list.end(),
                     [h](const Candidate& c) { return c.offset - 6 <= h && h <= c.offset + 6; });
}

void WalkOldCells(const PageView& v, const std::vector<std::int64_t>& starts, std::int64_t limit, RecordOrigin origin,
                  CandidateList& list);

void Gap(const PageView& v, std::span<const std::uint16_t> cells, CandidateList& list) {
  std::int64_t low = cells.empty() ? v.ps : *std::min_element(cells.begin(), cells.end());
  low = std::min(low, v.ps);
  if (low / 2 <= 4) return;
  // The first zero word marks the end of the pointer array.
  std::int64_t end = -1;
  for (std::int64_t w = v.hdr + 8; w < low && w + 2 <= v.ps; w += 2) {
    if (v.Word(w) == 0) {
      end = w;
      break;
    }
  }
  if (end < 0) return;
  std::int64_t b = end + 2;
  while (b < low && v.p[b] == 0) ++b;
  if (b >= low) return;

  // Backward pass: headers whose length survived, from the cell content area down.
  ScanForHeaders(v, b, low, RecordOrigin::Gap, list);
  // The cell freed last at the top of the cell area: the area shrank over it, yet SQLite wrote a
  // freeblock header on it all the same. A row that spilled is found as in a freeblock, and the
  // forward pass would only misread its middle.
  // Cells freed before it and merged into its block keep their own old freeblock headers.
  std::vector<std::int64_t> inner;
  for (std::int64_t off = std::max(end, b - 3); off <= b && off + 4 <= low; ++off) {
    if (v.Word(off + 2) != low - off) continue;
    if (const std::int64_t h = FindSpilledRecord(v, off, low)) {
      Add(list, h, RecordOrigin::Gap, v.ps, 0, true, true);
      return;
    }
    inner = InnerFreeblocks(v, off + 4, low);
    break;
  }
  // Forward pass: at most one record right after the first non-zero word.
  for (std::int64_t pos = b; pos < low; ++pos) {
    const std::int64_t word = v.Word(pos);
    if (word == 0) continue;
    const std::int64_t h = pos + 4;
    const std::int64_t m = v.n == 0 ? word : v.TypesLength(h, v.n);
    const std::int64_t u = v.RecordSize(h, m, v.ps - h);
    const std::int64_t stop = inner.empty() ? low : inner.front();
    // Bytes a header found above already explains would be read a second time, shifted.
    if (u <= stop - h && !NearCandidate(list, h)) Add(list, h, RecordOrigin::Gap, v.ps, stop);
    break;
  }
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const std::int64_t stop = i + 1 < inner.size() ? inner[i + 1] : low;
    const auto [h, m, intact] = FindFreedHeader(v, inner[i], stop);
    if (v.RecordSize(h, m, stop - h) <= stop - h) Add(list, h, RecordOrigin::Gap, v.ps, stop, intact);
  }
  // A page emptied and filled again keeps the old cells the new ones did not reach below them,
  // one after another from the first of them on.
  if (v.n > 1) WalkOldCells(v, {b}, low, RecordOrigin::Gap, list);
}

void StaleSlots(const PageView& v, CandidateList& list) {
  const std::int64_t count = v.CellCount();
  // Slots lie below the cell content area; words from there on are cell bytes, not pointers.
  const std::int64_t contentStart = v.Word(v.hdr + 5) == 0 ? 65536 : v.Word(v.hdr + 5);
  std::int64_t last = 0;
  std::vector<bool> examined(static_cast<std::size_t>(v.ps), false);
  for (std::int64_t i = 0; i < v.ps / 2; ++i) {
    const std::int64_t w = v.hdr + 8 + 2 * i;
    if (w + 2 > v.ps || w + 2 > contentStart) break;
    const std::int64_t s = v.Word(w);
    if (s == 0 || s >= v.ps) break;
    if (i < count) {
      last = s;
      continue;
    }
    if (last <= s && s <= last + 6) continue;  // SQLite leaves the last live pointer behind
    // A value met before gives what it gave then: a damaged array of one repeated value would
    // otherwise cost a freeblock search per slot.
    if (examined[static_cast<std::size_t>(s)]) continue;
    examined[static_cast<std::size_t>(s)] = true;

    // A freeblock now stands where the slot points.
    if (v.n < v.ps - s) {
      std::int64_t size = v.Word(s + 2);
      bool fits = size != 0;
      if (fits && size > v.ps - s) {
        const auto varint = v.VarintAt(s + 3, v.ps - s - 3);
        size = fmt::Clamp(varint.value);
        fits = size <= v.ps - s - varint.length;
      }
      if (fits) {
        const auto [h, m, intact] = FindFreedHeader(v, s, FreedCellEnd(v, s, s + size));
        const std::int64_t u = v.RecordSize(h, m, v.ps - h);
        if (u <= size) {
          Add(list, h, RecordOrigin::StaleSlot, v.ps, s + size, intact);
          continue;
        }
      }
    }

    // An intact cell, or one whose first 4 bytes became a freeblock header with no successor.
    std::int64_t match, rem, pos;
    bool strict;
    if (v.Word(s) != 0) {
      const auto payload = v.VarintAt(s, v.ps - s);
      if (fmt::Clamp(payload.value) - 1 > v.ps - s) continue;
      const auto rowid = v.VarintAt(s + payload.length, v.ps - s - payload.length);
      rem = v.ps - s - payload.length - rowid.length;
      if (rem <= 0) continue;
      match = fmt::Clamp(payload.value) - 1;
      strict = true;
      pos = s + payload.length + rowid.length;
    } else {
      match = v.Word(s + 2) - 5;
      rem = v.ps - s;
      pos = s + 4;
      strict = false;
    }
    const auto header = v.VarintAt(pos, rem);
    const std::int64_t h = pos + header.length;
    const std::int64_t H = fmt::Clamp(header.value);
    if (!(v.n < rem && v.n != 0 && v.TypesLength(h, v.n) + 1 == H && H < v.ps - h && H != 0 && H < match)) continue;
    const std::int64_t u = v.RecordSize(h, H, v.ps - h);
    if (strict && u != match) continue;
    if (NearCandidate(list, h)) continue;
    Add(list, h, RecordOrigin::StaleSlot, v.ps, 0, true);
  }
}

void MergedFreeblockRows(const PageView& v, CandidateList& list) {
  WalkFreeblockChain(v, [&](std::int64_t off, std::int64_t size) {
    const std::int64_t end = off + size;
    const auto inner = InnerFreeblocks(v, off + 4, end);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      // The record ends where the next boundary begins.
      const std::int64_t stop = i + 1 < inner.size() ? inner[i + 1] : end;
      const auto [h, m, intact] = FindFreedHeader(v, inner[i], stop);
      if (v.RecordSize(h, m, stop - h) <= stop - h) Add(list, h, RecordOrigin::Freeblock, v.ps, stop, intact);
    }
    // Cells freed after the neighbour in front of them joined its block without a header of
    // their own: whole cells, found by their header length.
    ScanForHeaders(v, off + 4, end, RecordOrigin::Freeblock, list);
  });
}

}  // namespace

namespace {

// Old cells standing one after another below `limit`: the cell deleted last whole, each earlier
// one behind the freeblock header written when it was freed, whose size says where it ended (or
// where the block it merged into did). From each of `starts` (ascending), the cells that followed
// it are read as long as each one fits the table's width.
void WalkOldCells(const PageView& v, const std::vector<std::int64_t>& starts, std::int64_t limit, RecordOrigin origin,
                  CandidateList& list) {
  std::int64_t walked = 0;  // bytes read by the walks, bounded by the page however it is damaged
  std::int64_t coveredUntil = 0;
  for (const std::int64_t first : starts) {
    if (first < coveredUntil) continue;  // a walk from an earlier start already went through here
    for (std::int64_t off = first; off + 5 < limit && walked < 4 * v.ps;) {
      const auto later = std::upper_bound(starts.begin(), starts.end(), off);
      std::int64_t end = later == starts.end() ? limit : std::min(limit, *later);
      std::int64_t next = 0;
      if (const std::int64_t h = WholeCellAt(v, off, limit)) {
        const std::int64_t u = v.TypesLength(h, v.n) + ContentOf(v, h, v.n);
        Add(list, h, origin, v.ps, h + u, true);
        next = h + u;
      } else {
        // The freed cell's own block size bounds it, unless a later start does first.
        const std::int64_t size = v.Word(off + 2);
        const bool sized = size > 4 && size <= limit - off;
        if (sized) end = std::min(end, off + size);
        const auto [fh, m, intact] = FindFreedHeader(v, off, end);
        // The first serial type that the freeblock header took had as content the integer size
        // that makes the next cell start right after this one.
        if (const std::int64_t tiled = TiledCellEnd(v, off, limit, starts); !intact && tiled > 0) {
          Add(list, off + 4, origin, v.ps, tiled, false);
          next = tiled;
        } else {
          const std::int64_t u = m > 0 ? v.RecordSize(fh, m, v.ps - fh) : v.ps;
          if (u <= 0 || u > limit - fh) break;
          Add(list, fh, origin, v.ps, sized ? end : fh + u, intact);
          next = sized ? end : fh + u;
        }
      }
      if (next <= off) break;
      walked += next - off;
      off = next;
      coveredUntil = off;
    }
  }
}

// A leaf page whose last cell was deleted: SQLite resets its header (no cells, no freeblock
// chain, content area at the page end) but leaves the old cells where they were. The old pointer
// array stays too: its words name cells' starts, from which the old cells are walked.
void EmptiedPageRows(const PageView& v, std::span<const std::uint16_t> cells, CandidateList& list) {
  if (!cells.empty() || v.n <= 0 || fmt::Be16(v.p + v.hdr + 1) != 0) return;
  std::int64_t arrayEnd = v.hdr + 8;
  while (arrayEnd + 1 < v.ps && v.Word(arrayEnd) != 0) arrayEnd += 2;
  std::vector<std::int64_t> starts;
  for (std::int64_t w = v.hdr + 8; w < arrayEnd; w += 2) {
    const std::int64_t start = v.Word(w);
    if (start >= arrayEnd && start + 5 < v.ps) starts.push_back(start);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  WalkOldCells(v, starts, v.ps, RecordOrigin::EmptiedPage, list);
}

// An interior table page: SQLite builds one from a full leaf (the root when the tree grows a
// level, or a freed page used again) by writing its header, pointer array and cells over the old
// content, which stays in the unallocated space between the pointer array and the cell content
// area, and in the freeblocks. There the old leaf cells stand whole, found by their header length.
void InteriorFreeSpace(const PageView& v, CandidateList& list) {
  if (v.n <= 0) return;
  const std::int64_t arrayEnd = v.hdr + 12 + 2 * v.CellCount();
  const std::int64_t contentStart = std::min<std::int64_t>(v.Word(v.hdr + 5) == 0 ? 65536 : v.Word(v.hdr + 5), v.ps);
  if (arrayEnd < contentStart) ScanForHeaders(v, arrayEnd, contentStart, RecordOrigin::InteriorPage, list);
  WalkFreeblockChain(v, [&](std::int64_t off, std::int64_t size) {
    ScanForHeaders(v, off + 4, off + size, RecordOrigin::InteriorPage, list);
  });
}

// The payload start and rowid of the whole old cell whose record starts at `h`: its payload
// length and rowid varints stand right before its header length, each ending with the first
// byte without the high bit. Nothing when they do not add up to the record's size.
std::optional<std::pair<std::int64_t, std::int64_t>> OldCell(const PageView& v, std::int64_t h) {
  const std::int64_t types = v.TypesLength(h, v.n);
  const std::int64_t content = ContentOf(v, h, v.n);
  if (types <= 0 || content < 0) return std::nullopt;
  const std::int64_t headerLength = types + 1 <= 127 ? 1 : 2;
  const std::int64_t start = h - headerLength;  // the record's first byte
  if (start < 2 || fmt::Clamp(v.VarintAt(start, headerLength).value) != types + headerLength) return std::nullopt;
  // Varints read backwards: the last byte has no high bit, the ones before it all have it.
  const auto varintBefore = [&](std::int64_t end) -> std::int64_t {
    if (end < 1 || (v.p[end - 1] & 0x80)) return -1;
    std::int64_t first = end - 1;
    while (first > 0 && end - first < 9 && (v.p[first - 1] & 0x80)) --first;
    return first;
  };
  const std::int64_t rowidAt = varintBefore(start);
  if (rowidAt < 1 || (v.p[rowidAt - 1] & 0x80)) return std::nullopt;
  // The byte before the payload length is another cell's, high bit or not: every length that
  // decodes to the record's size is tried, shortest first.
  for (std::int64_t length = 1; length <= 4 && rowidAt - length >= 0; ++length) {
    const auto payload = v.VarintAt(rowidAt - length, length);
    if (payload.length == length && fmt::Clamp(payload.value) == types + headerLength + content)
      return std::make_pair(start, static_cast<std::int64_t>(v.VarintAt(rowidAt, start - rowidAt).value));
  }
  return std::nullopt;
}

// Whether the table's tree, from its root, holds a live cell with `rowid` whose payload equals
// the `length` bytes at `payload`: the cells SQLite moved from the old leaf to the new one are
// mostly still live, and their old copies are no deleted rows.
bool IsLiveCopy(PageReader& file, const std::uint8_t* root, std::uint32_t rootIndex, std::int64_t rowid,
                const std::uint8_t* payload, std::int64_t length, std::vector<std::uint8_t>& buffer) {
  const std::int64_t ps = file.pageSize();
  const std::uint8_t* page = root;
  std::uint32_t index = rootIndex;
  for (int depth = 0; depth < PageReader::kMaxTreeDepth; ++depth) {
    const std::uint8_t type = page[PageReader::HeaderOffset(index)];
    if (type == fmt::kLeafTablePage) {
      for (const std::uint16_t offset : file.ReadCellPointers(page, index)) {
        const auto size = fmt::ReadVarint(page + offset, ps - offset);
        const auto key = fmt::ReadVarint(page + offset + size.length, ps - offset - size.length);
        if (static_cast<std::int64_t>(key.value) != rowid || fmt::Clamp(size.value) != length) continue;
        const std::int64_t at = offset + size.length + key.length;
        return length <= ps - at && std::equal(payload, payload + length, page + at);
      }
      return false;
    }
    if (type != fmt::kInteriorTablePage) return false;
    const std::uint32_t hdr = PageReader::HeaderOffset(index);
    std::uint32_t next = fmt::Be32(page + hdr + 8) - 1;
    for (const std::uint16_t offset : file.ReadCellPointers(page, index)) {  // in key order
      if (offset + 5 > ps) continue;
      if (rowid <= static_cast<std::int64_t>(fmt::ReadVarint(page + offset + 4, ps - offset - 4).value)) {
        next = fmt::Be32(page + offset) - 1;
        break;
      }
    }
    if (next >= file.pageCount() || !file.ReadPage(next, buffer.data()).ok()) return false;
    page = buffer.data();
    index = next;
  }
  return false;
}

// Old cells found on an interior page, less the copies of live rows.
void CarveInteriorPage(PageReader& file, const PageView& view, const std::uint8_t* root, std::uint32_t rootIndex,
                       std::vector<std::uint8_t>& buffer, CandidateList& list) {
  InteriorFreeSpace(view, list);
  std::erase_if(list, [&](const Candidate& c) {
    if (c.spilled || c.origin != RecordOrigin::InteriorPage) return false;
    const auto cell = OldCell(view, c.offset);
    if (!cell) return false;
    const std::int64_t length =
        view.TypesLength(c.offset, view.n) + (c.offset - cell->first) + ContentOf(view, c.offset, view.n);
    return length <= view.ps - cell->first &&
           IsLiveCopy(file, root, rootIndex, cell->second, view.p + cell->first, length, buffer);
  });
}

// A record from its second serial type on: those serial types and the content they name. Two
// copies of one row compare equal this way whether their first serial type survived or not.
std::string TailKey(const PageView& v, std::int64_t types, std::int64_t contentAt) {
  const std::int64_t count = v.n - 1;
  const std::int64_t typesLength = v.TypesLength(types, count);
  const std::int64_t contentLength = ContentOf(v, types, count);
  if (typesLength <= 0 || contentLength < 0 || contentAt + contentLength > v.ps) return {};
  std::string key(reinterpret_cast<const char*>(v.p + types), static_cast<std::size_t>(typesLength));
  key.append(reinterpret_cast<const char*>(v.p + contentAt), static_cast<std::size_t>(contentLength));
  return key;
}

// The keys of a candidate whose first serial type is at `h`.
std::string KeyWithFirstType(const PageView& v, std::int64_t h) {
  const auto first = v.VarintAt(h, 9);
  const std::int64_t types = h + first.length;
  const std::int64_t typesLength = v.TypesLength(types, v.n - 1);
  if (typesLength <= 0 || first.length == 0) return {};
  const std::int64_t contentAt = types + typesLength + fmt::Clamp(fmt::ContentSize(first.value));
  return TailKey(v, types, contentAt);
}

// Keys of every deleted row the leaf detectors found below an interior root, read either way
// (first serial type there, or lost with an integer of any size as its content).
// Keys are kept as hashes: a big table has many candidates, and their records are long.
Status LeafCandidateKeys(PageReader& file, const CandidateMap& map, std::unordered_set<std::size_t>& keys) {
  const std::hash<std::string> hash;
  std::vector<std::uint8_t> page(file.pageSize());
  for (const auto& [index, list] : map) {
    if (list.empty()) continue;
    if (Status s = file.ReadPage(index, page.data()); !s.ok()) return s;
    const PageView v(file, page.data(), index);
    if (v.n < 2) return Status();
    for (const Candidate& c : list) {
      if (c.spilled) continue;
      if (const std::string key = KeyWithFirstType(v, c.offset); !key.empty()) keys.insert(hash(key));
      const std::int64_t typesLength = v.TypesLength(c.offset, v.n - 1);
      if (typesLength <= 0) continue;
      for (const std::int64_t lost : {0, 1, 2, 3, 4, 6, 8})
        if (const std::string key = TailKey(v, c.offset, c.offset + typesLength + lost); !key.empty())
          keys.insert(hash(key));
    }
  }
  return Status();
}

}  // namespace

Status CollectInteriorCandidates(PageReader& file, const std::uint8_t* page, std::uint32_t index, CandidateMap& map) {
  if (page[PageReader::HeaderOffset(index)] != fmt::kInteriorTablePage) return Status();
  // Breadth first from the root; the children of a page are all of one level, so a level whose
  // first page is a leaf ends the walk. Each page is read once, whatever loops a damaged file has.
  // A row deleted after the split stands in its leaf's free space too; it is found there.
  std::unordered_set<std::size_t> leafKeys;
  if (Status s = LeafCandidateKeys(file, map, leafKeys); !s.ok()) return s;
  const auto foundInALeaf = [&](const PageView& view, CandidateList& list) {
    std::erase_if(list, [&](const Candidate& c) {
      const std::string key = c.origin == RecordOrigin::InteriorPage ? KeyWithFirstType(view, c.offset) : std::string();
      return !key.empty() && leafKeys.contains(std::hash<std::string>{}(key));
    });
  };
  std::vector<std::uint8_t> buffer(file.pageSize()), lookup(file.pageSize());
  std::unordered_set<std::uint32_t> seen{index};
  std::vector<std::uint32_t> level;
  {
    const PageView view(file, page, index);
    CarveInteriorPage(file, view, page, index, lookup, map[index]);
    foundInALeaf(view, map[index]);
    for (const auto& [child, key] : file.ReadChildMap(page, index))
      if (child < file.pageCount() && seen.insert(child).second) level.push_back(child);
  }
  for (int depth = 1; depth < PageReader::kMaxTreeDepth && !level.empty(); ++depth) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t child : level) {
      if (Status s = file.ReadPage(child, buffer.data()); !s.ok()) return s;
      if (buffer[PageReader::HeaderOffset(child)] != fmt::kInteriorTablePage) {
        if (child == level.front()) break;
        continue;
      }
      const PageView view(file, buffer.data(), child);
      CarveInteriorPage(file, view, page, index, lookup, map[child]);
      foundInALeaf(view, map[child]);
      for (const auto& [grandchild, key] : file.ReadChildMap(buffer.data(), child))
        if (grandchild < file.pageCount() && seen.insert(grandchild).second) next.push_back(grandchild);
    }
    level = std::move(next);
  }
  return Status();
}

void DetectTrunkPage(const PageReader& file, const std::uint8_t* page, std::uint32_t index, CandidateList& list) {
  const PageView view(file, page, index);
  const std::int64_t leaves = fmt::Be32(page + 4);
  const std::int64_t from = 8 + 4 * std::min<std::int64_t>(leaves, (view.ps - 8) / 4);
  ScanForHeaders(view, from, view.ps, RecordOrigin::FreelistTrunk, list);
  // Whole cells found: from their payload length (about 3 bytes before the serial types) to the
  // end of their content. No freeblock header starts inside one, though merged blocks span them.
  std::vector<std::pair<std::int64_t, std::int64_t>> cells;
  for (const auto& c : list) {
    const std::int64_t content = ContentOf(view, c.offset, view.n);
    if (content >= 0) cells.emplace_back(c.offset - 3, c.offset + view.TypesLength(c.offset, view.n) + content);
  }
  // The page header with the head of its freeblock chain is gone; freeblocks are recognised by a
  // size that stays within the page and a successor after them. The parser must find a record
  // that fills such a block exactly.
  //
  // Where a guessed block's first merged block begins depends only on the block's end (the
  // search runs down from it), so it is searched once per end. A damaged page can still make
  // nearly every offset a guess with an end of its own; once the searches have read the page
  // sixteen times over, the guesses that follow are taken whole.
  std::map<std::int64_t, std::vector<std::int64_t>> innerByEnd;
  std::int64_t searchBudget = 16 * view.ps;
  for (std::int64_t q = from; q + 5 < view.ps; ++q) {
    const std::int64_t size = view.Word(q + 2);
    const std::int64_t next = view.Word(q);
    if (size < 5 || size > view.ps - q || (next != 0 && (next < q + size || next >= view.ps))) continue;
    if (std::any_of(cells.begin(), cells.end(), [&](const auto& c) { return q >= c.first && q < c.second; })) continue;
    const std::int64_t end = q + size;
    auto inner = innerByEnd.find(end);
    if (inner == innerByEnd.end() && searchBudget > 0) {
      searchBudget -= end - from;
      inner = innerByEnd.emplace(end, InnerFreeblocks(view, from + 4, end)).first;
    }
    std::int64_t stop = end;  // FreedCellEnd: the first merged block's start, else the block's end
    if (inner != innerByEnd.end()) {
      const auto first = std::lower_bound(inner->second.begin(), inner->second.end(), q + 9);
      if (first != inner->second.end()) stop = *first;
    }
    // Whole cells inside a merged block are boundaries of the records around them, too.
    for (const auto& c : cells)
      if (c.first > q && c.first < stop) stop = c.first;
    const auto [h, m, intact] = FindFreedHeader(view, q, stop);
    if (view.RecordSize(h, m, stop - h) <= stop - h) Add(list, h, RecordOrigin::FreelistTrunk, view.ps, stop, intact);
  }
}

void DetectFreeblocks(const PageReader& file, const std::uint8_t* page, std::uint32_t index, CandidateList& list) {
  Freeblocks(PageView(file, page, index), list);
}

void DetectStaleSlots(const PageReader& file, const std::uint8_t* page, std::uint32_t index, CandidateList& list) {
  StaleSlots(PageView(file, page, index), list);
}

Status CollectDeletedCandidates(PageReader& file, const std::uint8_t* page, std::uint32_t index, CandidateMap& map,
                                const CarvingExtras& extras) {
  std::vector<std::uint16_t> cells;
  return file.WalkTableTree(page, index, [&](const std::uint8_t* leaf, std::uint32_t leafIndex) {
    const PageView view(file, leaf, leafIndex);
    file.ReadCellPointers(leaf, leafIndex, cells);
    CandidateList& list = map[leafIndex];
    list.clear();
    Freeblocks(view, list);
    Tail(view, cells, list);
    Gap(view, cells, list);
    StaleSlots(view, list);
    if (extras.splitMergedFreeblocks) MergedFreeblockRows(view, list);
    if (extras.emptiedPages) EmptiedPageRows(view, cells, list);
  });
}

}  // namespace vesmar
