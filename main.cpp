// Asks how many numbers to add, keeps them in a heap array of Num records whose
// length is known only at run time, and prints their 32-bit wrapping sum.
//
// Standard input and output are handled through two buffers of our own
// rather than the standard streams, so that bulk input through pipes costs one
// system call per buffer instead of one per number. Output is handed to the
// system when its buffer is full, before the program waits for input (so every
// prompt is on the screen before its answer is needed), and at the sum and
// closing lines.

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

#include "number_reader.h"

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
    char buf[1 << 18] = {};
    std::size_t len = 0;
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

// Standard input as the number reader's source. Pending output is flushed
// first, since the read may wait for the user. A read error, standard input
// closed included, counts as the end of input. Refills are rare, so this is
// kept out of line, away from the per-number path.
struct StandardInput {
    Output& out;

    NUMS_NOINLINE std::size_t operator()(char* buf, std::size_t size) const {
        flush(out);
        for (;;) {
            const std::ptrdiff_t n = read_some(input_fd, buf, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EAGAIN) {
                wait_until_ready(input_fd, false);
            } else if (errno != EINTR) {
                return 0;
            }
        }
    }
};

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
    static Input<input_capacity> in;
    StandardInput source{out};

    put(out, "Dyanmic Memory: Arrays of Instances (Solved)\n");
    put(out, "How many instances of Num would you like to add? ");
    std::int32_t count = 0;
    read_number(in, source, count);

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
        read_number(in, source, number);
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
