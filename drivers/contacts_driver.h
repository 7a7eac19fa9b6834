// The contacts driver: the people of the address book that have a phone number, with their
// phone lists cleaned, sorted by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// The address book keeps each number as the person wrote it and then in several spellings, each
// followed by a space ("(919) 888-7386 +19198887386 9198887386 8887386 "). A spelling is a token
// of digits (perhaps after a plus) of at least 7 characters; the spellings of one number end in
// the same four characters. Each number is kept once, as written, its groups joined by spaces
// (area and country codes included); the numbers are joined by line feeds. A number's spellings
// begin with the first spelling that starts with a plus or ends as the written number's digits
// do; a number written as one spelling is kept as that. A final token without a space after it
// is dropped.
std::u16string CleanPhoneList(std::u16string_view phones);

// Replaces `contacts` with the people of the address book (in the layout its tables say, see
// contact_parser.h) that have a phones text, named "No Name" when they have neither name nor
// organisation, phones cleaned, sorted by name (stable, letter case ignored).
// `highestContactRowid` receives the highest rowid of a live row of the search table. The status
// of the open (no contacts) or of a failed read (the contacts read before it are kept), else ok.
Status RecoverContacts(const DatabaseFile& addressBook, std::vector<ContactRecord>& contacts,
                       std::uint64_t& highestContactRowid);

}  // namespace vesmar
