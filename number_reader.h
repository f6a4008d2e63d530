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
//
// Two readers share the buffer. read_number reads one number by the rules
// above, refilling the buffer as it needs. The bulk readers (read_plain,
// read_queued) read, from what the buffer already holds, a run of plain
// numbers (see there) many at a time, and leave everything else to
// read_number; they give the same numbers as read_number would. This file
// holds the portable kernel; number_reader_x86.h the x86-64 ones, and
// reader_paths.h picks a path.

#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The test build's record of the kernel that the last bulk read ran
// (NUMS_KERNEL_HOOK), by its path's name: so that a check can see that each
// path runs its own, where another would give the same numbers. Nothing in
// the program.
#if defined(NUMS_KERNEL_HOOK)
inline const char* last_kernel = "";  // NOLINT(*-avoid-non-const-global-variables): the record itself
inline void ran_kernel(const char* name) { last_kernel = name; }
#else
inline void ran_kernel(const char* /*name*/) {}
#endif

// How many bytes a digit scan of read_number looks at in one go.
inline constexpr std::size_t scan_width = 16;
// How many bytes read_in_bulk classifies in one go.
inline constexpr std::size_t block_size = 64;
// How many bytes one refill may bring in the program; the tests use a far
// smaller capacity, so that refills which fill the whole buffer come often.
inline constexpr std::size_t input_capacity = std::size_t{1} << 18;

// The bytes read but not yet consumed are buf[pos, len). A refill brings at
// most Capacity bytes, to buf[front]. A zero byte always follows them at
// buf[len], and the buffer has room for a scan or a block past any position,
// so a scan can run ahead without checking the end at every byte. The front
// margin, always zero, lets a number's last bytes be loaded as one word
// wherever it ends.
template <std::size_t Capacity>
struct Input {
    static constexpr std::size_t capacity = Capacity;
    static constexpr std::size_t front = 16;
    char buf[front + Capacity + block_size] = {};
    // Empty at first (zero, so that a static Input takes no room in the
    // program file); each refill puts its bytes at front.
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
    const std::size_t n = source(in.buf + in.front, in.capacity);
    if (n == 0) return false;
    pos = in.front;
    in.len = in.front + n;
    in.buf[in.len] = 0;
    return true;
}

inline bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

inline constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

// The 8 bytes at p as one word, the first in the lowest bits, on machines of
// either byte order. Compilers make this one load (byte-reversed where the
// machine is big-endian). GCC 12 does so only when p is not written as a
// pointer minus a constant, so callers write buf + (i - 8), never p - 8.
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

// The value of 8 digits' low nibbles, one to a byte, the first digit in the
// lowest byte: pairs, quads and the two halves are combined.
inline std::uint64_t eight_digits(std::uint64_t v) {
    v = ((v * (10 * 256 + 1)) >> 8) & 0x00FF00FF00FF00FF;
    v = ((v * (100 * 65536 + 1)) >> 16) & 0x0000FFFF0000FFFF;
    return (v * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// The value of the first count (0 to 8) digits of the 8 bytes: their low
// nibbles are moved to the end of an 8-digit field with zeros before them.
inline std::uint64_t digits_value(std::uint64_t bytes, unsigned count) {
    if (count == 0) return 0;
    return eight_digits((bytes & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count)));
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

// Reading in bulk. A plain number is an optional sign and a run of digits,
// whose value, that of its digits after any leading zeros, has at most 10 of
// them and lies within the range; white space (or the reading position) is
// before it, and white space or a sign is after it, inside the buffer. A
// sign right after a number starts the next one, as read_number reads it.
// read_number gives such a number as it stands and goes on reading, so a run
// of them can be read without it. The buffer is taken 64 bytes at a time:
// each block is classified into bit masks (bit i for byte i), the numbers are
// found from the masks alone, and each one's digits are converted on their
// own, so that no number waits on the one before it. Anything else (a stray
// byte, a number out of range, the end of the data) ends the run at the
// number before it.

// One block's bytes by kind, bit i for byte i.
struct BlockClasses {
    std::uint64_t digit;  // '0' to '9'
    std::uint64_t white;  // the six white-space bytes
    std::uint64_t sign;   // '+' and '-'
};

inline constexpr std::uint64_t byte_ones = 0x0101010101010101;

// The top bit of each byte, moved to bit 0 to 7 in byte order. The bits
// multiplied in land on distinct places, so no carry disturbs them.
inline std::uint64_t top_bits(std::uint64_t flags) {
    return ((flags & (byte_ones * 0x80)) * 0x0002040810204081) >> 56;
}

// Classifies 64 bytes 8 at a time, in any processor's plain arithmetic. For
// a byte below 0x80, adding 0x80 - v sets its top bit exactly when it is at
// least v, with no carry into the next byte.
struct ClassifyPortable {
    // The first byte from pos that is not white space, found a word at a
    // time. The zero after the data ends it.
    static std::size_t skip_white(const char* buf, std::size_t pos) {
        for (;; pos += 8) {
            const std::uint64_t x = load_word(buf + pos);
            if (x == byte_ones * ' ') continue;
            const std::uint64_t low = x & (byte_ones * 0x7F);
            const auto at_least = [low](unsigned v) { return low + byte_ones * (0x80 - v); };
            const std::uint64_t white =
                (at_least('\t') & ~at_least('\r' + 1)) | (at_least(' ') & ~at_least(' ' + 1));
            const std::uint64_t other = ~(white & ~x) & (byte_ones * 0x80);
            if (other != 0) return pos + static_cast<unsigned>(std::countr_zero(other)) / 8;
        }
    }
    BlockClasses operator()(const char* p) const {
        BlockClasses c{0, 0, 0};
        for (unsigned i = 0; i < block_size; i += 16) {
            add_word(c, load_word(p + i), i);
            add_word(c, load_word(p + i + 8), i + 8);
        }
        return c;
    }
    static void add_word(BlockClasses& c, std::uint64_t x, unsigned at) {
        const std::uint64_t low = x & (byte_ones * 0x7F);
        const auto at_least = [low](unsigned v) { return low + byte_ones * (0x80 - v); };
        const std::uint64_t digit = at_least('0') & ~at_least('9' + 1);
        const std::uint64_t white =
            (at_least('\t') & ~at_least('\r' + 1)) | (at_least(' ') & ~at_least(' ' + 1));
        const std::uint64_t sign =
            (at_least('+') & ~at_least('+' + 1)) | (at_least('-') & ~at_least('-' + 1));
        c.digit |= top_bits(digit & ~x) << at;
        c.white |= top_bits(white & ~x) << at;
        c.sign |= top_bits(sign & ~x) << at;
    }
};

// Which bytes of the 8 that end a run of n digits, and of the 2 before those,
// hold its digits: their low nibbles, for n from 0 to 63.
struct DigitMasks {
    std::uint64_t last_eight;
    std::uint64_t first_two;
};
inline constexpr auto digit_masks = [] {
    struct {
        DigitMasks of[64];
    } t{};
    for (unsigned n = 1; n < 64; ++n) {
        const unsigned low = std::min(n, 8u);
        t.of[n] = {std::uint64_t{0x0F0F0F0F0F0F0F0F} << (8 * (8 - low)), n >= 10  ? 0x0F0Fu
                                                                         : n == 9 ? 0x0F00u
                                                                                  : 0u};
    }
    return t;
}();

// The value of the digits (1 to 10 of them; of more, the last 10) that end
// just before buf[end].
struct ConvertPortable {
    std::uint64_t operator()(const char* buf, std::size_t end, unsigned digits) const {
        const DigitMasks m = digit_masks.of[digits];
        const std::uint64_t two = (std::uint64_t{static_cast<unsigned char>(buf[end - 10])} |
                                   std::uint64_t{static_cast<unsigned char>(buf[end - 9])} << 8) &
                                  m.first_two;
        const std::uint64_t first_two = ((two * (10 * 256 + 1)) >> 8) & 0xFF;
        return first_two * 100000000 + eight_digits(load_word(buf + (end - 8)) & m.last_eight);
    }
};

// Whether buf[from, to) holds only zeros: the leading zeros of a long run
// of digits, which change nothing of its value.
inline bool zeros_only(const char* buf, std::size_t from, std::size_t to) {
    constexpr std::uint64_t zeros = byte_ones * '0';
    for (; from + 8 <= to; from += 8) {
        if (load_word(buf + from) != zeros) return false;
    }
    // The last 1 to 7: the top bytes of the word that ends at to, which the
    // buffer's front margin holds whole.
    return from == to || ((load_word(buf + (to - 8)) ^ zeros) >> (8 * (8 - (to - from)))) == 0;
}

// Of a run of digits buf[start, end), how many end it that can be other than
// leading zeros: digits when at most 10, else 10 where all before the last
// 10 are zeros, else 11 (too many for the range).
inline unsigned significant_digits(const char* buf, std::size_t start, std::size_t end) {
    const std::size_t digits = end - start;
    if (digits <= 10) return static_cast<unsigned>(digits);
    return zeros_only(buf, start, end - 10) ? 10 : 11;
}

// The plain number whose token starts at buf[pos], read byte by byte, for a
// token that a block does not hold whole: the place after its digits, its
// value in value; or 0 where it is not a plain number.
// NOLINTNEXTLINE(*-swappable-parameters): a place and the length it lies within
inline std::size_t long_plain(const char* buf, std::size_t pos, std::size_t len, std::int32_t& value) {
    const unsigned negative = buf[pos] == '-' ? 1 : 0;
    const std::size_t start = pos + (negative != 0 || buf[pos] == '+' ? 1 : 0);
    // The digits 8 at a time; the zero after the data stops them.
    std::size_t end = start;
    for (unsigned run = 8; run == 8; end += run) run = leading_digits(load_word(buf + end));
    if (end == start || end >= len || !(is_space(buf[end]) || buf[end] == '+' || buf[end] == '-')) return 0;
    const unsigned digits = significant_digits(buf, start, end);
    if (digits > 10) return 0;
    const std::uint64_t magnitude = ConvertPortable{}(buf, end, digits);
    if (magnitude > 2147483647u + negative) return 0;
    const auto bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<std::int32_t>((bits ^ (0u - negative)) + negative);
    return end;
}

// long_plain out of line, for the rare token that runs past a block: so
// that it costs the loop over plain numbers no registers.
// NOLINTNEXTLINE(*-swappable-parameters): as long_plain's
NUMS_NOINLINE inline std::size_t long_token(const char* buf, std::size_t pos, std::size_t len,
                                            std::int32_t& value) {
    return long_plain(buf, pos, len, value);
}

// What became of a block's numbers: how many were stored and whether that
// was all of them (when not, the next one is not a plain number).
struct BlockStored {
    std::size_t stored;
    bool all;
};

// What a block takes over from the blocks before it, bit 0 for their last
// byte: in a token, a digit, a sign. Reading starts as if after white space:
// a token's first byte counts as one even there.
struct Carried {
    std::uint64_t token_on;
    std::uint64_t digit_on;
    std::uint64_t sign_on;
};

// A block's numbers. Bit i of ends: byte i is white space or a sign that
// ends a run of digits before the first odd byte; of first_digits: byte i
// starts a run of digits.
struct BlockNumbers {
    std::uint64_t ends;
    std::uint64_t first_digits;
    std::uint64_t odd;
};

inline BlockNumbers numbers_of(const BlockClasses& c, const Carried& carried) {
    // Tokens are runs of bytes other than white space; a sign after a digit
    // starts a token of its own.
    const std::uint64_t token_before = (~c.white << 1) | carried.token_on;
    const std::uint64_t digit_before = (c.digit << 1) | carried.digit_on;
    // A byte that is neither white space, a digit nor a sign is odd; so is a
    // sign after a token byte other than a digit, and a byte after a sign
    // that is not a digit. Before the first odd byte every token is a sign
    // or none, then one run of digits: a plain number, its range aside. (The
    // zero after the data is odd.)
    const std::uint64_t odd = (~c.white & ~c.digit & ~c.sign) | (c.sign & token_before & ~digit_before) |
                              (((c.sign << 1) | carried.sign_on) & ~c.digit);
    return {(c.white | c.sign) & digit_before & ((odd & (0 - odd)) - 1), c.digit & ~digit_before, odd};
}

// Stores a block's numbers one at a time, each one's digits converted by
// Convert: the value of the digits (1 to 10 of them; of more, the last 10)
// that end just before buf[end]. Bit i of first_digits starts a run of
// digits at buf[base + i], bit i of after is the white space or sign that
// ends a number; the runs pair with the numbers in order.
template <class Convert>
struct EachNumber {
    Convert convert;
    // The numbers a block may give, bit i of after ending one: no more than
    // left of them. (A mask and a count: tidy takes them for look-alikes.)
    static std::uint64_t trim(std::uint64_t after, std::size_t left) {  // NOLINT(*-swappable-parameters)
        if (left < block_size) {
            std::uint64_t beyond = after;
            for (std::size_t k = left; k != 0 && beyond != 0; --k) beyond &= beyond - 1;
            after ^= beyond;
        }
        return after;
    }
    // The two masks come in the order read_plain finds them.
    template <class Record>
    // NOLINTNEXTLINE(*-swappable-parameters)
    NUMS_ALWAYS_INLINE BlockStored operator()(const char* buf, std::size_t base, std::uint64_t first_digits,
                                              std::uint64_t after, Record* records) const {
        std::size_t n = 0;
        do {
            const auto digit = static_cast<std::size_t>(std::countr_zero(first_digits));
            const auto end = static_cast<std::size_t>(std::countr_zero(after));
            const auto digits = static_cast<unsigned>(end - digit);
            // Of more than 10 digits, the value of the last 10.
            const std::uint64_t magnitude = convert(buf, base + end, digits);
            // The byte before the digits is this number's sign, if it has one.
            // It lies inside the buffer, the front margin included.
            const unsigned negative = buf[base + digit - 1] == '-' ? 1 : 0;
            if (digits > 10 || magnitude > 2147483647u + negative) {
                // More than 10 digits are plain where all before the last 10
                // are zeros.
                if (digits <= 10 || magnitude > 2147483647u + negative ||
                    !zeros_only(buf, base + digit, base + end - 10))
                    return {n, false};
            }
            const auto bits = static_cast<std::uint32_t>(magnitude);
            records[n++].value = static_cast<std::int32_t>((bits ^ (0u - negative)) + negative);
            first_digits &= first_digits - 1;
            after &= after - 1;
        } while (after != 0);
        return {n, true};
    }
};

// The place of the k-th (from 0) of the bits set in mask.
inline unsigned nth_bit(std::uint64_t mask, std::size_t k) {  // NOLINT(*-swappable-parameters)
    for (; k != 0; --k) mask &= mask - 1;
    return static_cast<unsigned>(std::countr_zero(mask));
}

// The first byte from pos that is not white space, where numbers are spread
// out: up to 4 line ends and such before a run of spaces byte by byte, the
// spaces 32 at a time, the rest by classify.skip_white.
template <class Classify>
std::size_t skip_spread_white(const char* buf, std::size_t pos, Classify classify) {
    constexpr std::uint64_t spaces = byte_ones * ' ';
    for (const std::size_t most = pos + 4; pos != most && buf[pos] != ' ' && is_space(buf[pos]);) ++pos;
    while (((load_word(buf + pos) ^ spaces) | (load_word(buf + pos + 8) ^ spaces) |
            (load_word(buf + pos + 16) ^ spaces) | (load_word(buf + pos + 24) ^ spaces)) == 0)
        pos += 32;  // stops by the zero after the data
    return classify.skip_white(buf, pos);
}

// Numbers spread out in white space, from the token at base, for the
// portable path: each read on its own (long_plain) and the white space after
// it skipped, while that is at least a block of it; then reading goes on by
// blocks from the token after. Returns where; n counts the numbers stored,
// up to room. Kept out of line: inlined, it costs the loop over plain
// numbers registers.
template <class Classify, class Record>
// NOLINTNEXTLINE(*-swappable-parameters): places, counts and the records, as read_plain has them
NUMS_NOINLINE std::size_t read_spread(const char* buf, std::size_t base, std::size_t len, Record* records,
                                      std::size_t& n, std::size_t room, Classify classify) {
    while (n != room) {
        std::int32_t value = 0;
        const std::size_t end = long_plain(buf, base, len, value);
        if (end == 0) break;
        records[n++].value = value;
        base = end;
        if (!is_space(buf[end])) break;
        base = skip_spread_white(buf, end, classify);
        if (base - end < block_size) break;
    }
    return base;
}

// Reads up to room plain numbers from the buffer into records[0, n) (as
// their value) and returns n, leaving the reading position after the last.
// Classify sorts a block into masks; Store says how many of the numbers
// found in them a block may give (trim), and stores them. Each block starts
// at the white space or sign after the last number of the one before (or at the
// token ahead), so a number never goes on from one block into the next: no
// run is carried over, at the cost of a block's load waiting on the masks
// of the one before. A run of white space after a block's last number is
// skipped to the next token (skip_white), and a token that a block does not
// hold whole is read on its own (long_plain). The SSE2 path takes it: with
// its conversion, one number at a time, it is the faster way.
template <class Classify, class Store, std::size_t Capacity, class Record>
NUMS_ALWAYS_INLINE std::size_t read_plain(Input<Capacity>& in, Record* records, std::size_t room,
                                          Classify classify, Store store) {
    if (in.stopped || in.pos == in.len) return 0;
    const char* const buf = in.buf;
    std::size_t base = in.pos;
    std::size_t n = 0;
    while (n != room) {
        const BlockClasses c = classify(buf + base);
        const BlockNumbers b = numbers_of(c, Carried{0, 0, 0});
        const std::uint64_t after = store.trim(b.ends, room - n);
        if (after == 0) {
            // No whole number here: move to the next token, if that is ahead.
            const std::uint64_t token = ~c.white;
            const std::uint64_t starts = token & ~(token << 1);
            if (starts == 0) {
                base = classify.skip_white(buf, base + block_size);
                continue;
            }
            const auto next = static_cast<unsigned>(std::countr_zero(starts));
            if (next == 0) {
                // A token that goes on past the block, or not plain.
                std::int32_t value = 0;
                const std::size_t end = long_token(buf, base, in.len, value);
                if (end == 0) break;
                records[n++].value = value;
                base = end;
                continue;
            }
            base += next;
            continue;
        }
        const BlockStored done = store(buf, base, b.first_digits, after, records + n);
        n += done.stored;
        // Reading goes on from the white space after the last number stored.
        if (!done.all) {
            if (done.stored != 0) base += nth_bit(after, done.stored - 1);
            break;
        }
        const auto last = static_cast<unsigned>(63 - std::countl_zero(after));
        // Where only white space follows the last number in the block, more
        // of it may follow the block: it is skipped without classifying.
        if ((~c.white >> last) != 0) {
            base += last;
            continue;
        }
        base = classify.skip_white(buf, base + block_size);
    }
    in.pos = base;
    return n;
}

// The same in two steps, for kernels that convert several numbers at once
// from anywhere in the buffer: every path of number_reader_x86.h but SSE2
// reads through this one loop, its kernel holding only what differs. The
// first step queues the end of each number that a stretch of blocks holds;
// the second converts them. Its blocks lie at fixed places from the reading
// position, each read with the classes of the one before (bit 63 its last
// byte's), so that no block waits on the one before it; only a run of white
// space after a block of one number or none is skipped to the next token,
// to start the blocks afresh. No start is queued: a number's bytes are those
// from the end of the one before (white space or a sign, any white space, a
// sign, its digits), so each end is queued as the first of the 16 bytes
// that end there, and the bytes of a number before its digits count as
// zeros to its conversion.
//
// A Kernel has, all static:
// - classify(p): the classes of the 64 bytes at p;
// - skip_white(buf, pos): a place at or before the first byte from pos that
//   is not white space, and not before pos (the zero after the data ends it);
// - pack<Density>(ends, at, out): the places of the bits of ends, less 16,
//   plus at, in order, to out; it may write up to 32 entries, whatever the
//   mask holds. Density is 0 to densities - 1: how many numbers the blocks
//   of the step before held (see pack_ends);
// - convert(buf, lanes, count, records): stores the values of the first
//   count queued numbers, up to the first that is not plain, and nothing
//   past them; returns how many it stored. lanes[-1] is the lane of the
//   number before the first (or 16 before the reading position); it may
//   read up to 7 entries past count.

// How many numbers one first step queues: 256 in the program, since each
// step ends in a branch or two that the processor cannot foresee (with 64,
// they cost the AVX-512 reader a tenth of its time); fewer in the tests'
// small buffers, so that runs of digits go on from one step into the next
// there.
template <std::size_t Capacity>
inline constexpr std::size_t step_numbers = std::clamp<std::size_t>(Capacity / 16, 8, 256);

// The places of mask's bits, less 16, plus at, in order, to out, for
// kernels without a compress of their own: Width written whatever the mask
// holds, then the rest one at a time, so that only a count beyond Width
// takes a branch. Width by Density: 4 where the step before held up to 4
// numbers a block (those zero-padded to 16 digits, 3 or 4), 7 where few more
// (random 32-bit numbers, about 6), 12 where more (numbers of 1 to 10
// digits, 7 to 12). Kernel::lowest(mask) is the place of mask's lowest bit,
// any place where it has none: the count of trailing zeros that the kernel
// has with no zero case (std::countr_zero's costs AVX2 a branch a number).
inline constexpr unsigned pack_widths[] = {4, 7, 12};
template <unsigned Density, class Kernel>
NUMS_ALWAYS_INLINE void pack_ends(std::uint64_t mask, std::uint32_t at, std::uint32_t* out) {
    constexpr unsigned width = pack_widths[Density];
    at -= 16;
    for (unsigned k = 0; k < width; ++k, mask &= mask - 1) out[k] = at + Kernel::lowest(mask);
    for (out += width; mask != 0; mask &= mask - 1) *out++ = at + Kernel::lowest(mask);
}

// What a first step queued: how many ends, and the odd bytes of its last
// block.
struct QueuedStep {
    std::size_t queued;
    std::uint64_t odd;
};

// The first step: blocks from origin, each read with the classes of the one
// before (carried), their ends queued at lanes, until want are queued, a
// block holds an odd byte, or one of a number or none ends in white space.
// Odd: a byte that is neither white space, a digit nor a sign, and one after
// a sign that is not a digit. Before the first odd byte, every token is a
// sign or none, then one run of digits: a plain number, its range aside. (A
// sign after a digit ends one number and starts the next; the zero after
// the data is odd.)
template <class Kernel, unsigned Density>
// NOLINTNEXTLINE(*-swappable-parameters): places and counts, as the loop has them
NUMS_ALWAYS_INLINE QueuedStep queue_blocks(const char* buf, std::size_t& origin, std::size_t want,
                                           BlockClasses& carried, std::uint32_t* lanes) {
    QueuedStep step{0, 0};
    for (;;) {
        std::size_t block_ends = 0;
        do {
            const BlockClasses c = Kernel::classify(buf + origin);
            const std::uint64_t sign_before = (c.sign << 1) | (carried.sign >> 63);
            step.odd = ~(c.white | c.digit | c.sign) | (sign_before & ~c.digit);
            const std::uint64_t ends =
                (c.white | c.sign) & ((c.digit << 1) | (carried.digit >> 63)) & (~step.odd & (step.odd - 1));
            Kernel::template pack<Density>(ends, static_cast<std::uint32_t>(origin), lanes + step.queued);
            block_ends = static_cast<std::size_t>(std::popcount(ends));
            step.queued += block_ends;
            carried = c;
            origin += block_size;
            // A block of one number or none that ends in white space stops
            // the blocks here: more of it may follow, as between numbers
            // spread out.
        } while (step.odd == 0 && step.queued < want && (block_ends > 1 || (~carried.white >> 63) != 0));
        if (step.odd != 0 || step.queued >= want) return step;
        // Nothing to carry over past white space.
        origin = Kernel::skip_white(buf, origin);
    }
}

// Reads up to room plain numbers from the buffer into records[0, n) (as
// their value) and returns n, leaving the reading position after the last.
// Inlined into each path's entry, which is compiled for its kernel's
// features with every call in it inlined (number_reader_x86.h).
template <class Kernel, std::size_t Capacity, class Record>
NUMS_ALWAYS_INLINE std::size_t read_queued(Input<Capacity>& in, Record* records, std::size_t room) {
    ran_kernel(Kernel::name);
    static_assert(sizeof(Record) == 4 && std::is_trivially_copyable_v<Record>, "a record is one int32");
    if (in.stopped || in.pos == in.len) return 0;
    constexpr std::size_t most = step_numbers<Capacity>;
    // A step's last block begins with fewer than most numbers queued, and
    // pack writes up to 32 entries; convert reads up to 7 past count, and
    // the entry before the first.
    constexpr std::size_t queue = most + std::size_t{32 + 8};
    std::uint32_t queue_entries[1 + queue];
    std::uint32_t* const lanes = queue_entries + 1;
    // The first number's bytes start at pos: reading starts as if after
    // white space there.
    lanes[-1] = static_cast<std::uint32_t>(in.pos - 16);
    const char* const buf = in.buf;
    std::size_t origin = in.pos;
    std::size_t n = 0;
    BlockClasses carried{0, ~std::uint64_t{0}, 0};
    unsigned density = 1;  // the step before took more than 8 numbers a block (2), more than 4 (1), or not
    while (n != room) {
        const std::size_t want = std::min(room - n, most);
        QueuedStep step{0, 0};
        if constexpr (Kernel::densities == 1) {
            step = queue_blocks<Kernel, 0>(buf, origin, want, carried, lanes);
        } else {
            const std::size_t from = origin;
            step = density == 2   ? queue_blocks<Kernel, 2>(buf, origin, want, carried, lanes)
                   : density == 1 ? queue_blocks<Kernel, 1>(buf, origin, want, carried, lanes)
                                  : queue_blocks<Kernel, 0>(buf, origin, want, carried, lanes);
            density = step.queued * block_size > 8 * (origin - from)   ? 2
                      : step.queued * block_size > 4 * (origin - from) ? 1
                                                                       : 0;
        }
        const std::size_t take = std::min(step.queued, room - n);
        // A harmless place to read from, and the byte before it.
        for (std::size_t k = take; k != take + 8; ++k) lanes[k] = 16;
        const std::size_t good = Kernel::convert(buf, lanes, take, records + n);
        n += good;
        // Reading goes on from the white space after the last number stored.
        if (good != 0) in.pos = lanes[good - 1] + 16;
        if (good != take || step.odd != 0) break;
        lanes[-1] = lanes[take - 1];
    }
    return n;
}

// The portable path's own reading in bulk. A block of 64 bytes is sorted
// into one mask alone, its bytes that are not digits: that is where each run
// of digits starts and ends. Each run is then checked, in order, by the few
// bytes around it that a plain number needs: the byte after it is white
// space or a sign, the one before it white space or its sign, and those
// before that, back to the byte after the number before, white space.
// Classifying a block by all the kinds of byte costs more than that, in
// plain arithmetic. The tests of single bytes are table lookups and bit
// tests, not comparisons: line ends and spaces, signs and none come at
// random, and a compiler turns comparisons into branches, mispredicted.

// Bit i set for each of the 64 bytes at p that is not a decimal digit:
// with '0' taken from each, a digit is below 10, which adding 0x76 to its
// low 7 bits leaves below 0x80; no byte carries into the next.
inline std::uint64_t non_digits(const char* p) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < block_size; i += 8) {
        const std::uint64_t x = load_word(p + i) ^ (byte_ones * '0');
        mask |= top_bits(x | ((x & (byte_ones * 0x7F)) + byte_ones * 0x76)) << i;
    }
    return mask;
}

// What a byte next to a run of digits is, for read_plain_portable: bit 0
// white space, bit 1 a sign, bit 2 a minus sign; 0 anything else.
inline constexpr auto byte_kinds = [] {
    struct {
        unsigned char of[256];
    } t{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t.of[static_cast<unsigned char>(c)] = 1;
    t.of[static_cast<unsigned char>('+')] = 2;
    t.of[static_cast<unsigned char>('-')] = 2 | 4;
    return t;
}();
inline unsigned kind_of(char c) { return byte_kinds.of[static_cast<unsigned char>(c)]; }

// Bit 1 set for white space: kind_of's bit 0 moved to where
// read_plain_portable's gap test takes it, for the bytes before a sign.
inline constexpr auto white_before = [] {
    struct {
        unsigned char of[256];
    } t{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t.of[static_cast<unsigned char>(c)] = 2;
    return t;
}();

// ConvertPortable's value, of the digits that end just before p[end]: end
// is a place in a block, from which the 10 bytes before may lie before p.
inline std::uint64_t digits_value_before(const char* p, std::size_t end, unsigned digits) {
    const auto at = static_cast<std::ptrdiff_t>(end);
    const DigitMasks m = digit_masks.of[digits];
    // The two before the last 8: the top bytes of the word before them.
    const std::uint64_t two = (load_word(p + (at - 16)) >> 48) & m.first_two;
    const std::uint64_t first_two = ((two * (10 * 256 + 1)) >> 8) & 0xFF;
    // The last 8 digits as eight_digits takes them, in two steps where it
    // takes three: each byte with the next as a pair, then the four pairs
    // scaled and summed in two products at once, the two in each half of the
    // word, so that the conversion waits on one product less.
    std::uint64_t v = load_word(p + (at - 8)) & m.last_eight;
    v = v * 10 + (v >> 8);
    constexpr std::uint64_t pairs = 0x000000FF000000FF;
    v = ((v & pairs) * (100 + (std::uint64_t{1000000} << 32)) +
         ((v >> 16) & pairs) * (1 + (std::uint64_t{10000} << 32))) >>
        32;
    return first_two * 100000000 + v;
}

// Whether the bytes between two runs of digits, buf[from, to) (to the last
// byte before the second run), let the second be a plain number after the
// first: white space, the last of them white space or a sign.
// NOLINTNEXTLINE(*-swappable-parameters): two places
inline bool plain_gap(const char* buf, std::size_t from, std::size_t to) {
    if ((kind_of(buf[to - 1]) & 3) == 0) return false;
    for (; from + 1 < to; ++from) {
        if ((kind_of(buf[from]) & 1) == 0) return false;
    }
    return true;
}

// Reads up to room plain numbers from the buffer into records[0, n) (as
// their value) and returns n, leaving the reading position after the last.
// Every block starts at a byte that is not a digit: the one after the last
// number of the block before (white space, or a sign that starts the next
// number), or on entry the last byte of white space before the token ahead,
// or the token itself, which is never a digit.
template <std::size_t Capacity, class Record>
std::size_t read_plain_portable(Input<Capacity>& in, Record* records, std::size_t room) {
    ran_kernel("portable");
    if (in.stopped || in.pos == in.len) return 0;
    const char* const buf = in.buf;
    const std::size_t len = in.len;
    std::size_t base = in.pos;
    std::size_t n = 0;
    // To the last byte of white space before the token ahead, if any. (A
    // read never starts at a digit: every read, in bulk or of one number,
    // leaves the reading position at a byte that is not one.)
    if ((kind_of(buf[base]) & 1) != 0) base = ClassifyPortable::skip_white(buf, base) - 1;
    while (n != room) {
        const std::uint64_t odd = non_digits(buf + base);
        const std::uint64_t digit_before = ~odd << 1;
        std::uint64_t ends = odd & digit_before;  // the byte after a run of digits
        std::uint64_t starts = ~odd & ~digit_before;
        if (ends == 0) {
            // No whole number here.
            if (starts == 0) {
                // No digit either: white space, to the next token, if that
                // is past the first two bytes (else it is a lone sign or not
                // a number). Numbers spread out so are read one at a time
                // (read_spread): a block's mask costs more than reading its
                // one number alone. Blocks go on from the last byte of white
                // space before the token it stops at, if there is one.
                const std::size_t next = ClassifyPortable::skip_white(buf, base);
                if (next <= base + 1) break;
                base = read_spread(buf, next, len, records, n, room, ClassifyPortable{});
                if ((kind_of(buf[base - 1]) & 1) != 0) --base;
                continue;
            }
            // A run of digits from here on past the block: from the last
            // byte before it, if all before that is white space; read on its
            // own where that is the first byte.
            const auto start = static_cast<unsigned>(std::countr_zero(starts));
            if (start >= 2) {
                if (ClassifyPortable::skip_white(buf, base) < base + start - 1) break;
                base += start - 1;
                continue;
            }
            const std::size_t token = base + ((kind_of(buf[base]) & 1) != 0 ? 1 : 0);
            std::int32_t value = 0;
            const std::size_t end = long_token(buf, token, len, value);
            if (end == 0) break;
            records[n++].value = value;
            base = end;
            continue;
        }
        // No more of them than room is left for.
        if (room - n < block_size) ends = EachNumber<ConvertPortable>::trim(ends, room - n);
        // The runs of digits in order, the k-th start with the k-th end,
        // each with the place after the number before (0 for the first).
        const char* const p = buf + base;
        Record* out = records + n;
        unsigned after_last = 0;
        bool all = true;
        do {
            // The top bit tells the compiler that there is a start (there is
            // one before every end).
            const auto start = static_cast<unsigned>(std::countr_zero(starts | std::uint64_t{1} << 63));
            const auto end = static_cast<unsigned>(std::countr_zero(ends));
            // After the digits white space or a sign; before them white
            // space or the sign, and before that, back to the number
            // before, white space: up to 3 bytes checked at once, more on
            // their own.
            const char* const digits_at = p + start;
            const unsigned gap = start - after_last;
            const unsigned before = kind_of(digits_at[-1]);
            // Of the 3 bytes before the digits, how many from the last are
            // white space or, the last, a sign: no fewer than the gap.
            const unsigned white = 1 | white_before.of[static_cast<unsigned char>(digits_at[-2])] |
                                   white_before.of[static_cast<unsigned char>(digits_at[-3])] << 1;
            if ((before & 3) == 0 || kind_of(p[end]) == 0 ||
                gap > static_cast<unsigned>(std::countr_one(white))) {
                if (gap <= 3 || (before & 3) == 0 || kind_of(p[end]) == 0 ||
                    !plain_gap(p, after_last, start)) {
                    all = false;
                    break;
                }
            }
            const unsigned negative = before >> 2;
            auto digits = end - start;
            if (digits > 10) {
                // Plain where all before the last 10 are zeros.
                if (!zeros_only(buf, base + start, base + end - 10)) {
                    all = false;
                    break;
                }
                digits = 10;
            }
            const std::uint64_t magnitude = digits_value_before(p, end, digits);
            if (magnitude > 2147483647u + negative) {
                all = false;
                break;
            }
            const auto bits = static_cast<std::uint32_t>(magnitude);
            (out++)->value = static_cast<std::int32_t>((bits ^ (0u - negative)) + negative);
            after_last = end;
            starts &= starts - 1;
            ends &= ends - 1;
        } while (ends != 0);
        n = static_cast<std::size_t>(out - records);
        base += after_last;
        if (!all) break;
    }
    in.pos = base;
    return n;
}
