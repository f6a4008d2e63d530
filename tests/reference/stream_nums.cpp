// The straightforward version of the program, on the standard streams: std::cin
// tied to std::cout, so every read flushes the prompt before it. The tests
// compare the program against it byte for byte; the benchmark times it.
// It answers the same open points as the program: count and holding number
// start at 0, a negative count allocates nothing, the sum wraps unsigned.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>

struct Num {
    std::int32_t value = 0;
};

int main() {
    std::cout << "Dyanmic Memory: Arrays of Instances (Solved)\n";
    std::cout << "How many instances of Num would you like to add? ";
    std::int32_t count = 0;
    std::cin >> count;

    Num* nums = nullptr;
    if (count >= 0) {
        nums = new (std::nothrow) Num[static_cast<std::size_t>(count)];
        if (!nums) {
            std::cout.flush();
            std::fprintf(stderr, "could not allocate an array of %d instances of Num\n", count);
            return 1;
        }
    }

    std::int32_t number = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::cout << "Enter a number: ";
        std::cin >> number;
        nums[i].value = number;
    }

    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    std::cout << "The sum is " << static_cast<std::int32_t>(sum) << std::endl;

    delete[] nums;
    std::cout << "Done!" << std::endl;
    return 0;
}
