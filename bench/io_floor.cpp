// The io floor: what the program costs without its number reader. It makes
// the same system calls on the same bytes as the program and does everything
// else the program must do, but parses nothing beyond the count:
// - standard input and output widened to 1 MiB pipes where they are smaller;
// - standard input read with read(2), up to 256 KiB at a time, to its end,
//   any output pending written first, as before each of the program's reads;
// - the count taken from the first whitespace-delimited token (optional sign
//   and digits, clamped to the 32-bit range, anything else gives 0);
// - a heap array of count 4-byte records from calloc, as the program creates
//   it, each record stored into as its share of the input is read, its pages
//   made resident as the program makes them, then summed and given back;
// - the program's transcript, written 256 KiB at a time, the prompts from a
//   block filled once.
// The numbers themselves are never parsed, so the records stored are 0 and
// the transcript says "The sum is 0"; every other byte is the program's.
//
// Without parsing it cannot know how many numbers a read brought, so it owes
// prompts, and stores records, in proportion to the input read so far, taking
// the input's total size from its first argument (the benchmark passes it)
// or, for a regular file, from the file itself; without either, all prompts
// are owed, and all records stored, at the end of input. Linux only: it is a benchmark tool.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "../array_pages.h"
#include "../system_calls.h"

namespace {

constexpr std::size_t block = std::size_t{1} << 18;
constexpr std::string_view prompt = "Enter a number: ";

char out_buf[block];
std::size_t out_len = 0;
std::uint64_t prompts_owed = 0;
char prompt_block[block / prompt.size() * prompt.size()];
char in_buf[block];

struct Num {
    std::int32_t value = 0;
};

// Read once, so that the compiler cannot know that the records stored hold
// 0 already and leave their pages untouched.
volatile std::int32_t stored_value = 0;

void write_all(const char* data, std::size_t size) {
    while (size != 0) {
        const ssize_t n = write(1, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::perror("write error");
            std::exit(1);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void flush() {
    write_all(out_buf, out_len);
    out_len = 0;
    while (prompts_owed != 0) {
        const std::uint64_t n = std::min<std::uint64_t>(prompts_owed, sizeof prompt_block / prompt.size());
        write_all(prompt_block, n * prompt.size());
        prompts_owed -= n;
    }
}

void put(std::string_view text) {
    if (prompts_owed != 0 || text.size() > block - out_len) flush();
    std::memcpy(out_buf + out_len, text.data(), text.size());
    out_len += text.size();
}

// One read, pending output written first; 0 at the end of input or on error.
std::size_t refill() {
    flush();
    for (;;) {
        const ssize_t n = read(0, in_buf, block);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    widen_pipe(0);
    widen_pipe(1);
    for (std::size_t i = 0; i < sizeof prompt_block; i += prompt.size()) std::memcpy(prompt_block + i, prompt.data(), prompt.size());

    std::uint64_t expected_bytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    struct stat st;
    if (expected_bytes == 0 && fstat(0, &st) == 0 && S_ISREG(st.st_mode)) expected_bytes = static_cast<std::uint64_t>(st.st_size);

    put("Dyanmic Memory: Arrays of Instances (Solved)\n");
    put("How many instances of Num would you like to add? ");

    // The count: white space, an optional sign, digits, clamped; 0 if none.
    std::size_t len = refill(), pos = 0;
    std::uint64_t bytes_read = len;
    auto next = [&]() -> int {
        if (pos == len) {
            len = refill();
            pos = 0;
            bytes_read += len;
            if (len == 0) return -1;
        }
        return static_cast<unsigned char>(in_buf[pos++]);
    };
    int c = next();
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = next();
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = next();
    std::int64_t magnitude = 0;
    while (c >= '0' && c <= '9') {
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t{1} << 31);
        c = next();
    }
    const std::int64_t count = negative ? std::max(-magnitude, -(std::int64_t{1} << 31))
                                        : std::min(magnitude, std::int64_t{INT32_MAX});

    Num* nums = nullptr;
    if (count >= 0) {
        const auto n = static_cast<std::size_t>(count);
        nums = static_cast<Num*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(Num)));
        if (nums == nullptr) {
            flush();
            std::fprintf(stderr, "could not allocate an array of %lld instances of Num\n", static_cast<long long>(count));
            return 1;
        }
    }

    // The rest of the input, read to its end; before each read, the prompts
    // for the share of the input read so far are owed.
    const std::uint64_t total = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    std::uint64_t prompted = 0;
    // The records due are stored as their prompts are owed, each after the
    // array's pages ahead of them are made resident as the program makes
    // them: at most one record for every two bytes of the buffer ahead.
    const Num record{stored_value};
    Pages pages = array_pages(nums, total * sizeof(Num));
    auto store = [&](std::uint64_t from, std::uint64_t to) {
        keep_ahead(pages, nums + std::min(total, to + block / 2 + 1));
        std::fill(nums + from, nums + to, record);
    };
    auto owe_share = [&] {
        if (expected_bytes == 0) return;
        const double share = std::min(1.0, static_cast<double>(bytes_read) / static_cast<double>(expected_bytes));
        const auto due = std::min(total, static_cast<std::uint64_t>(share * static_cast<double>(total)));
        if (due > prompted) {
            store(prompted, due);
            prompts_owed += due - prompted;
            prompted = due;
        }
    };
    if (len != 0 && total != 0) {
        for (;;) {
            owe_share();
            len = refill();
            if (len == 0) break;
            bytes_read += len;
        }
    }
    store(prompted, total);
    prompts_owed += total - prompted;

    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < total; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    put("The sum is ");
    put(std::to_string(static_cast<std::int32_t>(sum)));
    put("\n");
    flush();
    std::free(nums);
    put("Done!\n");
    flush();
    return 0;
}
