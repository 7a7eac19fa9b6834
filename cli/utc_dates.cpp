/*
 * Sets TZ to UTC0 and calls tzset, so local-time formatting uses UTC.
 */
#include "cli/utc_dates.h"

#include <cstdlib>
#include <ctime>

namespace vesmar::cli {

void UseUtcDates() {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
}

}  // namespace vesmar::cli
