// Asks how many numbers to add, keeps them in a heap array of Num records whose
// length is known only at run time, and prints their 32-bit wrapping sum.
//
// Standard input and output are handled through two small buffers of our own
// rather than the standard streams, so that bulk input through pipes costs one
// system call per buffer instead of one per number. Output is handed to the
// system when its buffer is full, before the program waits for input (so every
// prompt is on the screen before its answer is needed), and at the sum and
// closing lines.

#include <poll.h>
#include <unistd.h>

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

struct Num {
    std::int32_t value = 0;
};

struct Output {
    char buf[1 << 16];
    std::size_t len = 0;
};

struct Input {
    char buf[1 << 16];
    std::size_t pos = 0;
    std::size_t len = 0;
    // Set once a read fails or meets the end of input; every later read then
    // delivers nothing, as a failed input stream does.
    bool stopped = false;
};

// Waits until fd is ready, for a descriptor someone left in non-blocking mode.
void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    poll(&p, 1, -1);
}

void flush(Output& out) {
    std::size_t done = 0;
    while (done < out.len) {
        const ssize_t n = write(STDOUT_FILENO, out.buf + done, out.len - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            wait_for(STDOUT_FILENO, POLLOUT);
        } else if (errno != EINTR) {
            // Output that cannot be delivered is a failed run, not a success.
            std::fprintf(stderr, "write error: %s\n", std::strerror(errno));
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

// The next input byte, left unconsumed, or -1 at the end of input. A read
// error, standard input closed included, counts as the end of input.
int peek(Input& in, Output& out) {
    if (in.pos < in.len) return static_cast<unsigned char>(in.buf[in.pos]);
    flush(out);  // the read below may wait for the user
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, in.buf, sizeof in.buf);
        if (n > 0) {
            in.pos = 0;
            in.len = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(in.buf[0]);
        }
        if (n < 0 && errno == EAGAIN) {
            wait_for(STDIN_FILENO, POLLIN);
        } else if (n == 0 || errno != EINTR) {
            return -1;
        }
    }
}

// Reads one whole number into dst: white space skipped, an optional sign,
// decimal digits. Out of range gives the nearer bound, and no number at all
// gives 0; either stops all further reading, as does the end of input met
// before or right after a number. Once stopped, dst is left as it is.
void read_number(Input& in, Output& out, std::int32_t& dst) {
    if (in.stopped) return;
    int c = peek(in, out);
    while (c == ' ' || (c >= '\t' && c <= '\r')) {
        ++in.pos;
        c = peek(in, out);
    }
    if (c < 0) {
        in.stopped = true;
        return;
    }
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        ++in.pos;
        c = peek(in, out);
    }
    constexpr std::uint64_t most_negative = 2147483648u;
    bool any_digit = false;
    std::uint64_t magnitude = 0;  // saturates just past the range
    while (c >= '0' && c <= '9') {
        any_digit = true;
        if (magnitude <= most_negative) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        ++in.pos;
        c = peek(in, out);
    }
    if (!any_digit) {
        dst = 0;
        in.stopped = true;
    } else if (magnitude > (negative ? most_negative : most_negative - 1)) {
        dst = negative ? INT32_MIN : INT32_MAX;
        in.stopped = true;
    } else {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        dst = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        if (c < 0) in.stopped = true;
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

int main() {
    Output out;
    Input in;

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
