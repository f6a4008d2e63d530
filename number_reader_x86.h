// The x86-64 ways of reading in bulk, and what the processor and the system
// have of what each needs. reader_paths.h picks among them.
//
// SSE2 (the baseline) classifies blocks for read_plain, each number then
// converted on its own. Where the processor has them, SSE4.1 (with SSSE3
// and POPCNT), AVX2 and AVX-512 read through read_queued, number_reader.h's
// one loop in two steps, each with a kernel of its own beneath it: SSE4.1
// converts four numbers at a time, one to a register, AVX2 eight, two to a
// register, AVX-512 eight, four to one. Code beyond the baseline is
// compiled for its features in functions of its own (GCC and Clang need
// target attributes for that, MSVC nothing) and chosen at run time, at the
// one dispatch point, read_in_bulk (reader_paths.h).

#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "number_reader.h"

// What differs between compilers. GCC and Clang: target attributes, and the
// features asked of CPUID through their runtime, which also checks that the
// system saves the registers' state (XCR0: the AVX registers' for AVX2, the
// opmask and ZMM registers' too for AVX-512). MSVC: its own CPUID and XGETBV.
// The AVX-512 path is built with GCC and Clang only; MSVC builds it not (a
// build that no machine here can run), and never takes it. MSVC builds the
// SSE4.1 path and takes it where CPUID has SSSE3, SSE4.1 and POPCNT.
#if defined(__GNUC__) || defined(__clang__)
// What each path beyond the baseline needs, in one list from which both the
// target its code is compiled for and the check of the processor are made,
// so that the two cannot part. The names are the compilers' own in both
// (bmi is BMI1). The target starts with the baseline, SSE2, which needs no
// check, so that each feature after it brings its own comma. Both take
// string literals, which only macros can make of one list.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
// (Not laid out by clang-format, which would split sse4.1 in two.)
// clang-format off
#define NUMS_SSE41_FEATURES(F) F(ssse3) F(sse4.1) F(popcnt)
// clang-format on
#define NUMS_AVX2_FEATURES(F) F(avx2) F(bmi) F(bmi2)
#define NUMS_AVX512_FEATURES(F) \
    F(avx512f) F(avx512bw) F(avx512vl) F(avx512vbmi) F(avx512vbmi2) F(bmi) F(bmi2) F(popcnt)
#define NUMS_AND_FEATURE(feature) "," #feature
#define NUMS_AND_CPU_HAS(feature) &&__builtin_cpu_supports(#feature)
// NOLINTEND(cppcoreguidelines-macro-usage)
#define NUMS_TARGET_SSE41 [[gnu::target("sse2" NUMS_SSE41_FEATURES(NUMS_AND_FEATURE))]]
#define NUMS_TARGET_AVX2 [[gnu::target("sse2" NUMS_AVX2_FEATURES(NUMS_AND_FEATURE))]]
#define NUMS_TARGET_AVX512 [[gnu::target("sse2" NUMS_AVX512_FEATURES(NUMS_AND_FEATURE))]]
#define NUMS_FLATTEN [[gnu::flatten]]
#define NUMS_HAS_AVX512
inline bool sse41_usable() { return true NUMS_SSE41_FEATURES(NUMS_AND_CPU_HAS); }
inline bool avx2_usable() { return true NUMS_AVX2_FEATURES(NUMS_AND_CPU_HAS); }
inline bool avx512_usable() { return true NUMS_AVX512_FEATURES(NUMS_AND_CPU_HAS); }
#else
#include <intrin.h>
#define NUMS_TARGET_SSE41
#define NUMS_TARGET_AVX2
#define NUMS_FLATTEN
// SSSE3, SSE4.1 and POPCNT, from CPUID.
inline bool sse41_usable() {
    int r[4];
    __cpuid(r, 1);
    const int wanted = (1 << 9) | (1 << 19) | (1 << 23);
    return (r[2] & wanted) == wanted;
}
// AVX2, BMI1 and BMI2 from CPUID, and the AVX registers' state saved by the
// system (XGETBV).
inline bool avx2_usable() {
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7) return false;
    __cpuid(r, 1);
    const bool saved = (r[2] & (1 << 27)) != 0 && (r[2] & (1 << 28)) != 0 && (_xgetbv(0) & 6) == 6;
    __cpuidex(r, 7, 0);
    const int wanted = (1 << 3) | (1 << 5) | (1 << 8);
    return saved && (r[1] & wanted) == wanted;
}
inline bool avx512_usable() { return false; }
#endif

inline std::uint64_t mask_of(__m128i m) { return static_cast<std::uint16_t>(_mm_movemask_epi8(m)); }

struct ClassifySse2 {
    // A place at or before the first byte from pos that is not white space,
    // 16 bytes at a time. The zero after the data ends it.
    static std::size_t skip_white(const char* buf, std::size_t pos) {
        for (;; pos += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos));
            const __m128i white = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                               _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                                             _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1))));
            if (_mm_movemask_epi8(white) != 0xFFFF) return pos;
        }
    }
    BlockClasses operator()(const char* p) const {
        BlockClasses c{0, 0, 0};
        for (unsigned i = 0; i < block_size; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const auto is = [v](char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
            // Signed comparisons: bytes from 0x80 up are below them all.
            const auto between = [v](char first, char last) {
                return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(first - 1))),
                                     _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(last + 1))));
            };
            c.digit |= mask_of(between('0', '9')) << i;
            c.white |= mask_of(_mm_or_si128(between('\t', '\r'), is(' '))) << i;
            c.sign |= mask_of(_mm_or_si128(is('+'), is('-'))) << i;
        }
        return c;
    }
};

template <std::size_t Capacity, class Record>
std::size_t read_plain_sse2(Input<Capacity>& in, Record* records, std::size_t room) {
    ran_kernel("sse2");
    return read_plain(in, records, room, ClassifySse2{}, EachNumber<ConvertPortable>{});
}

// The kernels of read_queued (number_reader.h), one a path: how each
// classifies a block, skips white space, packs a block's ends and converts
// a queue. They convert as one: each number takes the 16 bytes that end at
// its end, only its own kept (the last count bytes, count its bytes from the
// end before, up to 16), as digits, which saturate to zero below '0', and
// where one of them is a minus sign it is negative; multiply-adds combine
// the digits in pairs, fours and eights into the value of its first 8 digit
// places and of its last 8. Signs, ranges and lengths are checked for a
// group of numbers at once, and the group stored together; where one is not
// plain, only those before it are stored. A number more than 16 bytes from
// the end before (far) is checked by far_numbers.
//
// Each kernel's functions are compiled for its features. Written without
// lambdas: a lambda's body would not be compiled for them.

// Of the far numbers (the bits of far) queued at lanes[0, Lanes), by the
// byte right before each lane: those where it is a minus sign (a number of
// 16 digits, whose sign its lane does not hold) set in negative; those where
// it is a digit (a number of more than 16) returned. The bytes are taken as
// one word, one to a byte, and tested together: with '0' taken from each, a
// digit is below 10, which adding 0x76 to its low 7 bits leaves below 0x80;
// with '-' taken, a minus sign is 0, which adding 0x7F leaves so. No byte
// carries into the next.
template <unsigned Lanes>
inline unsigned before_bytes(const char* buf, const std::uint32_t* lanes, unsigned far, unsigned& negative) {
    std::uint64_t before = 0;
    for (unsigned k = 0; k < Lanes; ++k)
        before |= std::uint64_t{static_cast<unsigned char>(buf[lanes[k] - 1])} << (8 * k);
    const std::uint64_t low = byte_ones * 0x7F;
    const std::uint64_t d = before ^ (byte_ones * '0');
    const std::uint64_t m = before ^ (byte_ones * '-');
    negative |= static_cast<unsigned>(~top_bits(m | ((m & low) + low))) & far;
    return static_cast<unsigned>(~top_bits(d | ((d & low) + byte_ones * 0x76))) & far;
}

// The place of a number's 16 bytes before its lane (from the front margin
// on: a far number's is never before it).
inline std::uint32_t before_lane(std::uint32_t lane) { return std::max(lane, 16u) - 16; }

// Of the numbers whose last 16 bytes start at lanes[k] for the bits k set
// in wide (more than 32 bytes from the end before: the 16 bytes before the
// lane are all the number's own, and so is at least the end before, which
// may be its sign), those whose digits go on past those 16: their digits
// before them must all be zeros, so they are followed back over zeros, a
// word at a time, then a byte: where the byte that stops them is a digit,
// the number is not plain (its bit set in bad); else it is the byte before
// the run, and a minus sign sets its bit in negative. (The end before, not
// a zero, stops them.)
// NOLINTNEXTLINE(*-swappable-parameters): two masks of the same numbers
inline void longest_runs(const char* buf, const std::uint32_t* lanes, unsigned wide, unsigned& bad,
                         unsigned& negative) {
    for (; wide != 0; wide &= wide - 1) {
        const auto k = static_cast<unsigned>(std::countr_zero(wide));
        std::size_t start = lanes[k] - 16;
        if (static_cast<unsigned char>(buf[start] - '0') > 9) continue;
        while (load_word(buf + (start - 8)) == byte_ones * '0') start -= 8;
        while (buf[start - 1] == '0') --start;
        const char stop = buf[start - 1];
        bad |= static_cast<unsigned>(static_cast<unsigned char>(stop - '1') <= 8) << k;
        negative |= static_cast<unsigned>(stop == '-') << k;
    }
}

// For each 4 bits of negative numbers, the four lanes of a register that
// are all ones where the number is not negative.
inline constexpr auto positive_lanes = [] {
    struct {
        alignas(16) std::int32_t of[16][4];
    } t{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (unsigned k = 0; k < 4; ++k) t.of[bits][k] = (bits >> k & 1) != 0 ? 0 : -1;
    }
    return t;
}();

// SSE4.1 (with SSSE3 and POPCNT), for processors with no AVX2: 128-bit
// registers, four numbers converted at a time, one to a register. Blocks
// are classified with SSSE3's byte shuffle: for each class, a table by a
// byte's low nibble of the one byte of that nibble in the class (or of one
// no byte with that nibble can equal), so that a byte is in the class when
// it equals its entry. Bytes from 0x80 up get 0, which none of them equals.
struct KernelSse41 {
    static constexpr const char* name = "sse41";
    static constexpr unsigned densities = 3;
    // The mask of 16 bytes, cast from int as unsigned (no zero-extension
    // from 16 bits: pmovmskb's top bits are zero already).
    NUMS_TARGET_SSE41 static std::uint64_t bits_of(__m128i m) {
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
    NUMS_TARGET_SSE41 static std::uint64_t in(__m128i v, __m128i table) {
        return bits_of(_mm_cmpeq_epi8(_mm_shuffle_epi8(table, v), v));
    }
    NUMS_TARGET_SSE41 static BlockClasses classify(const char* p) {
        const char no = static_cast<char>(0x80);
        const __m128i digits =
            _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', no, no, no, no, no, no);
        const __m128i white =
            _mm_setr_epi8(' ', no, no, no, no, no, no, no, no, '\t', '\n', '\v', '\f', '\r', no, no);
        const __m128i signs = _mm_setr_epi8(no, no, no, no, no, no, no, no, no, no, no, '+', no, '-', no, no);
        BlockClasses c{0, 0, 0};
        for (unsigned i = 0; i < block_size; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            c.digit |= in(v, digits) << i;
            c.white |= in(v, white) << i;
            c.sign |= in(v, signs) << i;
        }
        return c;
    }
    // 16 bytes at a time.
    NUMS_TARGET_SSE41 static std::size_t skip_white(const char* buf, std::size_t pos) {
        const __m128i white = _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        for (;; pos += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_shuffle_epi8(white, v), v)) != 0xFFFF) return pos;
        }
    }
    // bsf, with bit 63 set so that there is a bit.
    NUMS_TARGET_SSE41 static std::uint32_t lowest(std::uint64_t mask) {
        return static_cast<std::uint32_t>(std::countr_zero(mask | std::uint64_t{1} << 63));
    }
    template <unsigned Density>
    NUMS_TARGET_SSE41 static void pack(std::uint64_t mask, std::uint32_t at, std::uint32_t* out) {
        pack_ends<Density, KernelSse41>(mask, at, out);
    }
    // One number's 16 bytes from lane, its own kept (count the byte of
    // counts that which picks), combined into the values of its four groups
    // of four digit places; in minus, its own bytes that are minus signs.
    NUMS_TARGET_SSE41 static __m128i fours(const char* buf, std::uint32_t lane, __m128i counts, char which,
                                           __m128i& minus) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + lane));
        // Byte k is the number's when k >= 16 - count.
        const __m128i count = _mm_shuffle_epi8(counts, _mm_set1_epi8(which));
        const __m128i from_end = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m128i own = _mm_and_si128(v, _mm_cmpgt_epi8(count, from_end));
        minus = _mm_cmpeq_epi8(own, _mm_set1_epi8('-'));
        const __m128i pairs =
            _mm_maddubs_epi16(_mm_subs_epu8(own, _mm_set1_epi8('0')), _mm_set1_epi16(0x010A));
        return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    }
    // Of the far numbers (the bits of far) queued at e[0, 4), the own bytes
    // among the 16 before their lanes, as fours takes them: those with a
    // digit other than zero there (their four groups' values not all zero),
    // which are not plain, returned; those with a minus sign there set in
    // negative.
    // NOLINTNEXTLINE(*-swappable-parameters): the lanes' masks
    NUMS_TARGET_SSE41 static unsigned before_lanes(const char* buf, const std::uint32_t* e, __m128i bytes,
                                                   unsigned far, unsigned& negative) {
        const __m128i own = _mm_min_epu32(_mm_sub_epi32(bytes, _mm_set1_epi32(16)), _mm_set1_epi32(16));
        unsigned bad = 0;
        unsigned minus_signs = 0;
        for (unsigned k = 0; k < 4; ++k) {
            __m128i minus;
            const __m128i groups = fours(buf, before_lane(e[k]), own, static_cast<char>(4 * k), minus);
            bad |= static_cast<unsigned>(_mm_testz_si128(groups, groups) == 0) << k;
            minus_signs |= static_cast<unsigned>(_mm_testz_si128(minus, minus) == 0) << k;
        }
        bad &= far;
        negative |= minus_signs & far;
        const auto wide = static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bytes, _mm_set1_epi32(32)))));
        longest_runs(buf, e, wide & far, bad, negative);
        return bad;
    }
    template <class Record>
    // NOLINTNEXTLINE(*-swappable-parameters): the queue and the records
    NUMS_TARGET_SSE41 static std::size_t convert(const char* buf, const std::uint32_t* lanes,
                                                 std::size_t count, Record* records) {
        for (std::size_t i = 0; i < count; i += 4) {
            const std::uint32_t* const e = lanes + i;
            const __m128i bytes = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 1)));
            const __m128i counts = _mm_min_epu32(bytes, _mm_set1_epi32(16));
            __m128i m0, m1, m2, m3;
            const __m128i eights = _mm_set1_epi32(0x00012710);
            // The first 8 digit places' value and the last 8's, of two
            // numbers each.
            const __m128 first = _mm_castsi128_ps(_mm_madd_epi16(
                _mm_packus_epi32(fours(buf, e[0], counts, 0, m0), fours(buf, e[1], counts, 4, m1)), eights));
            const __m128 second = _mm_castsi128_ps(_mm_madd_epi16(
                _mm_packus_epi32(fours(buf, e[2], counts, 8, m2), fours(buf, e[3], counts, 12, m3)), eights));
            const __m128i high = _mm_castps_si128(_mm_shuffle_ps(first, second, 0x88));
            const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first, second, 0xDD));
            // Which have a minus sign, in order: packing with signed
            // saturation keeps a byte other than zero so, and two steps of it
            // put each number's 16 bytes in 4.
            const __m128i minus = _mm_packs_epi16(_mm_packs_epi16(m0, m1), _mm_packs_epi16(m2, m3));
            unsigned negative = ~static_cast<unsigned>(_mm_movemask_ps(
                                    _mm_castsi128_ps(_mm_cmpeq_epi32(minus, _mm_setzero_si128())))) &
                                0xFu;
            // Compared with sign: entries past count are never far.
            const auto far = static_cast<unsigned>(
                _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bytes, _mm_set1_epi32(16)))));
            unsigned long_bad = 0;
            if (far != 0 && before_bytes<4>(buf, e, far, negative) != 0)
                long_bad = before_lanes(buf, e, bytes, far, negative);
            const __m128i positive =
                _mm_load_si128(reinterpret_cast<const __m128i*>(positive_lanes.of[negative]));
            // In range: high * 10^8 + low at most 2147483647, or 2147483648
            // when negative, exact where high is at most 21 (compared
            // without sign: moved by 2^31, to at most -1 or 0, which positive
            // is). Negated where not positive (all ones).
            const __m128i magnitude = _mm_add_epi32(_mm_mullo_epi32(high, _mm_set1_epi32(100000000)), low);
            const __m128i over =
                _mm_or_si128(_mm_cmpgt_epi32(high, _mm_set1_epi32(21)),
                             _mm_cmpgt_epi32(_mm_xor_si128(magnitude, _mm_set1_epi32(INT32_MIN)), positive));
            const __m128i numbers = _mm_sub_epi32(positive, _mm_xor_si128(magnitude, positive));
            const unsigned bad_bits =
                static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(over))) | long_bad;
            const std::size_t good =
                std::min<std::size_t>(static_cast<unsigned>(std::countr_zero(bad_bits | 0x10u)), count - i);
            if (good == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(records + i), numbers);
                continue;
            }
            alignas(16) std::int32_t values[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(values), numbers);
            for (std::size_t k = 0; k < good; ++k) records[i + k].value = values[k];
            return i + good;
        }
        return count;
    }
};

// AVX2 (with BMI1 and BMI2): blocks classified 32 bytes at a time, white
// space by a table; numbers converted eight at a time, two to a register.
struct KernelAvx2 {
    static constexpr const char* name = "avx2";
    static constexpr unsigned densities = 3;
    NUMS_TARGET_AVX2 static __m256i is(__m256i v, char b) {
        return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(b));
    }
    // Moved by 0x80 - first, the bytes from first to last are the lowest of
    // all as signed bytes: one addition and one comparison.
    NUMS_TARGET_AVX2 static __m256i between(__m256i v, char first, char last) {
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + (last - first) + 1)),
                                 _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - first))));
    }
    NUMS_TARGET_AVX2 static std::uint64_t mask_of(__m256i m) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
    }
    NUMS_TARGET_AVX2 static BlockClasses classify(const char* p) {
        // White space by its low nibble: the table holds the one white byte
        // of each low nibble (' ' for 0, '\t' to '\r' for 9 to 13) and, for
        // the others, a byte of another low nibble, which no byte matches
        // (nor any from 0x80 up, which take 0).
        const __m256i white_of =
            _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0, ' ', 0, 0, 0, 0,
                             0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        BlockClasses c{0, 0, 0};
        for (unsigned i = 0; i < block_size; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            c.digit |= mask_of(between(v, '0', '9')) << i;
            c.white |= mask_of(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(white_of, v), v)) << i;
            c.sign |= mask_of(_mm256_or_si256(is(v, '+'), is(v, '-'))) << i;
        }
        return c;
    }
    // 32 bytes at a time.
    NUMS_TARGET_AVX2 static std::size_t skip_white(const char* buf, std::size_t pos) {
        for (;; pos += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos));
            if (~_mm256_movemask_epi8(_mm256_or_si256(between(v, '\t', '\r'), is(v, ' '))) != 0) return pos;
        }
    }
    NUMS_TARGET_AVX2 static std::uint32_t lowest(std::uint64_t mask) {
        return static_cast<std::uint32_t>(_tzcnt_u64(mask));
    }
    template <unsigned Density>
    NUMS_TARGET_AVX2 static void pack(std::uint64_t mask, std::uint32_t at, std::uint32_t* out) {
        pack_ends<Density, KernelAvx2>(mask, at, out);
    }
    // The 16 bytes from first and from second, that end at two numbers'
    // ends, one to a lane, only the number's own kept (the lane's last
    // count bytes, count the byte of counts that which picks in each lane),
    // as digits, combined into the values of their four groups of four digit
    // places, 32 bits each; and in minus, where its own bytes are minus signs.
    NUMS_TARGET_AVX2 static __m256i fours(const char* buf, std::uint32_t first, std::uint32_t second,
                                          __m256i counts, __m256i which, __m256i& minus) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + first))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + second)), 1);
        // Byte k of a lane is the number's when k >= 16 - count.
        const __m256i count = _mm256_shuffle_epi8(counts, which);
        const __m256i from_end = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                                  14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m256i own = _mm256_and_si256(v, _mm256_cmpgt_epi8(count, from_end));
        const __m256i digits = _mm256_subs_epu8(own, _mm256_set1_epi8('0'));
        minus = _mm256_cmpeq_epi8(own, _mm256_set1_epi8('-'));
        const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
        return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    }
    // Bit k where element k of v is other than zero.
    NUMS_TARGET_AVX2 static unsigned nonzero(__m256i v) {
        return ~static_cast<unsigned>(
                   _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())))) &
               0xFFu;
    }
    // Of the far numbers (the bits of far) queued at e[0, 8), the own bytes
    // among the 16 before their lanes, two to a register as convert takes
    // their lanes: those with a digit other than zero there, which are not
    // plain, returned; those with a minus sign there set in negative.
    // NOLINTNEXTLINE(*-swappable-parameters): the lanes' masks
    NUMS_TARGET_AVX2 static unsigned before_lanes(const char* buf, const std::uint32_t* e, __m256i bytes,
                                                  unsigned far, unsigned& negative) {
        const __m256i own =
            _mm256_min_epu32(_mm256_sub_epi32(bytes, _mm256_set1_epi32(16)), _mm256_set1_epi32(16));
        __m256i n[4];
        __m256i g[4];
        for (unsigned j = 0; j < 4; ++j)
            g[j] = fours(buf, before_lane(e[j]), before_lane(e[j + 4]), own,
                         _mm256_set1_epi8(static_cast<char>(4 * j)), n[j]);
        unsigned bad =
            nonzero(_mm256_packs_epi16(_mm256_packs_epi32(g[0], g[1]), _mm256_packs_epi32(g[2], g[3]))) & far;
        negative |=
            nonzero(_mm256_packs_epi16(_mm256_packs_epi16(n[0], n[1]), _mm256_packs_epi16(n[2], n[3]))) & far;
        const auto wide = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bytes, _mm256_set1_epi32(32)))));
        longest_runs(buf, e, wide & far, bad, negative);
        return bad;
    }
    // The far numbers (the bits of far) at e[0, 8): those not plain
    // returned, those negative made not positive.
    // NOLINTNEXTLINE(*-swappable-parameters): the lanes' masks
    NUMS_TARGET_AVX2 static unsigned far_lanes(const char* buf, const std::uint32_t* e, __m256i bytes,
                                               unsigned far, __m256i& positive) {
        unsigned minus = 0;
        const unsigned bad =
            before_bytes<8>(buf, e, far, minus) != 0 ? before_lanes(buf, e, bytes, far, minus) : 0;
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        positive = _mm256_andnot_si256(
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(minus)), bits), bits),
            positive);
        return bad;
    }
    // The numbers' values, in range or not (over), of high * 10^8 + low, the
    // values of their first 8 digit places and of their last 8, negated
    // where not positive (all ones).
    // NOLINTNEXTLINE(*-swappable-parameters): the two halves of the same numbers
    NUMS_TARGET_AVX2 static __m256i values(__m256i high, __m256i low, __m256i positive, __m256i& over) {
        // Exact where high is at most 21: then in range where at most
        // 2147483647, or 2147483648 when negative (compared without sign:
        // moved by 2^31, to at most -1 or 0, which positive is).
        const __m256i magnitude =
            _mm256_add_epi32(_mm256_mullo_epi32(high, _mm256_set1_epi32(100000000)), low);
        over = _mm256_or_si256(
            _mm256_cmpgt_epi32(high, _mm256_set1_epi32(21)),
            _mm256_cmpgt_epi32(_mm256_xor_si256(magnitude, _mm256_set1_epi32(INT32_MIN)), positive));
        // magnitude where positive is all ones, else 0 - magnitude.
        return _mm256_sub_epi32(positive, _mm256_xor_si256(magnitude, positive));
    }
    // Stores the values of the first count numbers whose last 16 bytes
    // start at lanes[0, count) (lanes[-1] that of the number before the
    // first, or 16 before the reading position), up to the first that is
    // not plain, and nothing past them. A number's bytes are those from the
    // end of the one before: white space or a sign, any white space, a sign
    // and its digits. Returns how many it stored. Reads up to 7 entries past
    // count (the rest of its last group of 8).
    template <class Record>
    // NOLINTNEXTLINE(*-swappable-parameters): the queue and the records
    NUMS_TARGET_AVX2 static std::size_t convert(const char* buf, const std::uint32_t* lanes,
                                                std::size_t count, Record* records) {
        for (std::size_t i = 0; i < count; i += 8) {
            const std::uint32_t* const e = lanes + i;
            const __m256i bytes =
                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e - 1)));
            const __m256i counts = _mm256_min_epu32(bytes, _mm256_set1_epi32(16));
            // Register j takes numbers j and j + 4, so that each lane's count
            // is in the same lane of counts. The two eights of each lane, its
            // first 8 digit places and its last 8, of two registers at once.
            __m256i m0, m1, m2, m3;
            const __m256i f0 = fours(buf, e[0], e[4], counts, _mm256_set1_epi8(0), m0);
            const __m256i f1 = fours(buf, e[1], e[5], counts, _mm256_set1_epi8(4), m1);
            const __m256i f2 = fours(buf, e[2], e[6], counts, _mm256_set1_epi8(8), m2);
            const __m256i f3 = fours(buf, e[3], e[7], counts, _mm256_set1_epi8(12), m3);
            // Which have a minus sign, in order: packing with signed
            // saturation keeps a byte other than zero so, and two steps of it
            // put each lane's 16 bytes in 4, those of register j in element j
            // of the lane.
            const __m256i minus = _mm256_packs_epi16(_mm256_packs_epi16(m0, m1), _mm256_packs_epi16(m2, m3));
            __m256i positive = _mm256_cmpeq_epi32(minus, _mm256_setzero_si256());
            const __m256i eights = _mm256_set1_epi32(0x00012710);
            const __m256 first = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_packus_epi32(f0, f1), eights));
            const __m256 second = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_packus_epi32(f2, f3), eights));
            // The first eight's value (high) and the last's (low), one number
            // to an element, in order.
            const __m256i high = _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0x88));
            const __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0xDD));
            // The value of up to 16 digits is exact, leading zeros or not; of
            // a longer run, where not_padded finds only zeros before its last
            // 16.
            // Numbers more than 16 bytes from the end before: a run longer
            // than 16 checked, and the sign of a run of 16 digits or more,
            // which the lane does not hold, taken from before it.
            const auto far = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bytes, _mm256_set1_epi32(16)))));
            const unsigned long_bad = far != 0 ? far_lanes(buf, e, bytes, far, positive) : 0;
            __m256i over;
            const __m256i numbers = values(high, low, positive, over);
            // The numbers before the first that is not plain, none past count.
            const unsigned bad_bits =
                static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(over))) | long_bad;
            auto* const to = reinterpret_cast<int*>(records + i);
            if (bad_bits == 0 && count - i >= 8) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), numbers);
                continue;
            }
            const std::size_t good =
                std::min<std::size_t>(static_cast<unsigned>(std::countr_zero(bad_bits | 0x100u)), count - i);
            if (good == 8) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), numbers);
                continue;
            }
            const __m256i stored = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(good)),
                                                      _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_epi32(to, stored, numbers);
            return i + good;
        }
        return count;
    }
};

#if defined(NUMS_HAS_AVX512)

// Index tables. For byte i of a block: i. For byte k of 16-byte lane L:
// 16 - k; and 4L and 4L + 16 (the low byte of 32-bit lane L, of L + 4).
inline constexpr auto avx512_places = [] {
    struct {
        alignas(64) unsigned char place[64];
        alignas(64) unsigned char from_end[64];
        alignas(64) unsigned char lane_first[64];
        alignas(64) unsigned char lane_second[64];
    } t{};
    for (unsigned i = 0; i < 64; ++i) {
        t.place[i] = static_cast<unsigned char>(i);
        t.from_end[i] = static_cast<unsigned char>(16 - i % 16);
        t.lane_first[i] = static_cast<unsigned char>(4 * (i / 16));
        t.lane_second[i] = static_cast<unsigned char>(4 * (i / 16) + 16);
    }
    return t;
}();

// The AVX-512 reader: the AVX2 reader's way, a queue of ends alone, each
// number's bytes those from the end of the one before, with a block in one
// register. A block's ends are packed in order (compress) and widened to
// places 16 at a time. The numbers are then converted eight at a time, in
// two registers of four: each 16-byte lane takes the 16 bytes that end at
// one number's end, only its own kept (as digits, which saturate to zero
// below '0'; a minus sign among them makes it negative), and the four are
// combined in pairs, fours and eights by multiply-adds as the AVX2 reader
// combines two; the lanes that hold a minus sign are taken from its mask in
// plain arithmetic. Signs, ranges and lengths are checked eight at a time,
// and the eight stored with one masked store, which writes nothing past the
// last one taken.
struct KernelAvx512 {
    static constexpr const char* name = "avx512";
    static constexpr unsigned densities = 1;
    NUMS_TARGET_AVX512 static std::uint64_t below(__m512i v, char first, int count) {
        return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(first)),
                                      _mm512_set1_epi8(static_cast<char>(count)));
    }
    NUMS_TARGET_AVX512 static std::uint64_t is(__m512i v, char b) {
        return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(b));
    }
    // A place at or before the first byte from pos that is not white space,
    // 64 bytes at a time: the start of the 64 that hold it, which depends on
    // the loop's branch alone, so that the processor goes on into the blocks
    // after it before the comparison is done (the byte's own place, found
    // from the comparison, made white runs 1.2 times as costly). The zero
    // after the data ends it.
    NUMS_TARGET_AVX512 static std::size_t skip_white(const char* buf, std::size_t pos) {
        for (;; pos += block_size) {
            const __m512i v = _mm512_loadu_si512(buf + pos);
            if (~(below(v, '\t', '\r' - '\t' + 1) | is(v, ' ')) != 0) return pos;
        }
    }
    NUMS_TARGET_AVX512 static BlockClasses classify(const char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return {below(v, '0', 10), below(v, '\t', '\r' - '\t' + 1) | is(v, ' '), is(v, '+') | is(v, '-')};
    }
    // The masked forms of the operations, with all of the mask set, are the
    // plain ones (GCC 12 warns of the plain forms' undefined fillers).
    static constexpr auto all8 = static_cast<__mmask8>(0xFF);
    static constexpr auto all16 = static_cast<__mmask16>(0xFFFF);
    static constexpr auto all64 = ~std::uint64_t{0};
    // The places of mask's bits, less 16, plus at, in order, to
    // out: the first bytes of the 16 that end at each number's end. Writes 16
    // entries, or 32 where the mask holds more than 16.
    template <unsigned Density>
    // NOLINTNEXTLINE(*-swappable-parameters): a mask, and the place its bits count from
    NUMS_TARGET_AVX512 static void pack(std::uint64_t mask, std::uint32_t at, std::uint32_t* out) {
        const __m512i places = _mm512_maskz_compress_epi8(mask, _mm512_load_si512(avx512_places.place));
        const __m512i base = _mm512_set1_epi32(static_cast<int>(at - 16));
        _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(
                                                      all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 0)),
                                                  base));
        if (std::popcount(mask) > 16)
            _mm512_storeu_si512(out + 16,
                                _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(
                                                     all16, _mm512_maskz_extracti32x4_epi32(0xF, places, 1)),
                                                 base));
    }
    NUMS_TARGET_AVX512 static __m128i at(const char* buf, std::uint32_t lane) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + lane));
    }
    // The values of four numbers whose 16 bytes start at l[0, 4), only each
    // one's own bytes kept (the lane's last count bytes, count the byte of
    // counts that lane picks), one to each 8-byte half of a 16-byte lane
    // (both halves alike); in minus_bits, bit j where lane j's own bytes
    // hold a minus sign (the mask's bits of each lane ORed into its lowest).
    NUMS_TARGET_AVX512 static __m512i four(const char* buf, const std::uint32_t* l, __m512i counts,
                                           const unsigned char* lane, unsigned& minus_bits) {
        __m512i v = _mm512_castsi128_si512(at(buf, l[0]));
        v = _mm512_inserti32x4(v, at(buf, l[1]), 1);
        v = _mm512_inserti32x4(v, at(buf, l[2]), 2);
        v = _mm512_inserti32x4(v, at(buf, l[3]), 3);
        const __m512i count = _mm512_maskz_permutexvar_epi8(all64, _mm512_load_si512(lane), counts);
        const __mmask64 own = _mm512_cmpge_epu8_mask(count, _mm512_load_si512(avx512_places.from_end));
        std::uint64_t m = _mm512_mask_cmpeq_epi8_mask(own, v, _mm512_set1_epi8('-'));
        m |= m >> 8;
        m |= m >> 4;
        m |= m >> 2;
        m |= m >> 1;
        minus_bits = static_cast<unsigned>(_pext_u64(m, 0x0001000100010001));
        v = _mm512_maskz_subs_epu8(own, v, _mm512_set1_epi8('0'));
        v = _mm512_maddubs_epi16(v, _mm512_set1_epi16(0x010A));
        v = _mm512_madd_epi16(v, _mm512_set1_epi32(0x00010064));
        v = _mm512_packus_epi32(v, v);
        v = _mm512_madd_epi16(v, _mm512_set1_epi32(0x00012710));
        // The lane's first 8 digit places times 10^8, plus its last 8.
        return _mm512_add_epi64(_mm512_maskz_mul_epu32(all8, v, _mm512_set1_epi64(100000000)),
                                _mm512_maskz_srli_epi64(all8, v, 32));
    }
    // Bits 0 to 3 where the lanes of four's value are other than zero.
    NUMS_TARGET_AVX512 static unsigned nonzero(__m512i v) {
        return static_cast<unsigned>(_pext_u64(_mm512_test_epi64_mask(v, v), 0x55));
    }
    // Of the far numbers (the bits of far) queued at e[0, 8), the own bytes
    // among the 16 before their lanes, four to a register as convert takes
    // their lanes: those with a digit other than zero there, which are not
    // plain, returned; those with a minus sign there set in negative.
    // NOLINTNEXTLINE(*-swappable-parameters): the lanes' masks
    NUMS_TARGET_AVX512 static unsigned before_lanes(const char* buf, const std::uint32_t* e, __m512i bytes,
                                                    unsigned far, unsigned& negative) {
        const __m512i own = _mm512_maskz_min_epu32(all16, _mm512_sub_epi32(bytes, _mm512_set1_epi32(16)),
                                                   _mm512_set1_epi32(16));
        std::uint32_t before[8];
        for (unsigned k = 0; k < 8; ++k) before[k] = before_lane(e[k]);
        unsigned minus_first = 0;
        unsigned minus_second = 0;
        unsigned bad = (nonzero(four(buf, before, own, avx512_places.lane_first, minus_first)) |
                        nonzero(four(buf, before + 4, own, avx512_places.lane_second, minus_second)) << 4) &
                       far;
        negative |= (minus_first | minus_second << 4) & far;
        const auto wide = static_cast<unsigned>(_mm512_cmpgt_epi32_mask(bytes, _mm512_set1_epi32(32)));
        longest_runs(buf, e, wide & far, bad, negative);
        return bad;
    }
    // Stores the values of the first count numbers whose last 16 bytes
    // start at lanes[0, count) (lanes[-1] that of the number before the
    // first, or 16 before the reading position), up to the first that is
    // not plain, and nothing past them; returns how many it stored. Reads
    // up to 7 entries past count (the rest of its last group of 8).
    template <class Record>
    // NOLINTNEXTLINE(*-swappable-parameters): the queue and the records
    NUMS_TARGET_AVX512 static std::size_t convert(const char* buf, const std::uint32_t* lanes,
                                                  std::size_t count, Record* records) {
        const __m512i most_positive = _mm512_set1_epi64(2147483647);
        const __m512i in_order = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
        for (std::size_t i = 0; i < count; i += 8) {
            const std::uint32_t* const e = lanes + i;
            const __m512i bytes =
                _mm512_sub_epi32(_mm512_maskz_loadu_epi32(all8, e), _mm512_maskz_loadu_epi32(all8, e - 1));
            const __m512i counts = _mm512_maskz_min_epu32(all16, bytes, _mm512_set1_epi32(16));
            unsigned minus_first = 0;
            unsigned minus_second = 0;
            const __m512i first = four(buf, e, counts, avx512_places.lane_first, minus_first);
            const __m512i second = four(buf, e + 4, counts, avx512_places.lane_second, minus_second);
            const __m512i magnitude = _mm512_permutex2var_epi64(first, in_order, second);
            unsigned negative = minus_first | minus_second << 4;
            // Numbers more than 16 bytes from the end before: a run longer
            // than 16 checked to hold only zeros before its last 16, and the
            // sign of a run of 16 digits or more, which the lane does not
            // hold, taken from before it.
            const auto far = static_cast<unsigned>(_mm512_cmpgt_epi32_mask(bytes, _mm512_set1_epi32(16)));
            unsigned long_bad = 0;
            if (far != 0 && before_bytes<8>(buf, e, far, negative) != 0)
                long_bad = before_lanes(buf, e, bytes, far, negative);
            const auto minus_mask = static_cast<__mmask8>(negative);
            const auto bad = static_cast<unsigned>(
                long_bad |
                _mm512_mask_cmpgt_epu64_mask(static_cast<__mmask8>(~minus_mask), magnitude, most_positive) |
                _mm512_mask_cmpgt_epu64_mask(minus_mask, magnitude,
                                             _mm512_add_epi64(most_positive, _mm512_set1_epi64(1))));
            // The low halves of the eight, negated where negative. (Packed with
            // a permutation: a narrowing store would be slow on some processors.)
            const __m256i low = _mm512_maskz_extracti64x4_epi64(
                all8,
                _mm512_maskz_permutexvar_epi32(
                    all16, _mm512_set_epi32(15, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 0), magnitude),
                0);
            const __m256i numbers = _mm256_mask_sub_epi32(low, minus_mask, _mm256_setzero_si256(), low);
            const std::size_t left = count - i;
            const unsigned valid = left >= 8 ? 0xFFu : (1u << left) - 1;
            const unsigned stored = (bad & valid) == 0 ? valid : (bad & (0 - bad)) - 1;
            _mm256_mask_storeu_epi32(records + i, static_cast<__mmask8>(stored), numbers);
            if (stored != valid) return i + static_cast<std::size_t>(std::popcount(stored));
        }
        return count;
    }
};
#endif

// Each path's entry: read_queued with its kernel, compiled for the kernel's
// features with every call in it inlined (flatten), so that the loop's steps
// and the kernel's meet in one function, as if written for that path alone.
template <std::size_t Capacity, class Record>
NUMS_TARGET_SSE41 NUMS_FLATTEN std::size_t read_plain_sse41(Input<Capacity>& in, Record* records,
                                                            std::size_t room) {
    return read_queued<KernelSse41>(in, records, room);
}

template <std::size_t Capacity, class Record>
NUMS_TARGET_AVX2 NUMS_FLATTEN std::size_t read_plain_avx2(Input<Capacity>& in, Record* records,
                                                          std::size_t room) {
    return read_queued<KernelAvx2>(in, records, room);
}

#if defined(NUMS_HAS_AVX512)
template <std::size_t Capacity, class Record>
NUMS_TARGET_AVX512 NUMS_FLATTEN std::size_t read_plain_avx512(Input<Capacity>& in, Record* records,
                                                              std::size_t room) {
    return read_queued<KernelAvx512>(in, records, room);
}
#else
template <std::size_t Capacity, class Record>
std::size_t read_plain_avx512(Input<Capacity>& in, Record* records, std::size_t room) {
    return read_plain_avx2(in, records, room);  // never taken: avx512_usable() is false
}
#endif
