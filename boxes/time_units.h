// Clock conversions shared by the box-tree walk and the demux engine. Media and movie times are in their own
// timescales (ticks per second); the host counts 100-ns units.
#pragma once

#include <climits>

constexpr int kHostTicksPerSecond = 10000000;

// t * to / from, truncating toward zero, without an intermediate product that could
// overflow: dividing first, (t / from) * to + (t % from) * to / from is the same
// value, and |t % from| * to stays below 2^62 for 32-bit rates. A rate of 0 or less
// converts nothing and gives 0; a result beyond 64 bits saturates.
inline long long ConvertTicks(long long t, int from, int to) {
    if (from <= 0 || to <= 0) return 0;
    const long long saturated = t < 0 ? LLONG_MIN : LLONG_MAX;
    long long whole = 0;
    if (__builtin_mul_overflow(t / from, static_cast<long long>(to), &whole)) return saturated;
    const long long part = (t % from) * to / from;  // same sign as whole
    long long result = 0;
    if (__builtin_add_overflow(whole, part, &result)) return saturated;
    return result;
}

// Media (or movie) ticks to 100-ns units and back.
inline long long ToHostTime(long long t, int timescale) { return ConvertTicks(t, timescale, kHostTicksPerSecond); }
inline long long FromHostTime(long long t, int timescale) { return ConvertTicks(t, kHostTicksPerSecond, timescale); }

// The media tick in play at host time `t`: the last tick whose host time, truncated as
// ToHostTime truncates, is at or before `t`. A seek to the time a block was stamped with
// thus lands on that block, not on the one before it.
inline long long TickAtHostTime(long long t, int timescale) {
    if (t < 0 || timescale <= 0 || t == LLONG_MAX) return FromHostTime(t, timescale);
    const long long next = t + 1;
    const long long ticks = FromHostTime(next, timescale);
    // (t + 1) * timescale falls on a whole tick: that tick belongs to the next unit.
    const bool whole = (next % kHostTicksPerSecond) * timescale % kHostTicksPerSecond == 0;
    return whole ? ticks - 1 : ticks;
}

// a + b, saturating instead of overflowing: times built from file values may be wild.
inline long long AddTicks(long long a, long long b) {
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? LLONG_MIN : LLONG_MAX;
    return sum;
}

// a - b, saturating likewise.
inline long long SubTicks(long long a, long long b) {
    long long difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? LLONG_MAX : LLONG_MIN;
    return difference;
}

// A count times a delta (or a size): both are the tables' unsigned 32-bit values, and
// their whole product fits 64 bits unsigned; the few beyond 2^63 saturate.
inline long long Product32(unsigned int count, unsigned int delta) {
    const unsigned long long product = static_cast<unsigned long long>(count) * delta;
    return product > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(product);
}

// Positions are int; a long long position beyond that range is held at the limit.
inline int ClampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
