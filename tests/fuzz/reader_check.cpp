// The number reader against the standard library's own reading of the same
// bytes, for the fuzzer and for replaying saved inputs; and a fixed check of
// every byte value in every role, which reader_replay runs.
//
// A fuzz input is: one byte whose low three bits give k and whose next three
// give r, then k bytes of chunk sizes (each byte value plus one, used in turn
// and then again), then the text. The reader gets the text from memory in
// chunks of those sizes, so that any byte can fall on a refill and a refill
// can hold only white space; with k = 0 it comes in pieces as large as a
// refill may be. The reader's buffer here is small, so that chunks (1 to 256
// bytes) can fill it exactly.
//
// The text is read as the program reads it, once for each way of reading in
// bulk that this build and processor have: in turn, a bulk read of the plain numbers
// the buffer holds (at most room_sizes[r] of them), then one number on its
// own. Read after read, the value delivered and whether reading has
// stopped must match std::istringstream >> std::int32_t, each side's variable
// keeping its value when a read delivers nothing, up to one read past the
// stop. A bulk read must store no more numbers than its room, write no
// record past those it stored, and store no fewer than the plain numbers
// the buffer holds, up to its room (counted by a model of its own, byte by
// byte). The first difference is reported and aborts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../reader_paths.h"

namespace {

// How many numbers one bulk read may store, by r.
constexpr std::size_t most_room = 64;
constexpr std::size_t room_sizes[8] = {most_room, 1, 2, 3, 5, 7, 13, 31};

struct Record {
    std::int32_t value;
};

// A way of reading in bulk that the check takes: a path of the program's.
struct Way {
    const char* name;
    ReaderPath path;

    template <std::size_t Capacity>
    std::size_t read(Input<Capacity>& in, Record* records, std::size_t room) const {
        return read_in_bulk(path, in, records, room);
    }
};

// The paths this build and processor have, slowest first.
const std::vector<Way>& ways_here() {
    static const std::vector<Way> ways = [] {
        std::vector<Way> here;
        for (const ReaderPath path : reader_paths) {
            if (path_available(path)) here.push_back({path_name(path), path});
        }
        return here;
    }();
    return ways;
}

// One read: the value the variable holds after it, and whether reading has
// stopped.
struct Read {
    std::int32_t value;
    bool stopped;
};

// The reads std::istringstream >> std::int32_t makes of text, up to one
// past the stop, its variable starting at held.
std::vector<Read> stream_reads(const std::string& text, std::int32_t held = 0) {
    std::istringstream stream(text);
    std::vector<Read> reads;
    for (bool stopped = false; !stopped;) {
        stopped = !stream.good();
        stream >> held;
        reads.push_back({held, !stream.good()});
    }
    return reads;
}

template <std::size_t Capacity>
struct Chunks {
    const char* data_start = nullptr;  // where a refill must put its bytes, at most the capacity of them
    const std::uint8_t* sizes = nullptr;
    std::size_t size_count = 0;
    const char* text = nullptr;
    std::size_t left = 0;
    std::size_t next = 0;

    std::size_t operator()(char* buf, std::size_t capacity) {
        if (buf != data_start || capacity > Capacity) {
            std::fprintf(stderr, "a refill of %lu bytes at offset %ld, not %lu at offset 0\n",
                         static_cast<unsigned long>(capacity), static_cast<long>(buf - data_start),
                         static_cast<unsigned long>(Capacity));
            std::abort();
        }
        std::size_t n = size_count == 0 ? left : sizes[next++ % size_count] + 1u;
        n = std::min({n, left, capacity});
        std::memcpy(buf, text, n);
        text += n;
        left -= n;
        return n;
    }
};

// How many plain numbers buf[pos, len) holds one after another from pos, up
// to room: any white space, an optional sign and a run of digits whose value
// (that of its digits after its leading zeros, of which at most 10 may be
// left) is in range, then white space or a sign, before len; a sign there
// is the next number's own. Written apart from the reader, byte by byte: a
// bulk read must take every one of them, and nothing more.
// NOLINTNEXTLINE(*-swappable-parameters)
std::size_t plain_numbers(const char* buf, std::size_t pos, std::size_t len, std::size_t room) {
    const auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto sign = [](char c) { return c == '-' || c == '+'; };
    std::size_t count = 0;
    while (count < room) {
        while (pos < len && white(buf[pos])) ++pos;
        std::size_t at = pos;
        const bool negative = at < len && buf[at] == '-';
        if (at < len && sign(buf[at])) ++at;
        std::size_t first = at;  // the first digit after the leading zeros
        while (first < len && buf[first] == '0') ++first;
        std::uint64_t value = 0;
        std::size_t end = first;
        for (; end < len && digit(buf[end]); ++end) {
            if (end - first < 10) value = value * 10 + (buf[end] - '0');
        }
        if (end == at || end - first > 10 || value > (negative ? 2147483648u : 2147483647u)) break;
        if (end == len || !(white(buf[end]) || sign(buf[end]))) break;
        pos = end;
        ++count;
    }
    return count;
}

void show(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 127 && byte != '\\') {
            std::fputc(byte, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", byte);
        }
    }
}

// One reading of text one way, against the stream's reads.
struct Check {
    const std::string& text;
    const std::uint8_t* sizes;  // the chunk sizes less one; none for whole refills
    std::size_t k;
    std::size_t room;
    const std::vector<Read>& expected;
    const Way& way;
    const char* what;  // what the text shows, if it was made for that

    [[noreturn]] void fail(std::size_t read, bool in_bulk, std::int32_t ours, bool stopped) const {
        std::fprintf(stderr, "%s path, read %lu (%s) of \"", way.name, static_cast<unsigned long>(read + 1),
                     in_bulk ? "in bulk" : "one number");
        show(text);
        std::fprintf(stderr, k ? "\" in chunks of" : "\" in whole refills");
        for (std::size_t i = 0; i < k; ++i) std::fprintf(stderr, " %d", sizes[i] + 1);
        std::fprintf(stderr, "%s, at most %lu in bulk%s%s: the reader gave %ld%s, ", k ? " bytes" : "",
                     static_cast<unsigned long>(room), what ? ", " : "", what ? what : "",
                     static_cast<long>(ours), stopped ? " and stopped" : "");
        if (read < expected.size()) {
            std::fprintf(stderr, "the stream %ld%s\n", static_cast<long>(expected[read].value),
                         expected[read].stopped ? " and stopped" : "");
        } else {
            std::fprintf(stderr, "the stream no more\n");
        }
        std::abort();
    }

    template <std::size_t Capacity>
    void run() const {
        Input<Capacity> in;
        Chunks<Capacity> source{in.buf + in.front, sizes, k, text.data(), text.size()};
        // Room for any count a bulk read can store from a buffer, so that one
        // that stores more than its room is reported, not overrun.
        Record records[most_room + Capacity / 2];
        // What a bulk read must leave as it is past the numbers it stored:
        // they are the program's array, whose later records keep their values.
        constexpr std::int32_t untouched = -1234567891;

        std::int32_t ours = 0;
        for (std::size_t read = 0;;) {
            const std::size_t plain = in.stopped ? 0 : plain_numbers(in.buf, in.pos, in.len, room);
            std::fill(std::begin(records), std::end(records), Record{untouched});
            const std::size_t got = way.read(in, records, room);
            const auto written = std::find_if(records + std::min(got, std::size(records)), std::end(records),
                                              [](const Record& r) { return r.value != untouched; });
            if (written != std::end(records)) {
                std::fprintf(stderr, "%s path: %lu numbers read in bulk, and record %ld written too, in \"",
                             way.name, static_cast<unsigned long>(got),
                             static_cast<long>(written - std::begin(records)));
                show(text);
                std::fprintf(stderr, "\"%s%s\n", what ? ", " : "", what ? what : "");
                std::abort();
            }
            if (got > room || got != plain) {
                std::fprintf(stderr,
                             "%s path: %lu numbers read in bulk, room for %lu, %lu plain ones there, in \"",
                             way.name, static_cast<unsigned long>(got), static_cast<unsigned long>(room),
                             static_cast<unsigned long>(plain));
                show(text);
                std::fprintf(stderr, "\"%s%s\n", what ? ", " : "", what ? what : "");
                std::abort();
            }
            for (std::size_t i = 0; i < got; ++i, ++read) {
                ours = records[i].value;
                if (read >= expected.size() || in.stopped || ours != expected[read].value ||
                    expected[read].stopped)
                    fail(read, true, ours, in.stopped);
            }
            // As in the program, the number that ends a bulk read is read on
            // its own.
            const bool was_stopped = in.stopped;
            read_number(in, source, ours);
            if (read >= expected.size() || ours != expected[read].value ||
                in.stopped != expected[read].stopped)
                fail(read, false, ours, in.stopped);
            if (was_stopped) return;  // one read past the stop, which must deliver nothing
            ++read;
        }
    }
};

// Reads text every way this build and processor have, and returns how many
// readings that made.
template <std::size_t Capacity>
std::size_t on_every_path(const std::string& text, const std::uint8_t* sizes, std::size_t k, std::size_t room,
                          const std::vector<Read>& expected, const char* what) {
    for (const Way& way : ways_here()) Check{text, sizes, k, room, expected, way, what}.run<Capacity>();
    return ways_here().size();
}

// The fuzzer's and the saved inputs' buffer.
constexpr std::size_t small_capacity = 64;

// Every byte in every role: the bulk reader must take exactly what the
// stream takes, whatever each byte is and wherever it falls. A case is a
// short text, read after a filler of n plain one-digit numbers, for every n
// from none to a little over a refill's worth, and one more space or none:
// so it starts at every offset of a refill, and of a block (the bulk
// reader's blocks start at the white space after the last number it took;
// the space gives the offsets of the other parity), and runs across the
// edges of both. After it come more plain numbers, or nothing.
constexpr std::size_t wide_capacity = 128;
constexpr std::size_t shifts = wide_capacity + 24;
constexpr std::string_view tail = " 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0\n";

// The roles a byte takes: # stands for it.
constexpr const char* roles[] = {
    "#",      // alone as a token
    "#5",     // before the digits
    "-#5",    // between a sign and the digits
    "+#5",    // (either sign)
    "12#34",  // inside the digits
    "-12#",   // right after them
    "7#8#9",  // as the separator of plain numbers
    "9-#4",   // between a sign right after a number and the digits
};

// The bytes between two numbers, which the portable path checks up to 3 at
// a time and more on their own: the byte at each place among 2, 3 and 4 of
// them (white space or a sign around it), and among more than a block holds.
std::vector<std::string> gap_roles() {
    std::vector<std::string> cases = {"7 #8",  "7# 8",   "7  #8",  "7 # 8",  "7#  8",  "7 #-8",
                                      "7# -8", "7   #8", "7  # 8", "7 #  8", "7#   8", "7  #-8"};
    const std::string white(block_size + 2, ' ');
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, block_size / 2, block_size, block_size + 1})
        cases.push_back(std::string("7").append(white, 0, at).append("#").append(white, at).append("8"));
    cases.push_back(std::string("7").append(white).append("#-8"));
    return cases;
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// Digit runs that the bulk reader must take, or leave to the general
// reader, just as the stream reads them; each is also tried after - and +.
std::vector<std::string> digit_runs() {
    std::vector<std::string> runs = {
        // The bounds and one past them (with the signs, either way), and
        // past 32 bits.
        "2147483647", "2147483648", "2147483649", "4294967295", "4294967296", "4294967297",
        // Eleven digits whose last ten are in range, and are not.
        "10000000005", "12147483647", "90000000000", "00000000001", "02147483648"};
    const std::string digits = "12345678901234567890";
    for (std::size_t n = 1; n <= digits.size(); ++n) {
        runs.push_back(digits.substr(0, n));                  // 1 to 20 digits
        runs.push_back(std::string(n - 1, '0').append("9"));  // leading zeros
        runs.emplace_back(n, '9');                            // the largest of n digits
        runs.push_back(std::string("1").append(n - 1, '0'));  // the smallest
    }
    return runs;
}

// Zero-padded digit runs at the range's edges and past them, after a few
// counts of zeros: 10 and 11 digits after the zeros, past 32 bits; a digit,
// then more zeros than a 16-byte lane or a block holds, then the last
// digit; zeros longer than a block. Each is also tried after - and +.
std::vector<std::string> zero_padded() {
    std::vector<std::string> runs;
    constexpr std::size_t zero_counts[] = {1, 6, 16, 30};
    for (const std::size_t zeros : zero_counts) {
        for (const char* digits :
             {"1000000000", "9999999999", "10000000005", "12147483647", "4294967296", "4294967297"})
            runs.push_back(std::string(zeros, '0').append(digits));
    }
    constexpr std::size_t zeros_within[] = {8, 9, 14, 15, 16, 30, 31, 40, 62, 63};
    for (const std::size_t zeros : zeros_within)
        runs.push_back(std::string("1").append(zeros, '0').append("7"));
    runs.push_back(std::string(100, '0').append("5"));
    runs.push_back(std::string(64, '0').append("2147483647"));
    runs.push_back(std::string(130, '0').append("2147483648"));  // in range after - only
    return runs;
}

// Numbers with a sign right after them, which the stream takes as the next
// number's: +5-3 is 5 and -3. Then a sign or another byte after such a sign,
// which ends the run; runs longer than a block and a refill.
std::vector<std::string> joined_signs() {
    std::vector<std::string> cases = {
        // Joined: zero-padded, at the bounds and past them, in CRLF lines.
        "+5-3+2", "1-2", "-0007+0008", "7+8 9-1", "1-2-3-4-5-6-7-8-9-0", "+0-0+0", "0000-0000+00005",
        "2147483647-2147483648+2147483647", "-2147483648-2147483649", "2147483648-1", "12345678901-5",
        "5-00000000000000000000000002147483648", "00000000000000000000001-00000000000000000000000000002",
        "5\r\n-7\r\n+0008\r\n",
        // Joined before 15, 16 and 17 digits: the sign, the one before it and
        // 16 digits from the end.
        "5-000000000000007", "5-0000000000000007", "5-00000000000000007", "5+0000000000000007",
        "5-0000002147483648", "5+0000002147483647", "5-0000002147483649", "5-1000000000000007",
        // A byte after the sign, which ends the run.
        "5+x", "5+-3", "5-+3", "5--3", "5++3", "5+ 3", "5-\n7", "5-3x", "5+0x5"};
    cases.push_back(repeated("+7-8", 40));
    cases.push_back(repeated("-1", 100));
    cases.push_back(repeated("+2147483647-2147483648", 10));
    cases.push_back(repeated("-0000000000000000000009+00000000000000000000008", 4));
    return cases;
}

// Cases that end the input: a sign there is inside the buffer, a digit is
// not.
constexpr const char* at_the_end[] = {
    "5-", "5+", "+5-3+2-", "+5-3+2", "-0007+0008", "00000000000000000000000000000000000000007", "5 -", "7-0"};

// Runs of mixed white space between numbers, shorter and longer than a
// block and two. Then numbers spread out as tables and such print them: a
// few line ends (up to 4 taken one at a time, one more), then spaces around
// multiples of 32 (the portable path skips runs of spaces 32 at a time),
// or with another white-space byte among them; the numbers of 1, 8, 9, 16
// and 17 digits, since one spread out is read on its own, 8 digits at a
// time.
std::vector<std::string> white_runs() {
    const std::string mixed = repeated(" \t\n\v\f\r", 40);
    std::vector<std::string> cases;
    constexpr std::size_t lengths[] = {63, 64, 65, 127, 128, 129, 200};
    for (const std::size_t n : lengths) {
        const std::string white = mixed.substr(n % 6, n);
        cases.push_back(std::string("5").append(white).append("-7").append(white).append("+0008"));
    }
    constexpr const char* numbers[] = {"5", "-12345678", "+123456789", "0000000000000008",
                                       "-00000000000000012"};
    for (const char* ends : {"", "\n", "\r\n\n", "\n\f\r\n\t"}) {
        for (const std::size_t spaces : {std::size_t{31}, std::size_t{64}, std::size_t{97}}) {
            for (const bool broken : {false, true}) {
                std::string white = std::string(ends).append(spaces, ' ');
                if (broken) white[white.size() - 20] = '\t';
                std::string text;
                for (const char* number : numbers) text.append(number).append(white);
                cases.push_back(text);
            }
        }
    }
    return cases;
}

// Reads case_text after every filler, then the bytes of then, on every path
// here, through a buffer of Capacity bytes and at most room numbers a bulk
// read, and returns how many readings that made.
template <std::size_t Capacity = wide_capacity>
std::size_t every_shift(const std::string& case_text, const char* what, std::size_t room = most_room,
                        std::string_view then = tail) {
    const std::string rest = std::string(case_text).append(then);
    // The filler's numbers are all 1, so the case's reads start from 1 once
    // there is one.
    const std::vector<Read> after[2] = {stream_reads(rest, 0), stream_reads(rest, 1)};
    std::string text;
    std::vector<Read> expected;
    std::size_t readings = 0;
    for (std::size_t shift = 0; shift < shifts; ++shift) {
        const std::size_t ones = shift / 2;
        text.clear();
        for (std::size_t i = 0; i < ones; ++i) text += "1 ";
        text.append(shift % 2, ' ');
        text += rest;
        expected.assign(ones, Read{1, false});
        expected.insert(expected.end(), after[ones != 0].begin(), after[ones != 0].end());
        readings += on_every_path<Capacity>(text, nullptr, 0, room, expected, what);
    }
    return readings;
}

// A sign as the last byte of a block, then the bytes of after: more white
// space than a block holds, then plain numbers (the sign's token ends in
// the next block, which holds no run of digits to pair with that end, so
// only the sign carried over as odd keeps it from being taken as a
// number), or digits in the next block, the sign's own. The bulk read
// starts right after the first number, which s spaces put anywhere in the
// refill (from 0 to last_s); the sign ends its block j (below blocks), after
// q plain numbers, as many as fit down to none: so the step of step_numbers
// numbers ends with the sign's block, or with the next, or goes on past it.
// The numbers come right after the first, the sign after white space; or,
// joined, they come last, the sign right after the last of them. Returns
// how many readings that made.
template <std::size_t Capacity>
// NOLINTNEXTLINE(*-swappable-parameters)
std::size_t sign_ending_a_block(std::size_t last_s, std::size_t blocks, std::string_view after, bool joined) {
    std::size_t readings = 0;
    char what[96];
    for (const char sign : {'-', '+'}) {
        for (std::size_t s = 0; s <= last_s; ++s) {
            for (std::size_t j = 0; j < blocks; ++j) {
                const std::size_t before = j * block_size + block_size - 1;  // the bytes before the sign
                for (std::size_t q = joined ? 1 : 0; 2 * q <= before; ++q) {
                    std::string text(s, ' ');
                    text += '1';
                    if (joined) text.append(before - 2 * q, ' ');
                    for (std::size_t i = 0; i < q; ++i) text += " 1";
                    if (!joined) text.append(before - 2 * q, ' ');
                    text.append(1, sign).append(after);
                    std::snprintf(what, sizeof what, "%c ending block %lu, after %lu plain numbers%s", sign,
                                  static_cast<unsigned long>(j), static_cast<unsigned long>(q),
                                  joined ? ", right after the last" : "");
                    readings +=
                        on_every_path<Capacity>(text, nullptr, 0, most_room, stream_reads(text), what);
                }
            }
        }
    }
    return readings;
}

// A block of n plain numbers (2 to 12), spaces first, then the numbers,
// each of 63 / n bytes with the space after it, every other one negative
// and those of more than 10 digits zero-padded.
std::string blocks_of(std::size_t n) {
    const std::size_t width = (block_size - 1) / n - 1;
    std::string block(block_size - n * (width + 1), ' ');
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t digits = width - k % 2;
        block += k % 2 != 0 ? "-" : "";
        block += digits > 10 ? std::string(digits - 10, '0').append("1234567890")
                             : std::string("1234567890").substr(0, digits);
        block += ' ';
    }
    return block;
}

// A buffer that holds the drawn blocks below whole, with a step of 64
// numbers (the program's are 256).
constexpr std::size_t long_capacity = 16 * block_size;

// Blocks drawn for the bulk reading, 64 bytes each, after the text's first
// number: no bulk read comes before the first refill, so read_number takes
// that number and the bulk read starts right after it, and read_queued's
// blocks lie as drawn. Their counts of ends and of starts lie one either
// side of where a kernel queues a second 16 entries of a kind (a block may
// hold 32) and where a step ends; white space fills whole blocks. Each is
// read in the wide buffer (a step of 8 numbers), the first refill ending at
// each of the first 128 bytes of the blocks and the refills after it whole;
// and in one that holds them whole, with room for all, so that steps of 64
// numbers follow one another, after 0 to 63 spaces (at every offset of a
// block in the buffer). Returns how many readings that made.
// A block of count one-digit numbers (up to 32), each ending in a space.
std::string numbers_block(std::size_t count) {
    return repeated("1 ", count).append(block_size - 2 * count, ' ');
}

std::size_t drawn_blocks() {
    const std::string white = repeated("\t\n\v\f\r ", 11).substr(0, block_size);
    const struct {
        const char* what;
        std::vector<std::string> blocks;
    } cases[] = {
        {"blocks of 16 to 32 numbers",
         {// 16 ends, 17 starts: the 17th number (-12) ends in the next
          // block, and in the wide buffer in the next step.
          repeated(" 123", 14).append(" 12 5 -1"),
          // 17 ends (the first is that number's), 16 starts; 16 ends and
          // 15 starts in its first half.
          std::string("2").append(repeated(" 1", 16)).append(31, ' '),
          // 31 ends, 32 starts: the 32nd number ends in the next block, and
          // in the next step of 64 numbers.
          repeated(" 1", 32),
          // 32 ends, 31 starts; then 32 of each, from the first byte.
          std::string(" ").append(repeated("1 ", 31)).append(" "), repeated("1 ", 32)}},
        {"blocks of 2 to 12 numbers",
         // As many ends and starts as there are numbers, one either side of
         // where a kernel queues more than 2, 6 and 11 entries of a kind.
         {blocks_of(2), blocks_of(3), blocks_of(6), blocks_of(7), blocks_of(11), blocks_of(12)}},
        {"blocks of white space",
         {// None of either: the bulk read goes on past it.
          white,
          // A number, then white space: the next block has none of either
          // where read_plain places it, after the number.
          std::string("5").append(white, 1),
          // No end, one start: its number (12) ends in the next block.
          white.substr(1).append("1"), "2"}},
        // Blocks of 5 to 32 numbers after a step of more than 8 numbers a
        // block, and after one of 8 (in the wide buffer, steps of every
        // density follow one another).
        {"blocks of 7 to 32 numbers, after a dense step",
         {numbers_block(10), numbers_block(10), numbers_block(10), numbers_block(10), numbers_block(10),
          numbers_block(10), numbers_block(10), numbers_block(13), numbers_block(12), numbers_block(17),
          numbers_block(32), numbers_block(8), numbers_block(7)}},
        {"blocks of 7 to 13 numbers, after a step of 8 a block",
         {numbers_block(8), numbers_block(8), numbers_block(8), numbers_block(8), numbers_block(8),
          numbers_block(8), numbers_block(8), numbers_block(8), numbers_block(9), numbers_block(13),
          numbers_block(7), numbers_block(12)}},
    };
    std::size_t readings = 0;
    for (const auto& c : cases) {
        std::string blocks;
        for (const std::string& block : c.blocks) blocks += block;
        const std::string text = std::string("7").append(blocks).append(tail);
        const std::vector<Read> expected = stream_reads(text);
        // The first refill brings the number and first - 1 bytes of the
        // blocks; the next ones as much as the buffer takes.
        std::uint8_t sizes[7];
        std::fill(std::begin(sizes), std::end(sizes), static_cast<std::uint8_t>(wide_capacity - 1));
        for (std::size_t first = 1; first <= wide_capacity; ++first) {
            sizes[0] = static_cast<std::uint8_t>(first - 1);
            readings +=
                on_every_path<wide_capacity>(text, sizes, std::size(sizes), most_room, expected, c.what);
        }
        for (std::size_t spaces = 0; spaces < block_size; ++spaces) {
            const std::string spaced = std::string(spaces, ' ').append(text);
            readings += on_every_path<long_capacity>(spaced, nullptr, 0, long_capacity / 2,
                                                     stream_reads(spaced), c.what);
        }
    }
    return readings;
}

// A step of 64 numbers, 4 a block, then blocks of 5 to 13 (the AVX2 reader
// queues 4 ends of a block after a step of up to 4 a block): such a step
// spans 16 blocks, so a buffer of 4096 bytes holds it and those after it
// whole; read with room for all after 0 to 63 spaces. Returns how many
// readings that made.
std::size_t after_a_sparse_step() {
    constexpr std::size_t capacity = 64 * block_size;
    std::string blocks;
    for (std::size_t i = 0; i < 17; ++i) blocks += numbers_block(4);
    for (const std::size_t count : {5, 8, 13, 4, 7, 3, 12}) blocks += numbers_block(count);
    std::size_t readings = 0;
    for (std::size_t spaces = 0; spaces < block_size; ++spaces) {
        const std::string text = std::string(spaces, ' ').append("7").append(blocks).append(tail);
        readings += on_every_path<capacity>(text, nullptr, 0, capacity / 2, stream_reads(text),
                                            "blocks of 3 to 13 numbers, after a step of 4 a block");
    }
    return readings;
}

}  // namespace

// The path the program takes must be the fastest that the build and the
// processor have: the last available one of reader_paths.
void check_best_path() {
    ReaderPath fastest = ReaderPath::portable;
    for (const ReaderPath path : reader_paths) {
        if (path_available(path)) fastest = path;
    }
    if (best_path() != fastest) {
        std::fprintf(stderr, "the program would take the %s path, not the fastest here, %s\n",
                     path_name(best_path()), path_name(fastest));
        std::abort();
    }
}

// Each path's bulk reads run its own kernel, not another's that gives the
// same numbers (as a path that read_in_bulk left out would): the kernel
// that the reader records (NUMS_KERNEL_HOOK) is the path's own.
void check_own_kernels() {
    for (const ReaderPath path : reader_paths) {
        if (!path_available(path)) continue;
        Input<64> in;
        const std::string_view text = " 1 2 3 ";  // as bulk reads start, never at a digit
        auto source = [text, done = false](char* buf, std::size_t size) mutable {
            const std::size_t n = done ? 0 : std::min(size, text.size());
            std::memcpy(buf, text.data(), n);
            done = true;
            return n;
        };
        if (!more(in, source, in.pos)) std::abort();
        Record records[4];
        last_kernel = "";
        const std::size_t got = read_in_bulk(path, in, records, std::size(records));
        if (got != 3 || std::strcmp(last_kernel, path_name(path)) != 0) {
            std::fprintf(stderr, "the %s path read %lu numbers with the %s kernel\n", path_name(path),
                         static_cast<unsigned long>(got), last_kernel);
            std::abort();
        }
    }
}

// The names of the ways the check reads in bulk here, in the order it takes
// them.
std::vector<const char*> checked_ways() {
    std::vector<const char*> names;
    for (const Way& way : ways_here()) names.push_back(way.name);
    return names;
}

// Runs the fixed check and returns how many readings it made; a difference
// is reported and aborts.
std::size_t check_every_byte() {
    check_best_path();
    check_own_kernels();
    std::size_t readings = 0;
    char what[96];
    for (const char* role : roles) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string case_text = role;
            std::replace(case_text.begin(), case_text.end(), '#', static_cast<char>(byte));
            std::snprintf(what, sizeof what, "byte 0x%02x as # in %s", byte, role);
            readings += every_shift(case_text, what);
        }
    }
    // Every byte after more white space than a block holds, which the
    // kernels skip without classifying: only white space may be passed over,
    // right before the next number or with more than a block of it after.
    for (int byte = 0; byte < 256; ++byte) {
        std::snprintf(what, sizeof what, "byte 0x%02x after a block of white space", byte);
        const std::string white(block_size + 6, ' ');
        const std::string text = std::string("1").append(white).append(1, static_cast<char>(byte));
        readings += every_shift(std::string(text).append("5 6"), what);
        // In a buffer that holds it all: the run after the byte whole.
        readings += every_shift<long_capacity>(std::string(text).append(white).append(white).append("5 6"),
                                               what, long_capacity / 2);
    }
    for (const std::string& role : gap_roles()) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string case_text = role;
            std::replace(case_text.begin(), case_text.end(), '#', static_cast<char>(byte));
            std::snprintf(what, sizeof what, "byte 0x%02x as # between numbers (%lu bytes)", byte,
                          static_cast<unsigned long>(role.size() - 2));
            readings += every_shift(case_text, what);
        }
    }
    for (const std::string& run : digit_runs()) {
        for (const char* sign : {"", "-", "+"}) {
            std::snprintf(what, sizeof what, "the digit run %s%s", sign, run.c_str());
            readings += every_shift(std::string(sign).append(run), what);
        }
    }

    // Leading zeros of every count from 0 to 40, with either sign or none,
    // before a digit, 0, the range's bound and one past it: a number's value
    // and range are those of its digits after its leading zeros.
    for (std::size_t zeros = 0; zeros <= 40; ++zeros) {
        for (const char* sign : {"", "-", "+"}) {
            const bool minus = *sign == '-';
            for (const char* digits :
                 {"7", "0", minus ? "2147483648" : "2147483647", minus ? "2147483649" : "2147483648"}) {
                std::snprintf(what, sizeof what, "%lu leading zeros before %s%s",
                              static_cast<unsigned long>(zeros), sign, digits);
                readings += every_shift(std::string(sign).append(zeros, '0').append(digits), what);
            }
        }
    }
    for (const std::string& run : zero_padded()) {
        for (const char* sign : {"", "-", "+"})
            readings += every_shift(std::string(sign).append(run), "zero-padded");
    }
    // Signs joined and white runs, also in the long buffer, where a bulk
    // read takes steps of 64 numbers one after another.
    for (const std::string& text : joined_signs()) {
        readings += every_shift(text, "signs joined");
        if (text.size() > block_size)
            readings += every_shift<long_capacity>(text, "signs joined", long_capacity / 2);
    }
    for (const char* text : at_the_end) readings += every_shift(text, "at the end", most_room, "");
    for (const std::string& text : white_runs()) {
        readings += every_shift(text, "white runs");
        readings += every_shift<long_capacity>(text, "white runs", long_capacity / 2);
    }

    // Every room, against blocks dense with one-digit numbers: a bulk read
    // may fill the room within a block, or across blocks.
    std::string dense;
    for (std::size_t i = 0; i < 3 * wide_capacity / 2; ++i)
        dense.append({static_cast<char>('0' + i % 10), ' '});
    for (std::size_t room = 1; room <= most_room; ++room) {
        for (std::size_t shift = 0; shift < 4; ++shift) {
            const std::string text = std::string(shift, ' ') + dense;
            readings +=
                on_every_path<wide_capacity>(text, nullptr, 0, room, stream_reads(text), "one-digit numbers");
        }
    }

    // A sign ending a block: in this buffer the refill ends within the block
    // after the sign's, and a step is 8 numbers; in one of 1024 bytes the
    // white space fits whole, and a step is 64 numbers.
    const std::string white_after = std::string(block_size + 1, ' ').append(tail);
    readings += sign_ending_a_block<wide_capacity>(wide_capacity, 1, white_after, false);
    readings += sign_ending_a_block<long_capacity>(1, 3, white_after, false);
    // The same before digits, which the next block holds: after white space,
    // and right after a number. Up to a block of spaces puts the refill's
    // end after the digits, in them and at the sign.
    for (const std::string& digits :
         {std::string("5").append(tail), std::string(18, '0').append("2147483648").append(tail)}) {
        for (const bool joined : {false, true}) {
            readings += sign_ending_a_block<wide_capacity>(block_size, 1, digits, joined);
            readings += sign_ending_a_block<long_capacity>(1, 3, digits, joined);
        }
    }
    readings += drawn_blocks();
    readings += after_a_sparse_step();
    return readings;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t k = std::min<std::size_t>(data[0] & 7u, size - 1);
    const std::size_t room = room_sizes[(data[0] >> 3) & 7u];
    const std::string text(reinterpret_cast<const char*>(data + 1 + k), size - 1 - k);
    on_every_path<small_capacity>(text, data + 1, k, room, stream_reads(text), nullptr);
    return 0;
}
