// Asks how many numbers to add, keeps them in a heap array of Num records
// whose length is known only at run time, and prints their 32-bit wrapping
// sum.
//
// Numbers that the input buffer holds whole are read many at a time, and
// their prompts counted rather than copied (standard_streams.h). Output is
// handed to the system before the program waits for input, after each chunk
// of records stored once reading has stopped, and at the sum and closing
// lines.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

#include "array_pages.h"
#include "reader_paths.h"
#include "standard_streams.h"

namespace {

struct Num {
    std::int32_t value = 0;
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
    Pages pages = array_pages(nums.get(), total * sizeof(Num));
    for (std::size_t i = 0; i < total;) {
        // A bulk read stores at most one record for every two bytes that the
        // buffer holds; the single read after it, one more.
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
