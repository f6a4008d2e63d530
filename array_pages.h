// How the array's pages are made resident: a step of 2 MiB (one large page)
// at a time, aligned, just ahead of the records about to be stored, each step
// in one call rather than one page fault per page; the part of a step at
// either end of the array is left to page faults. Pages never stored into
// still cost nothing.
//
// Each step is timed and takes large pages or small ones, whichever took
// less lately. Large pages cost far less where the system has them ready,
// and far more where it must first compact memory for them; so the way not
// taken is tried again now and then, at gaps that double up to 256 steps
// after each try that changes nothing; small pages are not tried again while
// large ones take less than half as long. A way's cost is the lesser of its
// last two times: a time is only ever made longer by what else the machine
// does, never shorter.
//
// That choice is plain arithmetic on the times of the steps, apart from the
// clock and the call that makes a step resident (SystemPages), so that a
// test can give it times of its own and see the way each step takes.

#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "system_calls.h"

inline constexpr std::size_t resident_step = std::size_t{1} << 21;

struct Pages {
    char* base = nullptr;
    // Offsets from base: the next step to make resident, and the end of the
    // last whole step.
    std::size_t next = 0;
    std::size_t last = 0;
    // The last two times of a step, in nanoseconds, with small pages and
    // with large ones; 0 for none yet.
    std::int64_t took[2][2] = {};
    bool large = false;
    unsigned until_retry = 2;
    unsigned gap = 2;
};

// The pages of a block of size bytes.
inline Pages array_pages(void* block, std::size_t size) {
    Pages p;
    p.base = static_cast<char*>(block);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    p.next = (resident_step - start % resident_step) % resident_step;
    p.last = size < p.next ? p.next : size - (start + size) % resident_step;
    return p;
}

inline std::int64_t cost(const Pages& p, bool large) {
    const auto& t = p.took[large ? 1 : 0];
    return t[1] == 0 ? t[0] : std::min(t[0], t[1]);
}

// What the page policy asks of the system: the time, and a step made
// resident (false where the system refuses). The program's are the clock and
// make_resident; a test gives times of its own.
struct SystemPages {
    static std::int64_t now() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    }
    static bool make_resident(char* base, std::size_t offset, bool large) {
        return ::make_resident(base + offset, resident_step, large);
    }
};

// Makes resident every step that starts before the offset want. Once the
// system refuses, nothing more is tried.
template <typename System = SystemPages>
inline void keep_ahead(Pages& p, std::size_t want, System system = {}) {
    while (p.next < std::min(p.last, want)) {
        bool large = p.large;
        if (cost(p, !large) == 0 || p.until_retry == 0) {
            large = !large;
            p.until_retry = p.gap;
            p.gap = std::min(p.gap * 2, 256U);
        } else if (!large || 2 * cost(p, true) >= cost(p, false)) {
            // Small pages cost about the same whatever the state of memory,
            // and large ones that grow dearer show it in their own steps.
            --p.until_retry;
        }
        const std::int64_t start = system.now();
        if (!system.make_resident(p.base, p.next, large)) {
            p.last = 0;
            return;
        }
        auto& t = p.took[large ? 1 : 0];
        t[1] = t[0];
        t[0] = std::max<std::int64_t>(system.now() - start, 1);
        p.next += resident_step;
        // A change of way starts the gaps afresh.
        if (cost(p, !p.large) != 0 && cost(p, !p.large) < cost(p, p.large)) {
            p.large = !p.large;
            p.gap = 2;
            p.until_retry = 2;
        }
    }
}

// Makes resident every step that starts before upto.
inline void keep_ahead(Pages& p, const void* upto) {
    keep_ahead(p, static_cast<std::size_t>(static_cast<const char*>(upto) - p.base));
}
