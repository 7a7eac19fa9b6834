/*
 * Provides typed readers for libplist nodes, each returning nothing when the node is absent or of
 * another type, so callers can chain lookups without checks. Array helpers treat anything that is
 * not an array as empty. The serialisers return the library's output as owned strings. Parsing
 * from bytes runs `CheckPlist` on the input before the library sees it.
 */
#include "device/plist_ptr.h"

#include <cstdlib>
#include <limits>

#include "platform/plist_guard.h"

namespace vesmar {

std::optional<std::string> PlistText(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  // A string node with no value yields an empty string, which is distinct from the nothing
  // returned for a non-string.
  if (!text) return std::string();
  std::string result(text);
  std::free(text);
  return result;
}

std::optional<std::uint64_t> PlistUnsigned(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  std::uint64_t value = 0;
  plist_get_uint_val(node, &value);
  return value;
}

// Accepts only unsigned integer nodes and reinterprets their bits as signed, so 2^64-1 reads as
// -1.
std::optional<std::int64_t> PlistSigned(plist_t node) {
  const auto value = PlistUnsigned(node);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<double> PlistReal(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_REAL) return std::nullopt;
  double value = 0;
  plist_get_real_val(node, &value);
  return value;
}

std::optional<bool> PlistBool(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

plist_t PlistItem(plist_t array, std::uint32_t index) {
  if (!array || plist_get_node_type(array) != PLIST_ARRAY) return nullptr;
  // An index past the end gives null, like a non-array, so callers need not check the size.
  if (index >= plist_array_get_size(array)) return nullptr;
  return plist_array_get_item(array, index);
}

std::uint32_t PlistSize(plist_t array) {
  if (!array || plist_get_node_type(array) != PLIST_ARRAY) return 0;
  return plist_array_get_size(array);
}

std::string PlistToXml(plist_t node) {
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  // When serialisation fails and gives no buffer, the result is an empty string.
  std::string result = xml ? std::string(xml, length) : std::string();
  std::free(xml);
  return result;
}

std::string PlistToBinary(plist_t node) {
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(node, &bin, &length);
  std::string result = bin ? std::string(bin, length) : std::string();
  std::free(bin);
  return result;
}

PlistPtr PlistFromBytes(const char* data, std::size_t size) {
  // The length goes to the library as 32 bits, so larger input is refused. Inputs under 8 bytes
  // are also refused.
  if (!data || size < 8 || size > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  // libplist recurses into nested containers: what a device (or what claims to be one) sends is
  // checked first, as a backup's plists are.
  if (!CheckPlist({reinterpret_cast<const std::uint8_t*>(data), size}).ok()) return nullptr;
  plist_t node = nullptr;
  plist_from_memory(data, static_cast<std::uint32_t>(size), &node);
  // If parsing fails, the node stays null and the returned pointer is empty.
  return PlistPtr(node);
}

}  // namespace vesmar
