// The number reader against the standard library's own reading of the same
// bytes, for the fuzzer and for replaying saved inputs.
//
// An input is: one byte whose low three bits give k, then k bytes of chunk
// sizes (each byte value plus one, used in turn and then again), then the
// text. The reader gets the text from memory in chunks of those sizes, so
// that any byte can fall on a refill and a refill can hold only white space;
// with k = 0 it comes in pieces as large as a refill may be. The reader's
// buffer here is small, so that chunks (1 to 256 bytes) can fill it exactly.
// Read after read, the value delivered and whether reading has stopped must
// match std::istringstream >> std::int32_t, each side's variable keeping its
// value when a read delivers nothing, up to one read past the stop. The first difference is reported and
// aborts.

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

struct Chunks {
    const char* buf_start = nullptr;  // the reader's buffer, which a refill must stay within
    const std::uint8_t* sizes = nullptr;
    std::size_t size_count = 0;
    const char* text = nullptr;
    std::size_t left = 0;
    std::size_t next = 0;

    std::size_t operator()(char* buf, std::size_t capacity) {
        // A refill asked for past the reader's capacity would leave no room
        // for the scan after the data.
        if (buf < buf_start || buf + capacity > buf_start + SmallInput::capacity) {
            std::fprintf(stderr, "a refill of %lu bytes at offset %ld, past the capacity of %lu\n",
                         static_cast<unsigned long>(capacity), static_cast<long>(buf - buf_start),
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t k = std::min<std::size_t>(data[0] & 7u, size - 1);
    const std::string text(reinterpret_cast<const char*>(data + 1 + k), size - 1 - k);
    SmallInput in;
    Chunks source{in.buf, data + 1, k, text.data(), text.size()};
    std::istringstream expected_stream(text);

    std::int32_t ours = 0;
    std::int32_t expected = 0;
    for (int reads = 1;; ++reads) {
        const bool was_stopped = in.stopped;
        read_number(in, source, ours);
        expected_stream >> expected;
        const bool expected_stopped = !expected_stream.good();
        if (ours != expected || in.stopped != expected_stopped) {
            std::fprintf(stderr, "read %d of \"", reads);
            show(text);
            std::fprintf(stderr, k ? "\" in chunks of" : "\" in whole refills");
            for (std::size_t i = 0; i < k; ++i) std::fprintf(stderr, " %d", data[1 + i] + 1);
            if (k) std::fprintf(stderr, " bytes");
            std::fprintf(stderr, ": the reader gave %ld%s, the stream %ld%s\n", static_cast<long>(ours),
                         in.stopped ? " and stopped" : "", static_cast<long>(expected),
                         expected_stopped ? " and stopped" : "");
            std::abort();
        }
        if (was_stopped) return 0;  // one read past the stop, which must deliver nothing
    }
}
