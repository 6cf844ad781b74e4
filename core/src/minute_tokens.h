// Output tokens per Unix minute, with the total of each 10-minute bucket kept beside them, so that a snapshot
// adds up the day's buckets rather than its minutes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>

#include "arith.h"

namespace ambrel {

inline constexpr std::int64_t kMinutesPerBucket = 10;

class MinuteTokens {
 public:
  using Minutes = std::map<std::int64_t, std::uint64_t>;
  using value_type = Minutes::value_type;
  using iterator = Minutes::const_iterator;
  using const_iterator = Minutes::const_iterator;

  MinuteTokens() = default;
  MinuteTokens(std::initializer_list<value_type> minutes) : MinuteTokens(Minutes(minutes)) {}
  explicit MinuteTokens(Minutes minutes) : minutes_(std::move(minutes)) {
    for (const auto& [minute, tokens] : minutes_) add_to_bucket(minute, tokens);
  }
  MinuteTokens& operator=(std::initializer_list<value_type> minutes) { return *this = MinuteTokens(minutes); }

  // Adds `tokens` to `minute` (saturating).
  void add(std::int64_t minute, std::uint64_t tokens) {
    auto& total = minutes_[minute];
    total = saturating_add(total, tokens);
    add_to_bucket(minute, tokens);
  }

  // Drops the minutes before `first_minute`; the bucket it falls in is added up again from its minutes.
  void erase_before(std::int64_t first_minute) {
    if (minutes_.empty() || minutes_.begin()->first >= first_minute) return;
    minutes_.erase(minutes_.begin(), minutes_.lower_bound(first_minute));
    const std::int64_t bucket = floor_div(first_minute, kMinutesPerBucket);
    buckets_.erase(buckets_.begin(), buckets_.upper_bound(bucket));
    const auto first = minutes_.lower_bound(bucket * kMinutesPerBucket);
    for (auto it = first; it != minutes_.end() && floor_div(it->first, kMinutesPerBucket) == bucket; ++it) {
      add_to_bucket(it->first, it->second);
    }
  }

  const_iterator begin() const { return minutes_.begin(); }
  const_iterator end() const { return minutes_.end(); }
  Minutes::const_reverse_iterator rbegin() const { return minutes_.rbegin(); }
  Minutes::const_reverse_iterator rend() const { return minutes_.rend(); }
  const_iterator lower_bound(std::int64_t minute) const { return minutes_.lower_bound(minute); }
  const_iterator upper_bound(std::int64_t minute) const { return minutes_.upper_bound(minute); }
  bool empty() const { return minutes_.empty(); }
  std::size_t size() const { return minutes_.size(); }

  // The saturated total of each bucket (floor(minute / 10)) that holds a minute.
  const std::map<std::int64_t, std::uint64_t>& buckets() const { return buckets_; }

  friend bool operator==(const MinuteTokens& a, const Minutes& b) { return a.minutes_ == b; }
  friend bool operator==(const MinuteTokens& a, const MinuteTokens& b) { return a.minutes_ == b.minutes_; }

 private:
  void add_to_bucket(std::int64_t minute, std::uint64_t tokens) {
    auto& total = buckets_[floor_div(minute, kMinutesPerBucket)];
    total = saturating_add(total, tokens);
  }

  Minutes minutes_;
  std::map<std::int64_t, std::uint64_t> buckets_;
};

}  // namespace ambrel
