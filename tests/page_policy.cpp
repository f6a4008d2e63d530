// The way each step of the array's pages takes, large pages or small, as
// the times of the steps decide it: each row gives the times, and the way
// expected at each step. The steps take no memory and no time: the times are
// the row's, handed to the page policy in place of the clock's. Then, on
// Linux, the system's own steps on memory of the test's own: each made
// resident whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "../array_pages.h"

namespace {

struct Row {
    const char* name;
    // The times of the steps that take small pages, and of those that take
    // large ones, in nanoseconds, in the order taken; the last one again for
    // every later step of that way. A negative time is the system refusing.
    std::vector<std::int64_t> small;
    std::vector<std::int64_t> large;
    // The way of each step tried, S or L, a count after a letter repeating
    // it; with the steps asked for, where there are more: the rest must not
    // be tried.
    const char* expected;
    std::size_t asked = 0;
};

// "L S2" as "LSS".
std::string expand(const char* ways) {
    std::string out;
    for (const char* c = ways; *c != '\0';) {
        const char way = *c++;
        std::size_t count = 0;
        while (*c >= '0' && *c <= '9') count = count * 10 + static_cast<std::size_t>(*c++ - '0');
        out.append(count == 0 ? 1 : count, way);
        while (*c == ' ') ++c;
    }
    return out;
}

const char* way(char c) { return c == 'L' ? "large pages" : c == 'S' ? "small pages" : "a wrong stretch"; }

// "LSS" as "L S2", the runs that start before step limit.
std::string runs(const std::string& ways, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < ways.size();) {
        if (i >= limit) return out + " ...";
        std::size_t j = i;
        while (j < ways.size() && ways[j] == ways[i]) ++j;
        if (!out.empty()) out += ' ';
        out += ways[i];
        if (j - i > 1) out += std::to_string(j - i);
        i = j;
    }
    return out;
}

// The row's times, in place of the clock and of make_resident: each step
// moves the clock on by the row's next time for the step's way, or is
// refused where that time is negative; the ways taken are kept.
struct RowTimes {
    const Row& row;
    std::string ways;
    std::size_t taken[2] = {};
    std::int64_t clock = 0;
};

struct RowPages {
    RowTimes* times;

    [[nodiscard]] std::int64_t now() const { return times->clock; }
    [[nodiscard]] bool make_resident(char* /*base*/, std::size_t offset, bool large) const {
        auto& t = *times;
        // A step not next after the last one shows as neither way.
        t.ways += offset != t.ways.size() * resident_step ? '?' : large ? 'L' : 'S';
        const auto& of_way = large ? t.row.large : t.row.small;
        const std::int64_t took = of_way[std::min(t.taken[large ? 1 : 0]++, of_way.size() - 1)];
        if (took < 0) return false;
        t.clock += took;
        return true;
    }
};

// The ways that the steps take, the row's times given to the policy: half
// the steps asked for in one call, then all of them, then all again.
std::string ways_taken(const Row& row, std::size_t asked) {
    RowTimes times{row, {}};
    const RowPages system{&times};
    Pages p;
    p.last = asked * resident_step;
    keep_ahead(p, asked / 2 * resident_step, system);
    keep_ahead(p, asked * resident_step, system);
    keep_ahead(p, asked * resident_step, system);
    return times.ways;
}

#if defined(__linux__)
// The system's own steps, as the program takes them, on a mapping of the
// test's own: after each call, every page of the steps asked for so far is
// resident and none past them (mincore, nothing stored). A step made resident
// in part, the rest left to a page fault per page, or one too many fails,
// with large pages or small, whichever the policy takes.
int system_steps() {
    const char* emulator = std::getenv("NUMS_EMULATOR");
    if (emulator != nullptr && *emulator != '\0') {
        std::printf("the system's steps not checked: the emulator (%s) stands between\n", emulator);
        return 0;
    }
    constexpr std::size_t steps = 8;
    const std::size_t size = (steps + 1) * resident_step;
    void* const block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Pages p = array_pages(block, size);
    const std::size_t first = p.next;
    std::vector<unsigned char> resident(size / page);
    int failed = 0;
    for (std::size_t asked = 1; asked <= steps && failed == 0; ++asked) {
        // Every step that starts before the middle of the step asked for.
        keep_ahead(p, first + (asked - 1) * resident_step + resident_step / 2);
        if (p.last == 0) {
            std::printf("the system's steps not checked: it makes no memory resident in one call\n");
            break;
        }
        if (mincore(block, size, resident.data()) != 0) {
            std::perror("mincore");
            failed = 1;
            break;
        }
        const std::size_t end = first + asked * resident_step;
        for (std::size_t at = first; at < p.last; at += page) {
            const bool in = (resident[at / page] & 1U) != 0;
            if (in == (at < end)) continue;
            std::printf("the system's steps: with %zu asked for, the page %zu KiB into step %zu %s\n", asked,
                        (at - first) % resident_step / 1024, (at - first) / resident_step + 1,
                        in ? "is resident, past the steps asked for" : "is not resident");
            failed = 1;
            break;
        }
    }
    if (failed == 0 && p.last != 0) {
        std::printf(
            "the system's steps: after each of %zu calls, every page of the steps asked for resident, "
            "none past them\n",
            steps);
    }
    munmap(block, size);
    return failed;
}
#endif

}  // namespace

int main() {
    const std::vector<Row> rows = {
        {"large pages cheap: small ones tried once, never again", {100}, {10}, "L S L198"},
        {"large pages exactly half as dear as small: small ones still tried",
         {100},
         {50},
         "L S L2 S L2 S L4 S L8 S"},
        {"large pages over half as dear as small: small ones tried at gaps doubling up to 256",
         {100},
         {60},
         "L S L2 S L2 S L4 S L8 S L16 S L32 S L64 S L128 S L256 S L256 S"},
        {"large pages dearer than twice small: large ones tried at gaps doubling up to 256",
         {100},
         {250},
         "L S2 L S4 L S8 L S16 L S32 L S64 L S128 L S256 L S256 L"},
        {"a way's cost the lesser of its last two times: one slow step changes nothing, two switch",
         {100},
         {10, 10, 500, 10, 10, 300, 300},
         "L S L6 S2 L S2 L S4 L"},
        {"the system refusing the first step: nothing more tried", {100}, {-1}, "L", 8},
        {"the system refusing a later step: nothing more tried", {100}, {10, -1}, "L S L", 8},
    };
    int failed = 0;
    for (const Row& row : rows) {
        const std::string expected = expand(row.expected);
        const std::size_t asked = row.asked != 0 ? row.asked : expected.size();
        const std::string got = ways_taken(row, asked);
        if (got == expected) continue;
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        std::printf("row \"%s\": step %zu (of %zu asked for) ", row.name, at + 1, asked);
        if (at == expected.size()) {
            std::printf("tried, where no more must be\n");
        } else if (at == got.size()) {
            std::printf("not tried, where it must take %s\n", way(expected[at]));
        } else {
            std::printf("took %s, where it must take %s\n", way(got[at]), way(expected[at]));
        }
        // Both, up to a little past the first difference.
        std::printf("  - %s\n  + %s\n", runs(expected, at + 24).c_str(), runs(got, at + 24).c_str());
        failed = 1;
    }
    if (failed == 0) std::printf("every row's steps take the ways expected (%zu rows)\n", rows.size());
#if defined(__linux__)
    if (system_steps() != 0) failed = 1;
#endif
    return failed;
}
