// The time zone dates are written in. Every date the program formats goes through localtime, so
// the process's zone decides; UTC is a choice for examiners who compare sources across zones.
#pragma once

namespace vesmar {

// On: dates from now on are UTC. Off: the zone the process started with again.
void UseUtcDates(bool utc);

}  // namespace vesmar
