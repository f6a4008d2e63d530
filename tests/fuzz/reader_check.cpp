// The number reader against the standard library's own reading of the same
// bytes, for the fuzzer and for replaying saved inputs.
//
// An input is: one byte whose low three bits give k and whose next three give
// r, then k bytes of chunk sizes (each byte value plus one, used in turn and
// then again), then the text. The reader gets the text from memory in chunks
// of those sizes, so that any byte can fall on a refill and a refill can hold
// only white space; with k = 0 it comes in pieces as large as a refill may
// be. The reader's buffer here is small, so that chunks (1 to 256 bytes) can
// fill it exactly.
//
// The text is read as the program reads it, once for each way of reading in
// bulk that this build and processor have: in turn, a bulk read of the plain
// numbers the buffer holds (at most room_sizes[r] of them), then one number
// on its own. Read after read, the value delivered and whether reading has
// stopped must match std::istringstream >> std::int32_t, each side's variable
// keeping its value when a read delivers nothing, up to one read past the
// stop. The first difference is reported and aborts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "../../number_reader.h"

namespace {

using SmallInput = Input<64>;

// How many numbers one bulk read may store, by r.
constexpr std::size_t room_sizes[8] = {64, 1, 2, 3, 5, 7, 13, 31};

struct Record {
    std::int32_t value;
};

struct Chunks {
    const char* data_start = nullptr;  // where a refill must put its bytes, at most the capacity of them
    const std::uint8_t* sizes = nullptr;
    std::size_t size_count = 0;
    const char* text = nullptr;
    std::size_t left = 0;
    std::size_t next = 0;

    std::size_t operator()(char* buf, std::size_t capacity) {
        if (buf != data_start || capacity > SmallInput::capacity) {
            std::fprintf(stderr, "a refill of %lu bytes at offset %ld, not %lu at offset 0\n",
                         static_cast<unsigned long>(capacity), static_cast<long>(buf - data_start),
                         static_cast<unsigned long>(SmallInput::capacity));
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

struct Check {
    const std::uint8_t* data;
    std::size_t k;
    std::size_t room;
    const std::string& text;
    ReaderPath path;

    [[noreturn]] void fail(int read, bool in_bulk, std::int32_t ours, bool stopped, std::int32_t expected,
                           bool expected_stopped) const {
        std::fprintf(stderr, "%s path, read %d (%s) of \"", path_name(path), read,
                     in_bulk ? "in bulk" : "one number");
        show(text);
        std::fprintf(stderr, k ? "\" in chunks of" : "\" in whole refills");
        for (std::size_t i = 0; i < k; ++i) std::fprintf(stderr, " %d", data[1 + i] + 1);
        std::fprintf(stderr, "%s, at most %lu in bulk: the reader gave %ld%s, the stream %ld%s\n",
                     k ? " bytes" : "", static_cast<unsigned long>(room), static_cast<long>(ours),
                     stopped ? " and stopped" : "", static_cast<long>(expected),
                     expected_stopped ? " and stopped" : "");
        std::abort();
    }

    void run() const {
        SmallInput in;
        Chunks source{in.buf + SmallInput::front, data + 1, k, text.data(), text.size()};
        std::istringstream expected_stream(text);
        Record records[room_sizes[0]];

        std::int32_t ours = 0;
        std::int32_t expected = 0;
        for (int reads = 1;;) {
            const std::size_t got = read_in_bulk(path, in, records, room);
            if (got > room) {
                std::fprintf(stderr, "%s path: %lu numbers read in bulk, room for %lu\n", path_name(path),
                             static_cast<unsigned long>(got), static_cast<unsigned long>(room));
                std::abort();
            }
            for (std::size_t i = 0; i < got; ++i, ++reads) {
                expected_stream >> expected;
                ours = records[i].value;
                if (ours != expected || in.stopped || !expected_stream.good())
                    fail(reads, true, ours, in.stopped, expected, !expected_stream.good());
            }
            // As in the program, the number that ends a bulk read is read on
            // its own.
            const bool was_stopped = in.stopped;
            read_number(in, source, ours);
            expected_stream >> expected;
            const bool expected_stopped = !expected_stream.good();
            if (ours != expected || in.stopped != expected_stopped)
                fail(reads, false, ours, in.stopped, expected, expected_stopped);
            if (was_stopped) return;  // one read past the stop, which must deliver nothing
            ++reads;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t k = std::min<std::size_t>(data[0] & 7u, size - 1);
    const std::size_t room = room_sizes[(data[0] >> 3) & 7u];
    const std::string text(reinterpret_cast<const char*>(data + 1 + k), size - 1 - k);
    for (const ReaderPath path : reader_paths) {
        if (path_available(path)) Check{data, k, room, text, path}.run();
    }
    return 0;
}
