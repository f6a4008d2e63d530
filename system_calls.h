// What differs between systems: reading and writing a descriptor, waiting
// for one that was left non-blocking, the size of pipes, and making memory
// resident. read_some and write_some return what read(2) and write(2) do: a
// byte count, or -1 with errno set.

#pragma once

#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
#include <io.h>

// The C runtime's descriptors in their default text mode, as the platform's
// own streams use them: a line end is written as CR LF, CR LF is read as a
// line end, and Ctrl+Z ends the input.
inline std::ptrdiff_t read_some(int fd, char* buf, std::size_t size) {
    return _read(fd, buf, static_cast<unsigned>(size));
}
inline std::ptrdiff_t write_some(int fd, const char* buf, std::size_t size) {
    return _write(fd, buf, static_cast<unsigned>(size));
}
// These descriptors never ask to be tried again later, and pipes keep the
// size they were made with.
inline void wait_until_ready(int, bool) {}
inline void widen_pipe(int) {}
// Pages come as the system gives them.
inline bool make_resident(char*, std::size_t, bool) { return false; }
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

inline std::ptrdiff_t read_some(int fd, char* buf, std::size_t size) { return read(fd, buf, size); }
inline std::ptrdiff_t write_some(int fd, const char* buf, std::size_t size) { return write(fd, buf, size); }

// For a descriptor someone left in non-blocking mode.
inline void wait_until_ready(int fd, bool for_output) {
    pollfd p{fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0};
    poll(&p, 1, -1);
}

// Larger pipes between this program and its neighbours mean fewer hand-overs
// between the processes of a long run, which cost more than the copying
// itself. A pipe that is already as large is left alone; where fd is no pipe,
// or the system refuses or cannot resize pipes, nothing changes.
inline void widen_pipe([[maybe_unused]] int fd) {
#if defined(F_SETPIPE_SZ)
    constexpr int size = 1 << 20;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && now < size) fcntl(fd, F_SETPIPE_SZ, size);
#endif
}

// Makes a stretch of memory resident in one call, rather than one page fault
// per page at its first store; with large set, it is first asked for large
// pages (a whole large page, aligned). Returns false where the system refuses
// the call (Linux before 5.14) or has none: pages then come one fault at a
// time, as they always may.
inline bool make_resident([[maybe_unused]] char* stretch, [[maybe_unused]] std::size_t size,
                          [[maybe_unused]] bool large) {
#if defined(MADV_POPULATE_WRITE) && !defined(NUMS_PLAIN_PAGES)
#if defined(MADV_HUGEPAGE)
    if (large) madvise(stretch, size, MADV_HUGEPAGE);
#endif
    return madvise(stretch, size, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
    return false;
#endif
}
#endif
