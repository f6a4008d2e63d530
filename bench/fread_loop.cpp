// A plain fread and byte-loop reader, the kind a speed-minded C++ programmer
// writes in minutes: input through one large fread buffer, a byte loop for
// white space, sign and digits (64-bit accumulation, no range check), prompts
// through a fully buffered stdout. A baseline for the benchmark, not a
// replacement for the program: it neither clamps nor flushes before reads.

#include <cstdint>
#include <cstdio>

static char in_buf[1 << 20];
static char out_buf[1 << 20];
static std::size_t in_pos = 0, in_len = 0;

static inline int next_byte() {
    if (in_pos == in_len) {
        in_len = std::fread(in_buf, 1, sizeof in_buf, stdin);
        in_pos = 0;
        if (in_len == 0) return -1;
    }
    return static_cast<unsigned char>(in_buf[in_pos++]);
}

static std::int32_t read_int() {
    int c = next_byte();
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = next_byte();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = next_byte();
    }
    std::int64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        c = next_byte();
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

struct Num {
    std::int32_t value = 0;
};

int main() {
    std::setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);
    std::fputs("Dyanmic Memory: Arrays of Instances (Solved)\n", stdout);
    std::fputs("How many instances of Num would you like to add? ", stdout);
    const std::int32_t count = read_int();
    Num* nums = count > 0 ? new Num[static_cast<std::size_t>(count)] : nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        std::fwrite("Enter a number: ", 1, 16, stdout);
        nums[i].value = read_int();
    }
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    std::printf("The sum is %d\n", static_cast<std::int32_t>(sum));
    delete[] nums;
    std::fputs("Done!\n", stdout);
    return 0;
}
