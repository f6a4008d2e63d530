// The dialogue on C stdio: scanf("%d") per number, printf for the prompts.
// A baseline for the benchmark.

#include <cstdint>
#include <cstdio>

struct Num {
    std::int32_t value = 0;
};

int main() {
    std::printf("Dyanmic Memory: Arrays of Instances (Solved)\n");
    std::printf("How many instances of Num would you like to add? ");
    int count = 0;
    if (std::scanf("%d", &count) != 1) count = 0;
    Num* nums = count > 0 ? new Num[static_cast<std::size_t>(count)] : nullptr;
    int number = 0;
    for (int i = 0; i < count; ++i) {
        std::printf("Enter a number: ");
        if (std::scanf("%d", &number) != 1) number = 0;
        nums[i].value = number;
    }
    std::uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(nums[i].value);
    std::printf("The sum is %d\n", static_cast<std::int32_t>(sum));
    delete[] nums;
    std::printf("Done!\n");
    return 0;
}
