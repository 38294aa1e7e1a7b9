/*
 * Sorts latencies into histogram buckets and turns them, together with the plain counters, into
 * the JSON of the status page. Record adds to a bucket, QuantileMicros walks the buckets back to a
 * time, and Tick derives the rates that Snapshot reports. Counters are read one by one while other
 * threads add to them, so the figures need not belong to one instant.
 */
#include "relay/metrics.h"

#include <bit>
#include <cmath>

namespace korvani::relay {

// The top bit picks a group of four and the next two bits the bucket in it: 100 has top bit 6,
// then binary 10, so it lands in 6 * 4 + 2 = 26.
int LatencyHistogram::BucketOf(std::uint64_t micros) {
    if (micros < 4) return static_cast<int>(micros);
    const int msb = std::bit_width(micros) - 1;  // >= 2
    const int sub = static_cast<int>((micros >> (msb - 2)) & 3);
    const int bucket = msb * 4 + sub;
    return bucket < kBuckets ? bucket : kBuckets - 1;
}

// Bucket 26 gives 64 * (1 + 3/4) = 112, the first value past its range of 96 to 111.
double LatencyHistogram::UpperBoundMicros(int bucket) {
    if (bucket < 4) return bucket + 1;
    const int msb = bucket / 4;
    const int sub = bucket % 4;
    return std::ldexp(1.0, msb) * (1.0 + (sub + 1) / 4.0);
}

void LatencyHistogram::Record(std::chrono::nanoseconds latency) {
    // A negative latency becomes 0; cast to unsigned it would land in the last bucket.
    const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(latency).count()));
    buckets_[BucketOf(micros)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t LatencyHistogram::Count() const {
    std::uint64_t total = 0;
    for (const auto& b : buckets_)
        total += b.load(std::memory_order_relaxed);
    return total;
}

double LatencyHistogram::QuantileMicros(double q) const {
    // The walk below uses this copy, so its sum matches total even while Record runs.
    std::array<std::uint64_t, kBuckets> copy;
    std::uint64_t total = 0;
    for (int i = 0; i < kBuckets; ++i) {
        copy[i] = buckets_[i].load(std::memory_order_relaxed);
        total += copy[i];
    }
    if (total == 0) return 0;
    const auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(total)));
    std::uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += copy[i];
        // The second test skips empty leading buckets when q is 0 and rank is therefore 0.
        if (seen >= rank && copy[i] > 0) return UpperBoundMicros(i);
    }
    return UpperBoundMicros(kBuckets - 1);
}

void Metrics::Tick() {
    const auto e = events.load();
    const auto m = messages_in.load();
    // A plain difference is a rate only because calls come one second apart.
    events_per_second_ = static_cast<double>(e - last_events_);
    messages_per_second_ = static_cast<double>(m - last_messages_);
    last_events_ = e;
    last_messages_ = m;
}

nlohmann::json Metrics::Snapshot() const {
    return {{"connections", connections.load()},
            {"rooms", rooms.load()},
            {"members", members.load()},
            {"messages_in", messages_in.load()},
            {"events", events.load()},
            {"errors", errors.load()},
            {"web_calls", web_calls.load()},
            {"anonymous_connections", anonymous_connections.load()},
            {"outgoing_bytes", outgoing_bytes.load()},
            {"slow_drops", slow_drops.load()},
            {"events_per_second", events_per_second_.load()},
            {"messages_per_second", messages_per_second_.load()},
            {"room_latency_us",
             {{"count", room_latency.Count()},
              {"p50", room_latency.QuantileMicros(0.50)},
              {"p90", room_latency.QuantileMicros(0.90)},
              {"p99", room_latency.QuantileMicros(0.99)},
              {"p999", room_latency.QuantileMicros(0.999)}}}};
}

}  // namespace korvani::relay
