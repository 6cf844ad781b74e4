// Output tokens per Unix minute, with the total of each 10-minute bucket kept beside them in one array, so that a
// snapshot adds up the day's buckets rather than walking its minutes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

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
        buckets_.erase(buckets_.begin(), std::upper_bound(buckets_.begin(), buckets_.end(), bucket, before_bucket));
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

    // The saturated total of each bucket (floor(minute / 10)) that holds a minute, in ascending order.
    using Bucket = std::pair<std::int64_t, std::uint64_t>;
    const std::vector<Bucket>& buckets() const { return buckets_; }
    static bool before_bucket(std::int64_t bucket, const Bucket& b) { return bucket < b.first; }
    static bool bucket_before(const Bucket& b, std::int64_t bucket) { return b.first < bucket; }

    friend bool operator==(const MinuteTokens& a, const Minutes& b) { return a.minutes_ == b; }
    friend bool operator==(const MinuteTokens& a, const MinuteTokens& b) { return a.minutes_ == b.minutes_; }

private:
    // New tokens mostly fall in the last bucket; a record from earlier in the day goes in its place.
    void add_to_bucket(std::int64_t minute, std::uint64_t tokens) {
        const std::int64_t bucket = floor_div(minute, kMinutesPerBucket);
        auto place = !buckets_.empty() && buckets_.back().first < bucket
                         ? buckets_.end()
                         : std::lower_bound(buckets_.begin(), buckets_.end(), bucket, bucket_before);
        if (place == buckets_.end() || place->first != bucket) place = buckets_.insert(place, {bucket, 0});
        place->second = saturating_add(place->second, tokens);
    }

    Minutes minutes_;
    std::vector<Bucket> buckets_;
};

}  // namespace ambrel
