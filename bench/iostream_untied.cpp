// The dialogue on the standard streams made fast the usual way: std::cin
// untied from std::cout and the streams no longer synchronised with stdio,
// one `std::cin >> n` per number. A baseline for the benchmark.

#include <cstdint>
#include <iostream>

struct Num {
    std::int32_t value = 0;
};

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::cout << "Dyanmic Memory: Arrays of Instances (Solved)\n";
    std::cout << "How many instances of Num would you like to add? ";
    std::int32_t count = 0;
    std::cin >> count;
    Num* nums = count > 0 ? new Num[static_cast<std::size_t>(count)] : nullptr;
    std::int32_t number = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::cout << "Enter a number: ";
        std::cin >> number;
        nums[i].value = number;
    }
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    std::cout << "The sum is " << static_cast<std::int32_t>(sum) << '\n';
    delete[] nums;
    std::cout << "Done!\n";
    return 0;
}
