#pragma once
// W floats (or ints, or doubles) side by side, as the compilers' vector
// types: the arithmetic on them is written once and compiles to SSE2, AVX2
// or NEON instructions as the target has them, lane for lane the arithmetic
// of the scalar form, in the same order. The few operations those types do
// not spell on their own (a mask's sign bits, a fused multiply-add) have one
// form per instruction set below, and a plain one for any other CPU. This is
// the only engine file that names an instruction set.
//
// The wide path (eight floats, four doubles) runs only where the CPU has
// AVX2 and FMA, chosen at run time; its kernels are compiled inside
// functions marked OQ_WIDE. The helpers are always inlined, so no vector
// ever crosses a call between code built for different widths; those that
// need the wide instructions are plain inline functions of the wide target
// instead (GCC refuses to force them into a kernel template's own body,
// built for the baseline), and inline once the kernel sits in wide code.

#include <cstddef>
#include <utility>

// OQ_LANES_PLAIN picks the plain forms on any CPU (to test them).
#if defined(OQ_LANES_PLAIN)
#elif defined(__x86_64__) || defined(__i386__)
#define OQ_LANES_X86 1
#include <immintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#define OQ_LANES_NEON 1
#include <arm_neon.h>
#endif

#define OQ_LANES __attribute__((always_inline)) inline

#if defined(OQ_LANES_X86)
#define OQ_WIDE __attribute__((target("avx2,fma")))
// GCC inlines a wide intrinsic's wrapper once a kernel sits in wide code;
// Clang refuses to compile a call that hands a wide vector across targets,
// so there the wide forms are written without intrinsics (and compile to
// the same instructions inside wide code).
#if !defined(__clang__)
#define OQ_LANES_AVX2 1
#endif
#else
#define OQ_WIDE
#endif

namespace oq {

namespace lanes_detail {
template <int W>
struct Types {
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int I __attribute__((vector_size(4 * W)));
    typedef double D __attribute__((vector_size(8 * W)));
    typedef long long L __attribute__((vector_size(8 * W)));
    // The same at any address, and allowed to alias what lies there (as the
    // compilers' own unaligned loads are declared).
    typedef float FU __attribute__((vector_size(4 * W), aligned(4), may_alias));
    typedef int IU __attribute__((vector_size(4 * W), aligned(4), may_alias));
    typedef double DU __attribute__((vector_size(8 * W), aligned(8), may_alias));
};

template <class V>
struct Unaligned;
template <>
struct Unaligned<Types<2>::F> { typedef Types<2>::FU T; };
template <>
struct Unaligned<Types<4>::F> { typedef Types<4>::FU T; };
template <>
struct Unaligned<Types<8>::F> { typedef Types<8>::FU T; };
template <>
struct Unaligned<Types<2>::I> { typedef Types<2>::IU T; };
template <>
struct Unaligned<Types<4>::I> { typedef Types<4>::IU T; };
template <>
struct Unaligned<Types<8>::I> { typedef Types<8>::IU T; };
template <>
struct Unaligned<Types<2>::D> { typedef Types<2>::DU T; };
template <>
struct Unaligned<Types<4>::D> { typedef Types<4>::DU T; };
} // namespace lanes_detail

template <int W>
using Floats = typename lanes_detail::Types<W>::F;
template <int W>
using Ints = typename lanes_detail::Types<W>::I;
template <int W>
using Doubles = typename lanes_detail::Types<W>::D;
template <int W>
using Longs = typename lanes_detail::Types<W>::L;
using Four = Floats<4>;

// Whether the wide path runs: the CPU has it and it is not switched off
// (tests switch it off to compare both paths). Read when preparing.
inline bool& wideSimdAllowed() noexcept
{
    static bool allowed = true;
    return allowed;
}

inline bool useWideSimd() noexcept
{
#if defined(OQ_LANES_X86)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && wideSimdAllowed();
#else
    return false;
#endif
}

// Unaligned loads and stores.
template <int W>
OQ_LANES Floats<W> load(const float* p) noexcept
{
    return *reinterpret_cast<const typename lanes_detail::Types<W>::FU*>(p);
}

template <int W>
OQ_LANES Doubles<W> load(const double* p) noexcept
{
    return *reinterpret_cast<const typename lanes_detail::Types<W>::DU*>(p);
}

template <int W>
OQ_LANES Ints<W> load(const int* p) noexcept
{
    return *reinterpret_cast<const typename lanes_detail::Types<W>::IU*>(p);
}

template <class T, class V>
OQ_LANES void store(T* p, V v) noexcept
{
    *reinterpret_cast<typename lanes_detail::Unaligned<V>::T*>(p) = v;
}

// Loads and stores at addresses aligned to the vector's size (SSE can then
// fold a load into the arithmetic).
template <int W>
OQ_LANES Floats<W> loadAligned(const float* p) noexcept
{
    return *reinterpret_cast<const Floats<W>*>(__builtin_assume_aligned(p, sizeof(Floats<W>)));
}

template <int W>
OQ_LANES Doubles<W> loadAligned(const double* p) noexcept
{
    return *reinterpret_cast<const Doubles<W>*>(__builtin_assume_aligned(p, sizeof(Doubles<W>)));
}

template <class T, class V>
OQ_LANES void storeAligned(T* p, V v) noexcept
{
    *reinterpret_cast<V*>(__builtin_assume_aligned(p, sizeof(V))) = v;
}

namespace lanes_detail {
template <class V>
constexpr std::size_t count = sizeof(V) / sizeof(V {}[0]);

template <class V, class T, std::size_t... I>
OQ_LANES V splat(T x, std::index_sequence<I...>) noexcept
{
    return V{ ((void) I, x)... };
}

template <class V, class F, std::size_t... I>
OQ_LANES V gather(F&& lane, std::index_sequence<I...>) noexcept
{
    return V{ lane((int) I)... };
}
} // namespace lanes_detail

// Every lane x.
template <class V, class T>
OQ_LANES V splat(T x) noexcept
{
    return lanes_detail::splat<V>(x, std::make_index_sequence<lanes_detail::count<V>>());
}

// Lane i is lane(i), built in one go.
template <class V, class F>
OQ_LANES V gather(F&& lane) noexcept
{
    return lanes_detail::gather<V>(lane, std::make_index_sequence<lanes_detail::count<V>>());
}

template <class To, class From>
OQ_LANES To convert(From v) noexcept
{
    return __builtin_convertvector(v, To);
}

// The same bits seen as another type of the same size.
template <class To, class From>
OQ_LANES To bitsAs(From v) noexcept
{
    static_assert(sizeof(To) == sizeof(From), "same size");
    return (To) v;
}


// The two halves of a vector, and two halves joined.
template <int W>
OQ_LANES Floats<W / 2> lowHalf(Floats<W> v) noexcept
{
    if constexpr (W == 8)
        return __builtin_shufflevector(v, v, 0, 1, 2, 3);
    else
        return __builtin_shufflevector(v, v, 0, 1);
}

template <int W>
OQ_LANES Floats<W / 2> highHalf(Floats<W> v) noexcept
{
    if constexpr (W == 8)
        return __builtin_shufflevector(v, v, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(v, v, 2, 3);
}

OQ_LANES Four join(Floats<2> low, Floats<2> high) noexcept
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}


OQ_LANES Ints<4> join(Ints<2> low, Ints<2> high) noexcept
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// The low 32 bits of each double (the first int of each in memory).
OQ_LANES Ints<2> lowWords(Doubles<2> v) noexcept
{
    const Ints<4> i = bitsAs<Ints<4>>(v);
    return __builtin_shufflevector(i, i, 0, 2);
}

OQ_LANES Ints<4> lowWords(Doubles<4> v) noexcept
{
    const Ints<8> i = bitsAs<Ints<8>>(v);
    return __builtin_shufflevector(i, i, 0, 2, 4, 6);
}

// Each lane twice: seen as 64-bit lanes, each holds the int in its low bits
// and, compared as 32-bit lanes, gives a mask for a double.
OQ_LANES Ints<4> doubled(Ints<2> v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 0, 1, 1);
}

// The halves of four doubles.
OQ_LANES void halves(Doubles<4> v, Doubles<2>& low, Doubles<2>& high) noexcept
{
    low = __builtin_shufflevector(v, v, 0, 1);
    high = __builtin_shufflevector(v, v, 2, 3);
}

// a where the mask's bits are set, else b.
template <class M, class V>
OQ_LANES V blend(M mask, V a, V b) noexcept
{
    return bitsAs<V>((bitsAs<M>(a) & mask) | (bitsAs<M>(b) & ~mask));
}

// x with its sign flipped in the lanes whose mask bits are set.
template <class V, class M>
OQ_LANES V flipSigns(V x, M signs) noexcept
{
    return bitsAs<V>(bitsAs<M>(x) ^ signs);
}

// Four reads' taps, one read per row (y2, y1, y0, ym1), as one register per tap.
OQ_LANES void transpose(Four& r0, Four& r1, Four& r2, Four& r3) noexcept
{
    const Four t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Four t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Four t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Four t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// ---- What each instruction set spells its own way ----

// Bit i set when lane i of a comparison's mask is true.
OQ_LANES int laneBits(Ints<4> m) noexcept
{
#if defined(OQ_LANES_X86)
    return _mm_movemask_ps(bitsAs<__m128>(m));
#elif defined(OQ_LANES_NEON)
    static const uint32x4_t weights = { 1, 2, 4, 8 };
    return (int) vaddvq_u32(vandq_u32(bitsAs<uint32x4_t>(m), weights));
#else
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (m[i] != 0) << i;
    return bits;
#endif
}

OQ_LANES int laneBits(Ints<2> m) noexcept
{
    return laneBits(join(m, Ints<2>{})) & 3;
}

#if defined(OQ_LANES_AVX2)
OQ_WIDE inline int laneBits(Ints<8> m) noexcept
{
    return _mm256_movemask_ps(bitsAs<__m256>(m));
}
#else
OQ_LANES int laneBits(Ints<8> m) noexcept
{
    return laneBits(Ints<4>{ m[0], m[1], m[2], m[3] }) | laneBits(Ints<4>{ m[4], m[5], m[6], m[7] }) << 4;
}
#endif

template <class M>
OQ_LANES bool anyLane(M m) noexcept
{
#if defined(OQ_LANES_NEON)
    if constexpr (sizeof(M) == 16)
        return vmaxvq_u32(bitsAs<uint32x4_t>(m)) != 0;
#endif
    return laneBits(m) != 0;
}

// min and max as SSE gives them: the second operand for a NaN (NEON's own
// would give the NaN). The x86 forms below are chosen over these where the
// lane type has one.
template <class V>
OQ_LANES V minOf(V a, V b) noexcept
{
    return a < b ? a : b;
}

template <class V>
OQ_LANES V maxOf(V a, V b) noexcept
{
    return a > b ? a : b;
}

#if defined(OQ_LANES_X86)
OQ_LANES Four minOf(Four a, Four b) noexcept
{
    return bitsAs<Four>(_mm_min_ps(bitsAs<__m128>(a), bitsAs<__m128>(b)));
}

OQ_LANES Four maxOf(Four a, Four b) noexcept
{
    return bitsAs<Four>(_mm_max_ps(bitsAs<__m128>(a), bitsAs<__m128>(b)));
}

OQ_LANES Doubles<2> minOf(Doubles<2> a, Doubles<2> b) noexcept
{
    return bitsAs<Doubles<2>>(_mm_min_pd(bitsAs<__m128d>(a), bitsAs<__m128d>(b)));
}

#if defined(OQ_LANES_AVX2)
OQ_WIDE inline Floats<8> minOf(Floats<8> a, Floats<8> b) noexcept
{
    return bitsAs<Floats<8>>(_mm256_min_ps(bitsAs<__m256>(a), bitsAs<__m256>(b)));
}

OQ_WIDE inline Floats<8> maxOf(Floats<8> a, Floats<8> b) noexcept
{
    return bitsAs<Floats<8>>(_mm256_max_ps(bitsAs<__m256>(a), bitsAs<__m256>(b)));
}

OQ_WIDE inline Doubles<4> minOf(Doubles<4> a, Doubles<4> b) noexcept
{
    return bitsAs<Doubles<4>>(_mm256_min_pd(bitsAs<__m256d>(a), bitsAs<__m256d>(b)));
}
#endif
#endif

// Two fours as eight (GCC's own form clears the upper half first).
#if defined(OQ_LANES_AVX2)
OQ_WIDE inline Floats<8> join(Four low, Four high) noexcept
{
    return bitsAs<Floats<8>>(_mm256_insertf128_ps(_mm256_castps128_ps256(bitsAs<__m128>(low)), bitsAs<__m128>(high), 1));
}
#else
OQ_LANES Floats<8> join(Four low, Four high) noexcept
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
#endif

// Doubles rounded to floats, in the low lanes of four (the rest zero).
OQ_LANES Four toFloats(Doubles<2> v) noexcept
{
#if defined(OQ_LANES_X86)
    return bitsAs<Four>(_mm_cvtpd_ps(bitsAs<__m128d>(v)));
#else
    const Floats<2> f = convert<Floats<2>>(v);
    return Four{ f[0], f[1], 0.0f, 0.0f };
#endif
}

OQ_LANES Four toFloats(Doubles<4> v) noexcept
{
    return convert<Four>(v);
}

// Ints to doubles (GCC splits the four-lane form in two).
OQ_LANES Doubles<2> toDoubles(Ints<2> v) noexcept
{
    return convert<Doubles<2>>(v);
}

#if defined(OQ_LANES_AVX2)
OQ_WIDE inline Doubles<4> toDoubles(Ints<4> v) noexcept
{
    return bitsAs<Doubles<4>>(_mm256_cvtepi32_pd(bitsAs<__m128i>(v)));
}

OQ_WIDE inline Doubles<4> toDoubles(Four v) noexcept
{
    return bitsAs<Doubles<4>>(_mm256_cvtps_pd(bitsAs<__m128>(v)));
}

OQ_WIDE inline Longs<4> toLongs(Ints<4> v) noexcept
{
    return bitsAs<Longs<4>>(_mm256_cvtepi32_epi64(bitsAs<__m128i>(v)));
}
#else
OQ_LANES Doubles<4> toDoubles(Ints<4> v) noexcept
{
    return convert<Doubles<4>>(v);
}

OQ_LANES Doubles<4> toDoubles(Four v) noexcept
{
    return convert<Doubles<4>>(v);
}

OQ_LANES Longs<4> toLongs(Ints<4> v) noexcept
{
    return convert<Longs<4>>(v);
}
#endif

// a * b + c, fused where the width has it: the sines' polynomials, whose
// float results a guard decides whatever the last bits of the double.
OQ_LANES Doubles<2> mulAdd(Doubles<2> a, Doubles<2> b, Doubles<2> c) noexcept
{
#if defined(OQ_LANES_NEON)
    return bitsAs<Doubles<2>>(vfmaq_f64(bitsAs<float64x2_t>(c), bitsAs<float64x2_t>(a), bitsAs<float64x2_t>(b)));
#else
    return a * b + c;
#endif
}

// c - a * b, likewise.
OQ_LANES Doubles<2> negMulAdd(Doubles<2> a, Doubles<2> b, Doubles<2> c) noexcept
{
#if defined(OQ_LANES_NEON)
    return bitsAs<Doubles<2>>(vfmsq_f64(bitsAs<float64x2_t>(c), bitsAs<float64x2_t>(a), bitsAs<float64x2_t>(b)));
#else
    return c - a * b;
#endif
}

#if defined(OQ_LANES_AVX2)
OQ_WIDE inline Doubles<4> mulAdd(Doubles<4> a, Doubles<4> b, Doubles<4> c) noexcept
{
    return bitsAs<Doubles<4>>(_mm256_fmadd_pd(bitsAs<__m256d>(a), bitsAs<__m256d>(b), bitsAs<__m256d>(c)));
}

OQ_WIDE inline Doubles<4> negMulAdd(Doubles<4> a, Doubles<4> b, Doubles<4> c) noexcept
{
    return bitsAs<Doubles<4>>(_mm256_fnmadd_pd(bitsAs<__m256d>(a), bitsAs<__m256d>(b), bitsAs<__m256d>(c)));
}
#else
OQ_LANES Doubles<4> mulAdd(Doubles<4> a, Doubles<4> b, Doubles<4> c) noexcept
{
#if defined(__clang__)
#pragma clang fp contract(fast)
#endif
    return a * b + c;
}

OQ_LANES Doubles<4> negMulAdd(Doubles<4> a, Doubles<4> b, Doubles<4> c) noexcept
{
#if defined(__clang__)
#pragma clang fp contract(fast)
#endif
    return c - a * b;
}
#endif

} // namespace oq
