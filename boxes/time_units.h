// Conversions between a timescale (ticks per second) and the host's 100-ns units.
// Both divide first, so large times never overflow: (t / ts) * k + (t % ts) * k / ts
// equals t * k / ts (truncating toward zero) whenever the latter fits. A timescale of 0
// or less gives 0: such a track has no meaningful time.
#pragma once

constexpr long long kHostUnitsPerSecond = 10000000;

inline long long ScaleTime(long long t, long long from, long long to) {
    if (from <= 0) return 0;
    long long whole = t / from;
    long long rest = t % from;
    // rest * to stays within 64 bits for every 32-bit timescale pair.
    return static_cast<long long>(static_cast<unsigned long long>(whole) * static_cast<unsigned long long>(to)) +
           rest * to / from;
}

inline long long MediaToHostTime(long long t, long long timescale) { return ScaleTime(t, timescale, kHostUnitsPerSecond); }
inline long long HostToMediaTime(long long t, long long timescale) {
    if (timescale <= 0) return 0;
    return ScaleTime(t, kHostUnitsPerSecond, timescale);
}
