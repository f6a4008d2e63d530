// Runs the reader check once on each file named, or on each file in each
// folder named: a fuzzer's corpus and crash files, replayed by any compiler
// on any system. With --every-byte instead, runs the fixed check of every
// byte value in every role. Prints how many it ran, and on which reading
// paths: the program's paths that this build and processor have. With --paths, names the program's paths
// here, one a line, once it has checked that the program would take the last of them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../reader_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::size_t check_every_byte();
void check_best_path();
std::vector<const char*> checked_ways();

namespace {

bool replay(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

void print_paths() {
    std::printf(" on the paths");
    for (const char* name : checked_ways()) std::printf(" %s", name);
    std::printf(", no difference\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--paths") == 0) {
        check_best_path();
        for (const ReaderPath path : reader_paths) {
            if (path_available(path)) std::printf("%s\n", path_name(path));
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--every-byte") == 0) {
        std::printf("every byte in every role: %lu readings", static_cast<unsigned long>(check_every_byte()));
        print_paths();
        return 0;
    }
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(argv[i], error)) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
        if (error) {
            std::fprintf(stderr, "cannot read the folder %s\n", argv[i]);
            return 1;
        }
        for (const auto& file : files) {
            if (!replay(file)) {
                std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
                return 1;
            }
            ++count;
        }
    }
    std::printf("%d inputs replayed", count);
    print_paths();
    return count == 0;
}
