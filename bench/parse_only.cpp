// The number reader alone on numbers in memory: no system calls, and no
// array beyond 1024 records, stored over and over. For each way of reading in
// bulk that the processor has, rounds of reading the whole text (plain
// numbers in bulk, the rest one at a time, as the program reads), the paths
// in turn in every round. Prints a line per path: its name, the best and the
// median round in nanoseconds per number, the count of numbers read and
// their sum (modulo 2^32), which every path must give alike. A first line,
// "copy", times the refills alone (the text copied into the buffer, as
// read(2) would put it there, and nothing read), per number of the text, so
// that the reader's own time is a path's less that.
//
//     parse_only FILE [ROUNDS]
//
// FILE holds numbers as the program reads them (a count among them is one
// more number).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Built against earlier trees' headers too (bench.py --against), where the
// paths were picked in number_reader.h itself.
#if __has_include("../reader_paths.h")
#include "../reader_paths.h"
#else
#include "../number_reader.h"
#endif

namespace {

struct Record {
    std::int32_t value;
};

struct Memory {
    const char* text;
    std::size_t left;
    std::size_t operator()(char* buf, std::size_t size) {
        const std::size_t n = std::min(size, left);
        std::memcpy(buf, text, n);
        text += n;
        left -= n;
        return n;
    }
};

// One reading of the whole text: how many numbers, and their sum.
struct Result {
    std::uint64_t numbers;
    std::uint32_t sum;
};

// Static, so that the buffer does not weigh on the stack.
Input<input_capacity> in;
Record records[1024];

Result read_all(ReaderPath path, const std::string& text) {
    in = Input<input_capacity>{};
    Memory source{text.data(), text.size()};
    Result r{0, 0};
    std::int32_t number = 0;
    while (!in.stopped) {
        const std::size_t got = read_in_bulk(path, in, records, std::size(records));
        for (std::size_t i = 0; i < got; ++i) r.sum += static_cast<std::uint32_t>(records[i].value);
        r.numbers += got;
        if (got == std::size(records)) continue;
        // At the end of the text, with only white space left, there is no
        // number to read.
        if (source.left == 0 && std::all_of(in.buf + in.pos, in.buf + in.len, is_space)) break;
        read_number(in, source, number);
        r.sum += static_cast<std::uint32_t>(number);
        ++r.numbers;
    }
    return r;
}

// The refills of one reading, and nothing read: the time of a round that
// is not the reader's.
void copy_all(const std::string& text) {
    in = Input<input_capacity>{};
    Memory source{text.data(), text.size()};
    while (source(in.buf + in.front, in.capacity) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: parse_only FILE [ROUNDS]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // The paths in turn, round after round, so that the machine's drift
    // falls on all alike: the best round of each, and its median.
    std::vector<ReaderPath> paths;
    for (const ReaderPath path : reader_paths) {
        if (path_available(path)) paths.push_back(path);
    }
    std::vector<std::vector<double>> times(paths.size());
    std::vector<double> copies;
    std::vector<Result> results(paths.size());
    for (int round = 0; round < rounds; ++round) {
        const auto copy_start = std::chrono::steady_clock::now();
        copy_all(text);
        const std::chrono::duration<double, std::nano> copy_took = std::chrono::steady_clock::now() - copy_start;
        copies.push_back(copy_took.count());
        for (std::size_t p = 0; p < paths.size(); ++p) {
            const auto start = std::chrono::steady_clock::now();
            results[p] = read_all(paths[p], text);
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            times[p].push_back(took.count() / static_cast<double>(results[p].numbers));
        }
    }
    const double numbers = results.empty() ? 1.0 : static_cast<double>(results[0].numbers);
    std::sort(copies.begin(), copies.end());
    std::printf("copy %.3f %.3f 0 0\n", copies.front() / numbers, copies[copies.size() / 2] / numbers);
    for (std::size_t p = 0; p < paths.size(); ++p) {
        std::sort(times[p].begin(), times[p].end());
        std::printf("%s %.3f %.3f %llu %u\n", path_name(paths[p]), times[p].front(),
                    times[p][times[p].size() / 2], static_cast<unsigned long long>(results[p].numbers),
                    static_cast<unsigned>(results[p].sum));
    }
    return 0;
}
