// A preloadable library (LD_PRELOAD, glibc) that makes read(2) on descriptor 0
// and write(2) on descriptor 1 misbehave as the system allows them to: fail
// with EINTR, fail with EAGAIN, or move fewer bytes than asked (1 to n).
//
// FLAKY_IO_SEED seeds the choices and FLAKY_IO_PERCENT is how many calls in a
// hundred misbehave (30 unless set); each misbehaving call picks one of the
// three at random. Other descriptors, and calls of zero bytes, pass through.
// With FLAKY_IO_TRACE naming a file, the process writes there at its exit how
// many calls misbehaved, so that a test can see the library was loaded at
// all (a static program loads none, and ignores LD_PRELOAD).

// The library defines read and write themselves, which the C library's
// checked inline forms of them would clash with.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);

struct State {
    std::uint64_t random = 0;
    unsigned percent = 30;
    ReadFn real_read = nullptr;
    WriteFn real_write = nullptr;
    unsigned long misbehaved = 0;
};

void write_trace();

State& state() {
    static State s = [] {
        State init;
        if (const char* seed = std::getenv("FLAKY_IO_SEED")) init.random = std::strtoull(seed, nullptr, 10);
        if (const char* percent = std::getenv("FLAKY_IO_PERCENT"))
            init.percent = static_cast<unsigned>(std::strtoul(percent, nullptr, 10));
        init.real_read = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
        init.real_write = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
        if (std::getenv("FLAKY_IO_TRACE") != nullptr) std::atexit(write_trace);
        return init;
    }();
    return s;
}

// Writes the count of misbehaving calls to FLAKY_IO_TRACE, at exit.
void write_trace() {
    const char* path = std::getenv("FLAKY_IO_TRACE");
    const int fd = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%lu\n", state().misbehaved);
    state().real_write(fd, text, static_cast<size_t>(n));
    close(fd);
}

// splitmix64: small, and the same sequence for the same seed everywhere.
std::uint64_t next(State& s) {
    std::uint64_t z = (s.random += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// How many bytes the call may move, or 0 when it is to fail with errno set.
size_t allowance(State& s, size_t size) {
    if (size == 0 || next(s) % 100 >= s.percent) return size;
    ++s.misbehaved;
    switch (next(s) % 3) {
        case 0:
            errno = EINTR;
            return 0;
        case 1:
            errno = EAGAIN;
            return 0;
        default:
            return 1 + static_cast<size_t>(next(s) % size);
    }
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
    State& s = state();
    if (fd != 0) return s.real_read(fd, buf, size);
    const size_t n = allowance(s, size);
    return n == 0 && size != 0 ? -1 : s.real_read(fd, buf, n);
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
    State& s = state();
    if (fd != 1) return s.real_write(fd, buf, size);
    const size_t n = allowance(s, size);
    return n == 0 && size != 0 ? -1 : s.real_write(fd, buf, n);
}
