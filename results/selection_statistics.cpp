/*
 * Keeps selection entries for scan records, and a parallel tree of counter nodes, so checkboxes
 * and the statistics line can be read without walking the records. Each category adds a group
 * entry under the root, and an app category adds one group per app below its own. Leaves point at
 * records and share their group's counter node, and AddUp carries each change from that node up to
 * the root. index_ finds an entry by key: a record's address for a leaf, a container's address for
 * a group. totalBytes_ sums every leaf, and selectedBytes_ sums the selected leaves that are not
 * hidden.
 */
#include "results/selection_statistics.h"

#include <algorithm>

namespace vesmar {

namespace {

std::size_t Slot(RecoveryCategory category) {
  const auto code = static_cast<std::size_t>(category);
  return code < 12 ? code : 0;
}

// An empty record still counts kMinimumItemSize bytes, so it shows in the size totals.
std::uint64_t AtLeastMinimum(std::uint64_t size) { return std::max(size, kMinimumItemSize); }

bool IsDeleted(RecordStatus status) { return status == RecordStatus::Deleted; }

// Carries a change of `delta` in one counter up the chain of nodes.
template <class Member>
void AddUp(SelectionStatistics::CounterNode* node, Member member, long delta) {
  // The counters are unsigned, so the delta goes through long. Example: a node with selected 3 and
  // a delta of -1 drops to 2, and so does each node above it.
  for (; node; node = node->parent) node->*member = static_cast<std::size_t>(static_cast<long>(node->*member) + delta);
}

}  // namespace

// Clear creates the root node, so the tree always has a root to hang categories from.
SelectionStatistics::SelectionStatistics() { Clear(); }

void SelectionStatistics::Clear() {
  index_.clear();
  entries_.clear();
  nodes_.clear();
  categories_.fill(nullptr);
  root_ = &nodes_.emplace_back();
  totalBytes_ = 0;
  selectedBytes_ = 0;
}

SelectionStatistics::Entry* SelectionStatistics::AddGroup(RecoveryCategory category, const void* key,
                                                          CounterNode* parent, Entry* parentEntry) {
  // Each group gets its own counter node chained under `parent`. The entry is linked to
  // parentEntry only when one is given; category groups hang from the root node alone.
  CounterNode* node = &nodes_.emplace_back();
  node->parent = parent;
  parent->children.push_back(node);
  Entry* group = &entries_.emplace_back();
  group->isGroup = true;
  group->category = category;
  group->node = node;
  group->key = key;
  // A later entry with the same key replaces the earlier one in the index.
  index_[key] = group;
  if (parentEntry) parentEntry->children.push_back(group);
  return group;
}

void SelectionStatistics::AddLeaves(Entry* group, const std::vector<LeafInfo>& leaves) {
  for (const auto& info : leaves) {
    Entry* leaf = &entries_.emplace_back();
    leaf->category = group->category;
    leaf->size = AtLeastMinimum(info.size);
    leaf->deleted = info.deleted;
    // A leaf has no counter node of its own; its counts go into its group's node.
    leaf->node = group->node;
    leaf->record = info.record;
    leaf->key = RecordIdentity(info.record);
    index_[leaf->key] = leaf;
    group->children.push_back(leaf);
    // Hidden and unselected leaves count too; totalBytes_ never drops until Clear.
    totalBytes_ += leaf->size;
  }
  // Total and deleted counts go up the chain once per batch. Nothing is selected here, because new
  // leaves start unselected.
  AddUp(group->node, &CounterNode::total, static_cast<long>(leaves.size()));
  const auto deleted = std::count_if(leaves.begin(), leaves.end(), [](const LeafInfo& s) { return s.deleted; });
  AddUp(group->node, &CounterNode::deleted, static_cast<long>(deleted));
}

template <class Records, class Describe>
void SelectionStatistics::AddRecords(RecoveryCategory category, const Records& records, Describe describe) {
  // Adding a category a second time changes nothing.
  if (HasCategory(category)) return;
  Entry* group = AddGroup(category, &records, root_, nullptr);
  categories_[Slot(category)] = group;
  std::vector<LeafInfo> leaves;
  leaves.reserve(records.size());
  for (const auto& record : records) leaves.push_back(describe(record));
  AddLeaves(group, leaves);
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const MediaFileList& files) {
  AddRecords(category, files, [](const MediaFileRecord& r) { return LeafInfo{&r, r.size, false}; });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const AttachmentFileList& files) {
  AddRecords(category, files, [](const AttachmentFileRecord& r) { return LeafInfo{&r, r.size, false}; });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const std::vector<MessageRecord>& rows) {
  // A message row's size is its text length in code units, raised to the minimum.
  AddRecords(category, rows, [](const MessageRecord& r) { return LeafInfo{&r, r.text.size(), IsDeleted(r.status)}; });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const std::vector<WhatsAppMessageRecord>& rows) {
  AddRecords(category, rows, [](const WhatsAppMessageRecord& r) {
    return LeafInfo{&r, r.text.size(), IsDeleted(r.status)};
  });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const std::vector<ContactRecord>& contacts) {
  AddRecords(category, contacts, [](const ContactRecord& r) {
    return LeafInfo{&r, r.phones.size() + r.name.size(), IsDeleted(r.status)};
  });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const std::vector<CallRecord>& calls) {
  AddRecords(category, calls, [](const CallRecord& r) {
    return LeafInfo{&r, r.address.size() + r.name.size(), IsDeleted(r.status)};
  });
}

void SelectionStatistics::AddCategory(RecoveryCategory category, const std::vector<NoteRecord>& notes) {
  AddRecords(category, notes, [](const NoteRecord& r) { return LeafInfo{&r, r.content.size(), IsDeleted(r.status)}; });
}

// The category group is keyed by the map, and each app's group by its file list. Leaves sit under
// their app, so their counts reach the category through the app's node.
void SelectionStatistics::AddCategory(RecoveryCategory category, const AppFileMap& apps) {
  if (HasCategory(category)) return;
  Entry* group = AddGroup(category, &apps, root_, nullptr);
  categories_[Slot(category)] = group;
  for (const auto& [name, files] : apps) {
    Entry* app = AddGroup(category, &files, group->node, group);
    std::vector<LeafInfo> leaves;
    leaves.reserve(files.size());
    for (const auto& file : files) leaves.push_back({&file, file.size, false});
    AddLeaves(app, leaves);
  }
}

bool SelectionStatistics::HasCategory(RecoveryCategory category) const {
  return Slot(category) != 0 && categories_[Slot(category)] != nullptr;
}

void SelectionStatistics::SelectLeaf(Entry& leaf, bool selected) {
  // Returns early when nothing changes, so the counters are never moved twice for the same state.
  if (leaf.selected == selected) return;
  leaf.selected = selected;
  const long delta = selected ? 1 : -1;
  AddUp(leaf.node, &CounterNode::selected, delta);
  // A hidden leaf's bytes are already out of selectedBytes_, so only selectedHidden changes. A
  // visible leaf moves the bytes, and std::min keeps the subtraction from wrapping below zero.
  if (leaf.hidden) {
    AddUp(leaf.node, &CounterNode::selectedHidden, delta);
  } else if (selected) {
    selectedBytes_ += leaf.size;
  } else {
    selectedBytes_ -= std::min(selectedBytes_, leaf.size);
  }
}

void SelectionStatistics::SelectTree(Entry& entry, bool selected) {
  // A group's own flag only records the last call; its check state is computed from its leaves'
  // counts.
  if (!entry.isGroup) return SelectLeaf(entry, selected);
  entry.selected = selected;
  for (Entry* child : entry.children) SelectTree(*child, selected);
}

bool SelectionStatistics::Select(const void* key, bool selected) {
  const auto it = index_.find(key);
  if (it == index_.end()) return false;
  SelectTree(*it->second, selected);
  return true;
}

bool SelectionStatistics::SelectCategory(RecoveryCategory category, bool selected) {
  if (!HasCategory(category)) return false;
  SelectTree(*categories_[Slot(category)], selected);
  return true;
}

bool SelectionStatistics::SetHidden(const void* key, bool hidden) {
  const auto it = index_.find(key);
  if (it == index_.end() || it->second->isGroup) return false;
  Entry& leaf = *it->second;
  // Setting the same state again still returns true, because the key was found.
  if (leaf.hidden == hidden) return true;
  leaf.hidden = hidden;
  const long delta = hidden ? 1 : -1;
  AddUp(leaf.node, &CounterNode::hidden, delta);
  // Only a selected leaf moves selectedHidden and the bytes. Example: hiding a selected 100-byte
  // leaf takes 100 off selectedBytes_ and adds 1 to selectedHidden; showing it again reverses
  // both.
  if (leaf.selected) {
    AddUp(leaf.node, &CounterNode::selectedHidden, delta);
    if (hidden) {
      selectedBytes_ -= std::min(selectedBytes_, leaf.size);
    } else {
      selectedBytes_ += leaf.size;
    }
  }
  return true;
}

const SelectionStatistics::Entry* SelectionStatistics::Find(const void* key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

const SelectionStatistics::Entry* SelectionStatistics::CategoryEntry(RecoveryCategory category) const {
  return HasCategory(category) ? categories_[Slot(category)] : nullptr;
}

SelectionStatistics::CounterNode SelectionStatistics::CategoryCounts(RecoveryCategory category) const {
  const Entry* group = CategoryEntry(category);
  if (!group) return {};
  // Returns a copy with its links cleared, so callers see only the counters.
  CounterNode counts = *group->node;
  counts.parent = nullptr;
  counts.children.clear();
  return counts;
}

namespace {

CheckState StateOf(const SelectionStatistics::CounterNode& node) {
  // The selected count includes hidden leaves. Example: with a total of 5, 0 selected is
  // Unchecked, 5 is Checked and 3 is PartlyChecked.
  if (node.total == 0 || node.selected == 0) return CheckState::Unchecked;
  return node.selected == node.total ? CheckState::Checked : CheckState::PartlyChecked;
}

}  // namespace

CheckState SelectionStatistics::CheckStateOf(RecoveryCategory category) const {
  const Entry* group = CategoryEntry(category);
  return group ? StateOf(*group->node) : CheckState::Unchecked;
}

CheckState SelectionStatistics::CheckStateOf(const void* groupKey) const {
  const Entry* entry = Find(groupKey);
  if (!entry) return CheckState::Unchecked;
  // A leaf's state comes from its own flag, since it has no counters of its own.
  if (!entry->isGroup) return entry->selected ? CheckState::Checked : CheckState::Unchecked;
  return StateOf(*entry->node);
}

}  // namespace vesmar
