// The older versions of a table's pages that a write-ahead log keeps: frames of earlier commits
// (superseded since), frames after the last commit (a transaction that never finished), whole
// frames beyond the log's valid end, and the main file's own version of each page the log
// replaced. SQLite shows none of them, and a row deleted since the main file was written, or
// since an earlier commit, often stands only there.
#pragma once

#include <string_view>

#include "base/status.h"
#include "sqlite_recovery/deleted_candidates.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/record_parser.h"

namespace vesmar {

// Hands `parser` the cells (form Cell) and, with `carveFreeSpace`, the carved candidates (form
// Header) of every older version of a leaf page of the table, all Deleted, with origin LogFrame
// (and the frame's index) or MainFilePage. A page counts as the table's when it is in the
// table's tree as the log's last commit shows it (from `roots`), as the main file shows it, or as
// the newest frames show it (a transaction that never committed); a frame of another page when
// its first row has the table's width (a page the table had between two commits) and the table
// is wider than three columns (narrower rows have another table's width by chance). Each version
// is read with the overflow pages of its own time.
// Versions whose bytes equal a version already read are read once. Nothing without a log. The
// status of the first failed read of the trees (versions found before are still read), else ok.
Status RecoverOldPageVersions(PageReader& file, std::string_view table, const RootPageSet& roots,
                              const RecordParser& parser, bool carveFreeSpace, const CarvingExtras& extras);

}  // namespace vesmar
