#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vesmar {

void UseUtcDates(bool utc) {
  // The zone the process was started with (none: the system's), kept at the first change.
  static const std::optional<std::string> started = [] {
    const char* zone = std::getenv("TZ");
    return zone ? std::optional<std::string>(zone) : std::nullopt;
  }();
  if (utc) {
    ::setenv("TZ", "UTC0", 1);
  } else if (started) {
    ::setenv("TZ", started->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace vesmar
