// The number reader: whole numbers read the way a C++ input stream reads a
// 32-bit int, from a buffer that a source refills.
//
// What it accepts: any white space first (space, tab, line feed, vertical
// tab, form feed, carriage return), an optional + or -, and one or more
// decimal digits; reading stops before the first byte that cannot continue
// the number, and that byte is left for the next read. Out of range gives the
// nearer bound and no number at all gives 0; either stops all further
// reading, as does the end of input met before or right after a number.
//
// A source is called as source(buf, size) once the buffer is used up: it puts
// up to size bytes at buf and returns how many, 0 at the end of input. The
// program binds it to standard input; the tests bind it to memory.

#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

// What differs between compilers: asking for a function to be inlined, or to
// be kept out of line. GCC and Clang take their attributes, MSVC its own
// keywords; any other compiler gets plain inline and nothing.
#if defined(__GNUC__) || defined(__clang__)
#define NUMS_ALWAYS_INLINE [[gnu::always_inline]] inline
#define NUMS_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define NUMS_ALWAYS_INLINE __forceinline
#define NUMS_NOINLINE __declspec(noinline)
#else
#define NUMS_ALWAYS_INLINE inline
#define NUMS_NOINLINE
#endif

// How many bytes a digit scan looks at in one go.
inline constexpr std::size_t scan_width = 16;
// How many bytes one refill may bring in the program; the tests use a far
// smaller capacity, so that refills which fill the whole buffer come often.
inline constexpr std::size_t input_capacity = std::size_t{1} << 18;

// The bytes read but not yet consumed are buf[pos, len). A refill brings at
// most Capacity bytes. A zero byte always follows them at buf[len], and the
// buffer has room for a scan past any position, so a scan can run ahead
// without checking the end at every byte.
template <std::size_t Capacity>
struct Input {
    static constexpr std::size_t capacity = Capacity;
    char buf[Capacity + scan_width] = {};
    std::size_t pos = 0;
    std::size_t len = 0;
    // Set once a read fails or meets the end of input; every later read then
    // delivers nothing, as a failed input stream does.
    bool stopped = false;
};

// Called once the buffer is used up (pos == len): refills it and sets pos to
// its start, or returns false at the end of input.
template <std::size_t Capacity, class Source>
bool more(Input<Capacity>& in, Source& source, std::size_t& pos) {
    const std::size_t n = source(in.buf, in.capacity);
    if (n == 0) return false;
    pos = 0;
    in.len = n;
    in.buf[in.len] = 0;
    return true;
}

inline bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

inline constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

// The 8 bytes at p as one word, the first in the lowest bits, on machines of
// either byte order. Compilers make this one load (byte-reversed where the
// machine is big-endian).
inline std::uint64_t load_word(const char* p) {
    const auto byte = [p](int i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// How many of the 8 bytes, the first in the lowest bits, are decimal digits
// before the first byte that is not. A byte is a digit when its high nibble
// is 3 both as it is and with 6 added. A carry out of a byte comes only from
// a non-digit, so it cannot hide the first non-digit, which is all that counts.
inline unsigned leading_digits(std::uint64_t bytes) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0, threes = 0x3030303030303030;
    const std::uint64_t not_digit =
        ((bytes & high) ^ threes) | (((bytes + 0x0606060606060606) & high) ^ threes);
    return static_cast<unsigned>(std::countr_zero(not_digit)) / 8;  // 8 when all are digits
}

// The value of the first count (0 to 8) digits of the 8 bytes: their low
// nibbles are moved to the end of an 8-digit field with zeros before them,
// then pairs, quads and the two halves are combined.
inline std::uint64_t digits_value(std::uint64_t bytes, unsigned count) {
    if (count == 0) return 0;
    std::uint64_t v = (bytes & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count));
    v = ((v * (10 * 256 + 1)) >> 8) & 0x00FF00FF00FF00FF;
    v = ((v * (100 * 65536 + 1)) >> 16) & 0x0000FFFF0000FFFF;
    return (v * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

struct DigitRun {
    unsigned count;  // 0 to scan_width
    std::uint64_t value;
};

// The run of decimal digits among the scan_width bytes at p, 8 at a time.
// This and read_number are on the per-number path, and inlined so that the
// scan keeps its position in registers; that saves about a tenth of the time.
NUMS_ALWAYS_INLINE DigitRun digit_run(const char* p) {
    static_assert(scan_width == 16, "two 8-byte words");
    const std::uint64_t first = load_word(p);
    const std::uint64_t second = load_word(p + 8);
    const unsigned count = leading_digits(first);
    if (count < 8) return {count, digits_value(first, count)};
    const unsigned rest = leading_digits(second);
    return {8 + rest, digits_value(first, 8) * powers_of_ten[rest] + digits_value(second, rest)};
}

// Reads one whole number into dst, by the rules at the top. Once reading has
// stopped, dst is left as it is.
template <std::size_t Capacity, class Source>
NUMS_ALWAYS_INLINE void read_number(Input<Capacity>& in, Source& source, std::int32_t& dst) {
    if (in.stopped) return;
    std::size_t pos = in.pos;
    do {
        while (is_space(in.buf[pos])) ++pos;  // stops at the zero after the data
    } while (pos == in.len && more(in, source, pos));
    if (pos == in.len) {
        in.stopped = true;
        return;
    }

    // Signs come at random in bulk input, so step over one without a branch.
    const bool negative = in.buf[pos] == '-';
    pos += static_cast<std::size_t>(negative || in.buf[pos] == '+');

    constexpr std::uint64_t most_negative = 2147483648u;
    constexpr std::uint64_t past_range = 2 * most_negative;  // small enough to take 9 more digits
    bool any_digit = false;
    bool at_end = false;
    std::uint64_t magnitude = 0;  // held at past_range once it leaves the range
    for (;;) {
        const DigitRun run = digit_run(in.buf + pos);
        if (run.count != 0) {
            any_digit = true;
            if (magnitude == 0) {
                magnitude = run.value;
            } else {
                magnitude = run.count > 9 ? past_range : magnitude * powers_of_ten[run.count] + run.value;
            }
            magnitude = std::min(magnitude, past_range);
            pos += run.count;
            if (run.count == scan_width) continue;
        }
        if (pos < in.len) break;  // a byte that ends the number
        if (!more(in, source, pos)) {
            at_end = true;
            break;
        }
    }
    in.pos = pos;

    if (!any_digit) {
        dst = 0;
        in.stopped = true;
    } else if (magnitude > (negative ? most_negative : most_negative - 1)) {
        dst = negative ? INT32_MIN : INT32_MAX;
        in.stopped = true;
    } else {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        dst = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        in.stopped = at_end;
    }
}
