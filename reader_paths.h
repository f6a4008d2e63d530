// The ways of reading in bulk, and the one place that picks among them: the
// portable reader (number_reader.h), which every processor takes, and on
// x86-64 the kernels of number_reader_x86.h, each taken where the processor
// and the system have what it needs.

#pragma once

#include <cstddef>

#include "number_reader.h"

// What differs between processors: only x86-64 has kernels of its own.
#if defined(__x86_64__) || (defined(_M_X64) && !defined(_M_ARM64EC))
#define NUMS_X86_64
#include "number_reader_x86.h"
#endif

// The ways of reading in bulk, which all give the same numbers, from the
// slowest to the fastest.
enum class ReaderPath { portable, sse2, sse41, avx2, avx512 };
inline constexpr ReaderPath reader_paths[] = {ReaderPath::portable, ReaderPath::sse2, ReaderPath::sse41,
                                              ReaderPath::avx2, ReaderPath::avx512};

inline const char* path_name(ReaderPath path) {
    switch (path) {
        case ReaderPath::sse2:
            return "sse2";
        case ReaderPath::sse41:
            return "sse41";
        case ReaderPath::avx2:
            return "avx2";
        case ReaderPath::avx512:
            return "avx512";
        default:
            return "portable";
    }
}

// Whether this build, on this processor, can take the path.
inline bool path_available(ReaderPath path) {
#if defined(NUMS_X86_64)
    switch (path) {
        case ReaderPath::avx512:
            return avx512_usable();
        case ReaderPath::avx2:
            return avx2_usable();
        case ReaderPath::sse41:
            return sse41_usable();
        default:
            return true;
    }
#else
    return path == ReaderPath::portable;
#endif
}

// Reads up to room plain numbers that the buffer holds, into
// records[0, n).value, and returns n; 0 when the next number is not plain or
// reading has stopped. The path must be available.
template <std::size_t Capacity, class Record>
std::size_t read_in_bulk(ReaderPath path, Input<Capacity>& in, Record* records, std::size_t room) {
#if defined(NUMS_X86_64)
    if (path == ReaderPath::avx512) return read_plain_avx512(in, records, room);
    if (path == ReaderPath::avx2) return read_plain_avx2(in, records, room);
    if (path == ReaderPath::sse41) return read_plain_sse41(in, records, room);
    if (path == ReaderPath::sse2) return read_plain_sse2(in, records, room);
#else
    static_cast<void>(path);
#endif
    return read_plain_portable(in, records, room);
}

// The fastest path here; a build may pin one (NUMS_READER_PATH, a name of
// ReaderPath) for the tests.
inline ReaderPath best_path() {
#if defined(NUMS_READER_PATH)
    return ReaderPath::NUMS_READER_PATH;
#else
    return path_available(ReaderPath::avx512)  ? ReaderPath::avx512
           : path_available(ReaderPath::avx2)  ? ReaderPath::avx2
           : path_available(ReaderPath::sse41) ? ReaderPath::sse41
           : path_available(ReaderPath::sse2)  ? ReaderPath::sse2
                                               : ReaderPath::portable;
#endif
}
