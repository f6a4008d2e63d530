// Writes the program's input with every number given: the count, then that
// many numbers, at the speed of the pipe it writes to. The numbers come from a
// block of 65,536 pseudo-random numbers (fixed seed) of every length from 1 to
// 10 digits, about half of them negative and some with a plus sign, one per
// line or several on a line; the block is written again and again, and cut
// after the count's last number. The wrapping sum of what it writes is known
// without writing it:
//
//     gen_numbers COUNT            the input
//     gen_numbers --sum COUNT      the sum line the program must print for it
//     gen_numbers --bytes COUNT    how many bytes the input takes
//
// COUNT is 0 to 2147483647.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

constexpr std::size_t block_numbers = std::size_t{1} << 16;

// splitmix64: small, fast and the same everywhere.
std::uint64_t next_random(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15U);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31U);
}

struct Block {
    std::string text;
    // ends[k]: where the text of the first k numbers ends; sums[k]: their
    // wrapping sum.
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> sums;
};

Block make_block() {
    Block b;
    b.ends.push_back(0);
    b.sums.push_back(0);
    std::uint64_t state = 20;
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < block_numbers; ++k) {
        const std::uint64_t r = next_random(state);
        const unsigned digits = 1 + static_cast<unsigned>(r % 10);
        std::uint64_t low = 1, high = 10;
        for (unsigned d = 1; d < digits; ++d) low *= 10, high *= 10;
        if (digits == 1) low = 0;
        const bool negative = (r >> 8U) % 2 == 1;
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
        if (high - 1 > limit) high = limit + 1;
        const std::uint64_t magnitude = low + next_random(state) % (high - low);
        if (negative) {
            b.text += '-';
        } else if ((r >> 9U) % 16 == 0) {
            b.text += '+';
        }
        b.text += std::to_string(magnitude);
        b.text += (r >> 13U) % 4 == 0 ? ' ' : '\n';
        const auto value = static_cast<std::uint32_t>(magnitude);
        sum += negative ? 0U - value : value;
        b.ends.push_back(b.text.size());
        b.sums.push_back(sum);
    }
    return b;
}

void write_all(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, stdout) != size) {
        std::perror("gen_numbers: write error");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool want_sum = argc == 3 && std::strcmp(argv[1], "--sum") == 0;
    const bool want_bytes = argc == 3 && std::strcmp(argv[1], "--bytes") == 0;
    if (argc != 2 && !want_sum && !want_bytes) {
        std::fprintf(stderr, "usage: gen_numbers [--sum | --bytes] COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const long long parsed = std::strtoll(argv[argc - 1], &end, 10);
    if (*end != 0 || parsed < 0 || parsed > 2147483647) {
        std::fprintf(stderr, "gen_numbers: COUNT must be 0 to 2147483647\n");
        return 2;
    }
    const auto count = static_cast<std::uint64_t>(parsed);
    const Block b = make_block();
    const std::uint64_t whole = count / block_numbers;
    const std::size_t rest = static_cast<std::size_t>(count % block_numbers);
    const std::string head = std::to_string(count) + "\n";

    if (want_sum) {
        // The sum wraps modulo 2^32, as the program's does.
        const auto sum = static_cast<std::uint32_t>(whole * b.sums[block_numbers] + b.sums[rest]);
        const std::int64_t value =
            sum < 0x80000000U ? std::int64_t{sum} : std::int64_t{sum} - (std::int64_t{1} << 32);
        std::printf("The sum is %lld\n", static_cast<long long>(value));
        return 0;
    }
    if (want_bytes) {
        std::printf("%llu\n",
                    static_cast<unsigned long long>(head.size() + whole * b.text.size() + b.ends[rest]));
        return 0;
    }

#if defined(F_SETPIPE_SZ)
    // A wider pipe, as the program asks for its own.
    const int now = fcntl(1, F_GETPIPE_SZ);
    if (now >= 0 && now < (1 << 20)) fcntl(1, F_SETPIPE_SZ, 1 << 20);
#endif
    // The block's text is written straight from it, a whole block per call.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16);
    write_all(head.data(), head.size());
    for (std::uint64_t k = 0; k < whole; ++k) write_all(b.text.data(), b.text.size());
    write_all(b.text.data(), b.ends[rest]);
    if (std::fflush(stdout) != 0) {
        std::perror("gen_numbers: write error");
        return 1;
    }
    return 0;
}
