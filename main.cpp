// Asks how many numbers to add, keeps them in a heap array of Num records whose
// length is known only at run time, and prints their 32-bit wrapping sum.
//
// Standard input and output are handled through two buffers of our own
// rather than the standard streams, so that bulk input through pipes costs one
// system call per buffer instead of one per number. Output is handed to the
// system when its buffer is full, before the program waits for input (so every
// prompt is on the screen before its answer is needed), and at the sum and
// closing lines.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

// What differs between systems: reading and writing a descriptor, waiting for
// one that was left non-blocking, and the size of pipes. Each call returns
// what read(2) and write(2) do: a byte count, or -1 with errno set.
#if defined(_WIN32)
#include <io.h>

namespace {

// The C runtime's descriptors in their default text mode, as the platform's
// own streams use them: a line end is written as CR LF, CR LF is read as a
// line end, and Ctrl+Z ends the input.
std::ptrdiff_t read_some(int fd, char* buf, std::size_t size) {
    return _read(fd, buf, static_cast<unsigned>(size));
}
std::ptrdiff_t write_some(int fd, const char* buf, std::size_t size) {
    return _write(fd, buf, static_cast<unsigned>(size));
}
// These descriptors never ask to be tried again later, and pipes keep the
// size they were made with.
void wait_until_ready(int, bool) {}
void widen_pipe(int) {}

}  // namespace
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::ptrdiff_t read_some(int fd, char* buf, std::size_t size) { return read(fd, buf, size); }
std::ptrdiff_t write_some(int fd, const char* buf, std::size_t size) { return write(fd, buf, size); }

// Waits until fd is ready, for a descriptor someone left in non-blocking mode.
void wait_until_ready(int fd, bool for_output) {
    pollfd p{fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0};
    poll(&p, 1, -1);
}

// Larger pipes between this program and its neighbours mean fewer hand-overs
// between the processes, which cost more than the copying itself. A pipe that
// is already as large is left alone; where fd is no pipe, or the system
// refuses or cannot resize pipes, nothing changes.
void widen_pipe([[maybe_unused]] int fd) {
#if defined(F_SETPIPE_SZ)
    constexpr int size = 1 << 20;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && now < size) fcntl(fd, F_SETPIPE_SZ, size);
#endif
}

}  // namespace
#endif

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;

struct Num {
    std::int32_t value = 0;
};

struct Output {
    char buf[1 << 18];
    std::size_t len = 0;
};

// How many bytes a digit scan looks at in one go.
constexpr std::size_t scan_width = 16;

// The bytes read but not yet consumed are buf[pos, len). A zero byte always
// follows them at buf[len], and the buffer has room for a scan past any
// position, so a scan can run ahead without checking the end at every byte.
struct Input {
    char buf[(1 << 18) + scan_width] = {};
    std::size_t pos = 0;
    std::size_t len = 0;
    // Set once a read fails or meets the end of input; every later read then
    // delivers nothing, as a failed input stream does.
    bool stopped = false;
};

void flush(Output& out) {
    std::size_t done = 0;
    while (done < out.len) {
        const std::ptrdiff_t n = write_some(output_fd, out.buf + done, out.len - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            wait_until_ready(output_fd, true);
        } else if (errno != EINTR) {
            // Output that cannot be delivered is a failed run, not a success.
            std::perror("write error");
            std::exit(1);
        }
    }
    out.len = 0;
}

void put(Output& out, std::string_view text) {
    if (text.size() > sizeof out.buf - out.len) flush(out);
    std::memcpy(out.buf + out.len, text.data(), text.size());
    out.len += text.size();
}

// Called once the buffer is used up (pos == len): refills it and sets pos to
// its start, or returns false at the end of input. A read error, standard
// input closed included, counts as the end of input.
bool more(Input& in, Output& out, std::size_t& pos) {
    flush(out);  // the read below may wait for the user
    for (;;) {
        const std::ptrdiff_t n = read_some(input_fd, in.buf, sizeof in.buf - scan_width);
        if (n > 0) {
            pos = 0;
            in.len = static_cast<std::size_t>(n);
            in.buf[in.len] = 0;
            return true;
        }
        if (n < 0 && errno == EAGAIN) {
            wait_until_ready(input_fd, false);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool is_space(char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The 8 bytes at p as one word, the first in the lowest bits, on machines of
// either byte order. Compilers make this one load (byte-reversed where the
// machine is big-endian).
std::uint64_t load_word(const char* p) {
    const auto byte = [p](int i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// How many of the 8 bytes, the first in the lowest bits, are decimal digits
// before the first byte that is not. A byte is a digit when its high nibble
// is 3 both as it is and with 6 added. A carry out of a byte comes only from
// a non-digit, so it cannot hide the first non-digit, which is all that counts.
unsigned leading_digits(std::uint64_t bytes) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0, threes = 0x3030303030303030;
    const std::uint64_t not_digit = ((bytes & high) ^ threes) | (((bytes + 0x0606060606060606) & high) ^ threes);
    return static_cast<unsigned>(std::countr_zero(not_digit)) / 8;  // 8 when all are digits
}

// The value of the first count (0 to 8) digits of the 8 bytes: their low
// nibbles are moved to the end of an 8-digit field with zeros before them,
// then pairs, quads and the two halves are combined.
std::uint64_t digits_value(std::uint64_t bytes, unsigned count) {
    if (count == 0) return 0;
    std::uint64_t v = (bytes & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count));
    v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FF;
    v = (v * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFF;
    return (v * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

struct DigitRun {
    unsigned count;  // 0 to scan_width
    std::uint64_t value;
};

// The run of decimal digits among the scan_width bytes at p, 8 at a time.
// This and read_number are on the per-number path, and inlined so that the
// scan keeps its position in registers; that saves about a tenth of the time.
[[gnu::always_inline]] inline DigitRun digit_run(const char* p) {
    static_assert(scan_width == 16, "two 8-byte words");
    const std::uint64_t first = load_word(p);
    const std::uint64_t second = load_word(p + 8);
    const unsigned count = leading_digits(first);
    if (count < 8) return {count, digits_value(first, count)};
    const unsigned rest = leading_digits(second);
    return {8 + rest, digits_value(first, 8) * powers_of_ten[rest] + digits_value(second, rest)};
}

// Reads one whole number into dst: white space skipped, an optional sign,
// decimal digits. Out of range gives the nearer bound, and no number at all
// gives 0; either stops all further reading, as does the end of input met
// before or right after a number. Once stopped, dst is left as it is.
[[gnu::always_inline]] inline void read_number(Input& in, Output& out, std::int32_t& dst) {
    if (in.stopped) return;
    std::size_t pos = in.pos;
    do {
        while (is_space(in.buf[pos])) ++pos;  // stops at the zero after the data
    } while (pos == in.len && more(in, out, pos));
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
        if (!more(in, out, pos)) {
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

// One block of count zero-valued records, or null if the heap refuses it.
std::unique_ptr<Num[]> create_nums(std::int32_t count) {
    return std::unique_ptr<Num[]>(new (std::nothrow) Num[static_cast<std::size_t>(count)]);
}

// The sum wraps modulo 2^32; adding in unsigned arithmetic keeps that defined.
std::int32_t sum_nums(const Num* nums, std::int32_t count) {
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    return static_cast<std::int32_t>(sum);
}

}  // namespace

int main() {
    widen_pipe(input_fd);
    widen_pipe(output_fd);
    // Static, so that the buffers do not weigh on the stack.
    static Output out;
    static Input in;

    put(out, "Dyanmic Memory: Arrays of Instances (Solved)\n");
    put(out, "How many instances of Num would you like to add? ");
    std::int32_t count = 0;
    read_number(in, out, count);

    // A negative count asks for no instances at all.
    std::unique_ptr<Num[]> nums;
    if (count >= 0) {
        nums = create_nums(count);
        if (!nums) {
            flush(out);
            std::fprintf(stderr, "could not allocate an array of %d instances of Num\n",
                         static_cast<int>(count));
            return 1;
        }
    }

    std::int32_t number = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        put(out, "Enter a number: ");
        read_number(in, out, number);
        nums[i].value = number;
    }

    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, sum_nums(nums.get(), count)).ptr;
    put(out, "The sum is ");
    put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    put(out, "\n");
    flush(out);

    nums.reset();
    put(out, "Done!\n");
    flush(out);
    return 0;
}
