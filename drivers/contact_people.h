// The address book of devices without a full-text-search table: each person in ABPerson, each of
// their numbers, e-mails and web addresses in ABMultiValue (record_id the person's rowid,
// property the kind of value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

class DatabaseSchema;
class PageReader;

inline constexpr std::string_view kPersonTable = "ABPerson";
inline constexpr std::string_view kMultiValueTable = "ABMultiValue";

// ABMultiValue.property of the values a contact shows.
namespace multi_value_property {
inline constexpr std::int32_t kPhone = 3;
inline constexpr std::int32_t kEmail = 4;
inline constexpr std::int32_t kUrl = 22;
}  // namespace multi_value_property

// A phone number as the search table would spell it: the number as stored, then its digits alone
// (with the plus of an international number) when they differ and it has no letters, each
// followed by a space. The
// name lookup and the phone clean-up then treat both layouts alike.
std::u16string SpelledPhone(std::u16string_view number);

// Appends one record per person (live, then carved; a carved person lost its rowid and so its
// values), with the values of ABMultiValue joined by record_id; then, for values of deleted rows
// whose person is gone, one deleted record without a name per record_id that has a phone. The
// status of the first failed read, else ok.
Status RecoverPeopleRows(PageReader& file, const DatabaseSchema& schema, std::vector<ContactRecord>& out);

}  // namespace vesmar
