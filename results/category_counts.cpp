/*
 * Gives the number shown beside each category node and formats the node's label; a category counts
 * only once the results model marks it completed.
 */
#include "results/category_counts.h"

namespace vesmar {

namespace {

// Adds up every conversation's message count; an empty map gives 0.
template <class Map>
std::size_t MessagesIn(const Map& conversations) {
  std::size_t count = 0;
  for (const auto& [key, messages] : conversations) count += messages.size();
  return count;
}

}  // namespace

std::size_t CategoryNodeCount(const ScanResultsModel& results, RecoveryCategory category) {
  if (!results.IsCompleted(category)) return 0;
  switch (category) {
    case RecoveryCategory::Messages: return MessagesIn(results.Raw().messages);
    case RecoveryCategory::WhatsApp: return MessagesIn(results.Raw().whatsApp);
    default: return results.TreeCount(category);
  }
}

// Each byte of the name and each digit becomes one UTF-16 unit, e.g. 12 gives "Notes (12)".
std::u16string CategoryNodeText(RecoveryCategory category, std::size_t count) {
  const std::string_view name = CategoryTreeText(category);
  std::u16string text(name.begin(), name.end());
  const std::string number = std::to_string(count);
  text += u" (";
  text.append(number.begin(), number.end());
  text += u')';
  return text;
}

}  // namespace vesmar
