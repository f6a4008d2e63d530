// Asks how many numbers to add, keeps them in a heap array of Num records whose
// length is known only at run time, and prints their 32-bit wrapping sum.
//
// Standard input and output are handled through two buffers of our own
// rather than the standard streams, so that bulk input through pipes costs one
// system call per buffer instead of one per number. Numbers that the input
// buffer holds whole are read many at a time, and their prompts, all the same
// 16 bytes, are counted and written from a block filled as far as they need.
// Output is handed to the system before the program waits for input (so every
// prompt is on the screen before its answer is needed), after each chunk of
// records stored once reading has stopped, and at the sum and closing lines.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "number_reader.h"

// What differs between systems: reading and writing a descriptor, waiting for
// one that was left non-blocking, the size of pipes, and making the array's
// pages resident. Each call returns what read(2) and write(2) do: a byte
// count, or -1 with errno set.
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
// Pages come as the system gives them.
bool make_resident(char*, std::size_t, bool) { return false; }

}  // namespace
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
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
// between the processes of a long run, which cost more than the copying
// itself. A pipe that is already as large is left alone; where fd is no pipe,
// or the system refuses or cannot resize pipes, nothing changes.
void widen_pipe([[maybe_unused]] int fd) {
#if defined(F_SETPIPE_SZ)
    constexpr int size = 1 << 20;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && now < size) fcntl(fd, F_SETPIPE_SZ, size);
#endif
}

// The array's pages are made resident a stretch at a time, just ahead of the
// records being stored, each stretch in one call rather than one page fault
// per page at its first store. With large set, the stretch (one whole large
// page, aligned) is first asked for large pages. Returns false where the
// system refuses the call (Linux before 5.14) or has none: the pages then
// come one fault at a time, as they always may.
bool make_resident([[maybe_unused]] char* stretch, [[maybe_unused]] std::size_t size,
                   [[maybe_unused]] bool large) {
#if defined(MADV_POPULATE_WRITE) && !defined(NUMS_PLAIN_PAGES)
#if defined(MADV_HUGEPAGE)
    if (large) madvise(stretch, size, MADV_HUGEPAGE);
#endif
    return madvise(stretch, size, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
    return false;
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

constexpr std::string_view prompt = "Enter a number: ";

// Text other than the prompts: the title with the count prompt (95 bytes),
// then the sum line, then the closing line, each flushed before the next
// comes; every text put fits it.
struct Output {
    char buf[128] = {};
    std::size_t len = 0;
    // Number prompts owed after the buffer's bytes.
    std::size_t prompts = 0;
};

// Up to 256 KiB of prompts, one after another: owed prompts go out in writes
// of that size, few enough that their cost is the copying alone. The block is
// filled only as far as a write has needed, so that a small run touches one
// page of it, not 64.
struct Prompts {
    static constexpr std::size_t count = (std::size_t{1} << 18) / prompt.size();
    char text[count * prompt.size()] = {};
    std::size_t filled = 0;  // prompts in text so far
};

void write_all(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::ptrdiff_t n = write_some(output_fd, data + done, size - done);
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
}

void flush(Output& out) {
    write_all(out.buf, out.len);
    out.len = 0;
    static Prompts block;
    for (const std::size_t needed = std::min(out.prompts, block.count); block.filled < needed; ++block.filled)
        std::memcpy(block.text + block.filled * prompt.size(), prompt.data(), prompt.size());
    while (out.prompts != 0) {
        const std::size_t n = std::min(out.prompts, block.count);
        write_all(block.text, n * prompt.size());
        out.prompts -= n;
    }
}

// Text goes after any prompts owed, so those are written first.
void put(Output& out, std::string_view text) {
    if (out.prompts != 0 || text.size() > sizeof out.buf - out.len) flush(out);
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

// The records live in one block from calloc. Num is an aggregate of one
// integer, so zeroed memory holds records of value 0 without a pass over
// them, and the large blocks that come straight from the system are zero
// already, their pages untouched until used. The records need no tear-down,
// so giving the block back is all that releasing them takes.
static_assert(std::is_aggregate_v<Num> && std::is_trivially_destructible_v<Num>);
struct ReleaseNums {
    void operator()(Num* nums) const { std::free(nums); }  // NOLINT(cppcoreguidelines-no-malloc)
};
using Nums = std::unique_ptr<Num[], ReleaseNums>;

// One block of count zero-valued records, or null if the heap refuses it.
Nums create_nums(std::int32_t count) {
    const auto n = static_cast<std::size_t>(count);
    // Room for one record at least: calloc may answer a request for none
    // with null, which would read as refused. Nums holds the block from the
    // start, which tidy's check of calloc and free cannot see.
    void* const block = std::calloc(std::max<std::size_t>(n, 1), sizeof(Num));  // NOLINT(*-no-malloc)
    return Nums(static_cast<Num*>(block));
}

// The array's pages, made resident a step of 2 MiB (one large page) at a
// time, aligned, just ahead of the records about to be stored; the part of a
// step at either end of the array is left to page faults. Each step is timed
// and takes large pages or small ones, whichever took less lately. Large
// pages cost far less where the system has them ready, and far more where it
// must first compact memory for them; so the way not taken is tried again now
// and then, at gaps that double up to 256 steps after each try that changes
// nothing. A way's cost is the lesser of its last two times: a time is only
// ever made longer by what else the machine does, never shorter.
constexpr std::size_t resident_step = std::size_t{1} << 21;

struct Pages {
    char* base = nullptr;
    // Offsets from base: the next step to make resident, and the end of the
    // last whole step.
    std::size_t next = 0;
    std::size_t last = 0;
    // The last two times of a step, in nanoseconds, with small pages and
    // with large ones; 0 for none yet.
    std::int64_t took[2][2] = {};
    bool large = false;
    unsigned until_retry = 2;
    unsigned gap = 2;
};

Pages array_pages(Num* nums, std::size_t count) {
    Pages p;
    p.base = reinterpret_cast<char*>(nums);
    const auto start = reinterpret_cast<std::uintptr_t>(nums);
    const std::size_t end = count * sizeof(Num);
    p.next = (resident_step - start % resident_step) % resident_step;
    p.last = end < p.next ? p.next : end - (start + end) % resident_step;
    return p;
}

std::int64_t now_ns() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

std::int64_t cost(const Pages& p, bool large) {
    const auto& t = p.took[large ? 1 : 0];
    return t[1] == 0 ? t[0] : std::min(t[0], t[1]);
}

// Makes resident every step that starts before the record upto. Once the
// system refuses, nothing more is tried.
void keep_ahead(Pages& p, const Num* upto) {
    const auto want = static_cast<std::size_t>(reinterpret_cast<const char*>(upto) - p.base);
    while (p.next < std::min(p.last, want)) {
        bool large = p.large;
        if (cost(p, !large) == 0 || p.until_retry == 0) {
            large = !large;
            p.until_retry = p.gap;
            p.gap = std::min(p.gap * 2, 256U);
        } else {
            --p.until_retry;
        }
        const std::int64_t start = now_ns();
        if (!make_resident(p.base + p.next, resident_step, large)) {
            p.last = 0;
            return;
        }
        auto& t = p.took[large ? 1 : 0];
        t[1] = t[0];
        t[0] = std::max<std::int64_t>(now_ns() - start, 1);
        p.next += resident_step;
        // The way to take from now on; a change starts the gaps afresh.
        const bool better = cost(p, !p.large) != 0 && cost(p, !p.large) < cost(p, p.large);
        if (better) {
            p.large = !p.large;
            p.gap = 2;
            p.until_retry = 2;
        }
    }
}

// The sum wraps modulo 2^32; adding in unsigned arithmetic keeps that defined.
std::int32_t sum_nums(const Num* nums, std::int32_t count) {
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    return static_cast<std::int32_t>(sum);
}

}  // namespace

int main() {
    // Static, so that the buffers do not weigh on the stack.
    static Output out;
    static Input<input_capacity> in;
    const ReaderPath path = best_path();
    StandardInput source{out};

    put(out, "Dyanmic Memory: Arrays of Instances (Solved)\n");
    put(out, "How many instances of Num would you like to add? ");
    std::int32_t count = 0;
    read_number(in, source, count);
    // Wider pipes pay only where more prompts are owed than a pipe holds as
    // made (64 KiB on Linux); a small run does without the system calls.
    if (count > 4096) {
        widen_pipe(input_fd);
        widen_pipe(output_fd);
    }

    // A negative count asks for no instances at all.
    Nums nums;
    if (count >= 0) {
        nums = create_nums(count);
        if (!nums) {
            flush(out);
            std::fprintf(stderr, "could not allocate an array of %d instances of Num\n",
                         static_cast<int>(count));
            return 1;
        }
    }

    // Numbers that the input buffer holds whole are read in bulk; the one
    // that ends a bulk read is not such a number, and is read on its own,
    // refilling the buffer if need be. Each number's prompt is owed before it
    // is read, so it is written before any wait.
    std::int32_t number = 0;
    const std::size_t total = count > 0 ? static_cast<std::size_t>(count) : 0;
    // A bulk read stores at most one record for every two bytes that the
    // buffer holds; the single read after it, one more.
    Pages pages = array_pages(nums.get(), total);
    for (std::size_t i = 0; i < total;) {
        keep_ahead(pages, nums.get() + i + std::min(total - i, (in.len - in.pos) / 2 + 1));
        const std::size_t got = read_in_bulk(path, in, nums.get() + i, total - i);
        out.prompts += got;
        i += got;
        if (i == total) break;
        if (got != 0) number = nums[i - 1].value;
        out.prompts += 1;
        read_number(in, source, number);
        nums[i++].value = number;
        if (in.stopped) {
            // Every later read delivers nothing: the rest repeat this number.
            // They are stored a block of prompts at a time, each block's
            // prompts written after it, so that the output flows all along.
            // Records not stored yet hold 0, so a 0 needs no storing.
            while (i < total) {
                const std::size_t n = std::min(total - i, Prompts::count);
                if (number != 0) {
                    keep_ahead(pages, nums.get() + i + n);
                    std::fill_n(nums.get() + i, n, Num{number});
                }
                out.prompts += n;
                flush(out);
                i += n;
            }
        }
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
