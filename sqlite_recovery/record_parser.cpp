/*
 * Turns a record's origin into the short source label used in reports.
 */
#include "sqlite_recovery/record_parser.h"

namespace vesmar {

// Cell, FreelistTrunk, LogFrame and MainFilePage return their whole name. The other origins name a
// detector, which is prefixed on adopted freed pages. For example, Gap on a freelist page gives
// "freelist page, gap", and LogFrame with frame 3 gives "wal frame 3".
std::string RecordSourceName(RecordOrigin origin, bool onFreelistPage, std::uint32_t logFrame) {
  const char* detector = "";
  switch (origin) {
    case RecordOrigin::Cell: return onFreelistPage ? "freelist page" : "live cell";
    case RecordOrigin::Freeblock: detector = "freeblock"; break;
    case RecordOrigin::Tail: detector = "tail"; break;
    case RecordOrigin::Gap: detector = "gap"; break;
    case RecordOrigin::StaleSlot: detector = "stale slot"; break;
    case RecordOrigin::FreelistTrunk: return "freelist trunk";
    case RecordOrigin::EmptiedPage: detector = "emptied page"; break;
    case RecordOrigin::LogFrame: return "wal frame " + std::to_string(logFrame);
    case RecordOrigin::MainFilePage: return "main file page";
    case RecordOrigin::InteriorPage: detector = "interior page"; break;
  }
  return onFreelistPage ? std::string("freelist page, ") + detector : std::string(detector);
}

}  // namespace vesmar
