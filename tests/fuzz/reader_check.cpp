// The number reader against the standard library's own reading of the same
// bytes, for the fuzzer and for replaying saved inputs.
//
// An input is: one byte whose low three bits give k, then k bytes of chunk
// sizes (each byte value plus one, used in turn and then again), then the
// text. The reader gets the text from memory in chunks of those sizes, so
// that any byte can fall on a refill and a refill can hold only white space;
// with k = 0 it comes in one piece. Read after read, the value delivered and
// whether reading has stopped must match std::istringstream >> std::int32_t,
// each side's variable keeping its value when a read delivers nothing, up to
// one read past the stop. The first difference is reported and aborts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "../../number_reader.h"

namespace {

struct Chunks {
    const std::uint8_t* sizes;
    std::size_t size_count;
    const char* text;
    std::size_t left;
    std::size_t next = 0;

    std::size_t operator()(char* buf, std::size_t capacity) {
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
    Chunks source{data + 1, k, text.data(), text.size()};

    static Input in;  // large, so kept from run to run and emptied here
    in.pos = in.len = 0;
    in.buf[0] = 0;
    in.stopped = false;
    std::istringstream expected_stream(text);

    std::int32_t ours = 0;
    std::int32_t expected = 0;
    for (int read = 1;; ++read) {
        const bool was_stopped = in.stopped;
        read_number(in, source, ours);
        expected_stream >> expected;
        const bool expected_stopped = !expected_stream.good();
        if (ours != expected || in.stopped != expected_stopped) {
            std::fprintf(stderr, "read %d of \"", read);
            show(text);
            std::fprintf(stderr, k ? "\" in chunks of" : "\" in one piece");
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
