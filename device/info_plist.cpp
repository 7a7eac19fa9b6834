/*
 * Builds the dictionary written as a backup's Info.plist. Device values from the default lockdown
 * domain are copied under renamed keys, and the UDID, a timestamp and fixed strings are added. The
 * optional book data, the iTunes files and the iTunes settings are attached last. The result owns
 * copies of every node, so the caller may free the sources afterwards.
 */
#include "device/info_plist.h"

#include "platform/text.h"

namespace vesmar {

namespace {

constexpr std::time_t kMacEpochOffset = 978307200;

// A key that is absent from `values` is left out of `info` rather than written empty. With
// `onlyText`, a value of any other type is dropped too. The value is copied because `info` must
// own its own node.
void CopyValue(plist_t info, const char* key, plist_t values, const char* from, bool onlyText = false) {
  plist_t value = plist_dict_get_item(values, from);
  if (!value || (onlyText && plist_get_node_type(value) != PLIST_STRING)) return;
  plist_dict_set_item(info, key, plist_copy(value));
}

}  // namespace

PlistPtr MakeInfoPlist(const InfoPlistSources& s) {
  // This is the only failure: every other source may be missing and only shrinks the result.
  if (!s.values || plist_get_node_type(s.values) != PLIST_DICT) return nullptr;
  PlistPtr info(plist_new_dict());
  plist_t d = info.get();
  CopyValue(d, "Build Version", s.values, "BuildVersion");
  CopyValue(d, "Device Name", s.values, "DeviceName");
  // The device name is stored under both keys.
  CopyValue(d, "Display Name", s.values, "DeviceName");
  plist_dict_set_item(d, "GUID", plist_new_string("---"));
  CopyValue(d, "ICCID", s.values, "IntegratedCircuitCardIdentity");
  CopyValue(d, "IMEI", s.values, "InternationalMobileEquipmentIdentity");
  // Shifts `now` by the offset and keeps 32 bits of whole seconds, with no fraction.
  plist_dict_set_item(d, "Last Backup Date", plist_new_date(static_cast<std::int32_t>(s.now - kMacEpochOffset), 0));
  CopyValue(d, "Phone Number", s.values, "PhoneNumber", true);
  CopyValue(d, "Product Type", s.values, "ProductType");
  CopyValue(d, "Product Version", s.values, "ProductVersion");
  CopyValue(d, "Serial Number", s.values, "SerialNumber");
  plist_dict_set_item(d, "Target Identifier", plist_new_string(s.udid.c_str()));
  plist_dict_set_item(d, "Target Type", plist_new_string("Device"));
  // Unlike "Target Identifier", this key stores the UDID upper-cased: "ab12" is written as "AB12".
  plist_dict_set_item(d, "Unique Identifier", plist_new_string(ToUpperAscii(s.udid).c_str()));
  if (s.iBooksData) plist_dict_set_item(d, "iBooks Data 2", plist_new_data(s.iBooksData->data(), s.iBooksData->size()));
  // "iTunes Files" is always present, even empty. A repeated name replaces the earlier entry, so
  // the last one wins.
  plist_t files = plist_new_dict();
  for (const auto& [name, content] : s.iTunesFiles)
    plist_dict_set_item(files, name.c_str(), plist_new_data(content.data(), content.size()));
  plist_dict_set_item(d, "iTunes Files", files);
  // Settings that are missing or not a dictionary are written as an empty dictionary, so the key
  // always exists.
  plist_dict_set_item(d, "iTunes Settings",
                      s.iTunesSettings && plist_get_node_type(s.iTunesSettings) == PLIST_DICT
                          ? plist_copy(s.iTunesSettings)
                          : plist_new_dict());
  plist_dict_set_item(d, "iTunes Version", plist_new_string("10.0.1"));
  return info;
}

}  // namespace vesmar
