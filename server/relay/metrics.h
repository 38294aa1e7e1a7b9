// Counters of the relay service for its status page. Every member is atomic: sessions and rooms
// on all pool threads add to them without locks; the status page and the one-second tick read
// them. Latencies are kept in a log-linear histogram (four buckets per power of two of
// microseconds), good to about 20 % for the percentiles.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace korvani::relay {

class LatencyHistogram {
  public:
    void Record(std::chrono::nanoseconds latency);
    // The upper bound of the bucket holding the q-th quantile, in microseconds (0 when empty).
    double QuantileMicros(double q) const;
    std::uint64_t Count() const;

  private:
    static constexpr int kBuckets = 4 * 32;
    static int BucketOf(std::uint64_t micros);
    static double UpperBoundMicros(int bucket);
    std::array<std::atomic<std::uint64_t>, kBuckets> buckets_{};
};

class Metrics {
  public:
    std::atomic<std::int64_t> connections{0};
    std::atomic<std::int64_t> rooms{0};
    std::atomic<std::int64_t> members{0};  // active members of all rooms
    std::atomic<std::uint64_t> messages_in{0};
    std::atomic<std::uint64_t> events{0};  // raised events (member or room)
    std::atomic<std::uint64_t> errors{0};  // error answers
    std::atomic<std::uint64_t> web_calls{0};
    std::atomic<std::int64_t> anonymous_connections{0};  // not signed in, before hello included
    std::atomic<std::int64_t> outgoing_bytes{0};         // queued for all clients, not yet written
    std::atomic<std::uint64_t> slow_drops{0};            // connections dropped for not reading
    LatencyHistogram room_latency;  // a message read until its room has handled it

    // Called once a second: updates the per-second rates.
    void Tick();
    nlohmann::json Snapshot() const;

  private:
    std::uint64_t last_events_ = 0;
    std::uint64_t last_messages_ = 0;
    std::atomic<double> events_per_second_{0};
    std::atomic<double> messages_per_second_{0};
};

}  // namespace korvani::relay
