// A hash map whose entries lie in one array in the order they were added: lookups go through an index, walks
// read memory in sequence. Entries are never removed. Adding one may move the others, so no reference to an
// entry is kept across an insertion.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ambrel {

template <typename Key, typename Value>
class DenseMap {
 public:
  using value_type = std::pair<const Key, Value>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(const Key& key) {
    const auto found = index_.find(key);
    return found == index_.end() ? end() : begin() + static_cast<std::ptrdiff_t>(found->second);
  }
  const_iterator find(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? end() : begin() + static_cast<std::ptrdiff_t>(found->second);
  }
  bool contains(const Key& key) const { return index_.contains(key); }

  Value& at(const Key& key) {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("DenseMap::at");
    return found->second;
  }
  const Value& at(const Key& key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("DenseMap::at");
    return found->second;
  }

  // Adds the entry unless the key is there; the place of the key's entry, and whether it was added.
  std::pair<iterator, bool> emplace(Key key, Value value) {
    const auto [place, added] = index_.try_emplace(key, entries_.size());
    if (added) entries_.emplace_back(std::move(key), std::move(value));
    return {begin() + static_cast<std::ptrdiff_t>(place->second), added};
  }
  Value& operator[](const Key& key) { return emplace(key, Value{}).first->second; }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<Key, std::size_t> index_;
};

}  // namespace ambrel
