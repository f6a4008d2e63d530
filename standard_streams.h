// Standard input and output through two buffers of our own rather than the
// C++ streams, so that bulk input through pipes costs one system call per
// buffer instead of one per number. Output is handed to the system before
// each read of input, since the read may wait for the user; so every prompt
// is on the screen before its answer is needed.
//
// Every number prompt is the same 16 bytes: they are counted rather than
// copied, and written from a block of prompts filled as far as a write has
// needed.

#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "number_reader.h"
#include "system_calls.h"

inline constexpr int input_fd = 0;
inline constexpr int output_fd = 1;

inline constexpr std::string_view prompt = "Enter a number: ";

// Text other than the prompts: the title with the count prompt (95 bytes),
// then the sum line, then the closing line, each flushed before the next
// comes; every text put fits it.
struct Output {
    char buf[128] = {};
    std::size_t len = 0;
    // Number prompts owed after the buffer's bytes.
    std::size_t prompts = 0;
};

// Up to 256 KiB of prompts: owed prompts go out in writes of that size, few
// enough that their cost is the copying alone. A small run touches one page
// of the block, not 64.
struct Prompts {
    static constexpr std::size_t count = (std::size_t{1} << 18) / prompt.size();
    char text[count * prompt.size()] = {};
    std::size_t filled = 0;  // prompts in text so far
};

inline void write_all(const char* data, std::size_t size) {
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

inline void flush(Output& out) {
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
inline void put(Output& out, std::string_view text) {
    if (out.prompts != 0 || text.size() > sizeof out.buf - out.len) flush(out);
    std::memcpy(out.buf + out.len, text.data(), text.size());
    out.len += text.size();
}

// Standard input as the number reader's source, pending output flushed
// first. A read error, standard input closed included, counts as the end of
// input. Refills are rare, so this is kept out of line, away from the
// per-number path.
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
