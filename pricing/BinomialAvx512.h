#pragma once
// AVX-512 forms of the lattice passes that give the same bits as the
// extended-precision arithmetic.
//
// A value such as RN53(RN64(u * x)) (a product formed in the extended
// format, then stored as a double) equals the directly rounded product
// unless the extended result falls on the midpoint between two doubles. The
// vector code forms the exact product (or a double-double sum close enough)
// with FMA, rounds it once, and checks how far it lies from such a midpoint.
// Lanes that come too close, or leave the range where the bounds hold
// (huge, non-finite values, powers of two), are recomputed one by one in
// the extended format; tiny values are computed scaled, and subnormal
// results rounded to their grid, in the vector code. The results are
// therefore bit-identical to the plain passes for every input.

#include <cstdint>

#include "pricing/BinomialPasses.h"

namespace korvel::passes::avx512 {

// True when the processor has AVX-512 and the vector forms are allowed.
bool Enabled();
// Allows or forbids the vector forms (tests run both); returns the old value.
bool SetAllowed(bool Allowed);

// Out[i] = X[i] * F as the extended format forms and stores it, for
// i < Count; Out = X + 1 is allowed (the in-place forward step).
// InRange: every product is known to lie well inside the normal range, as
// in a lattice under PricesInRange, which allows a cheaper check.
void Products(double F, const double* X, double* Out, int32_t Count, bool InRange = false);

// Out[i] = disc * (p * A[i] + (1 - p) * B[i]) with the European roundings,
// for non-negative A and B under EuropeanApplies; Out = B with A = B + 1 is
// allowed (the in-place backward step).
void EuropeanNodes(const TLattice& L, const double* A, const double* B, double* Out, int32_t Count);

// Values[j] = the American node: max(hold from Next[j + 1] and Next[j],
// exercise at Prices[j]) for the call or the put, for j < Count, under
// AmericanApplies with non-negative values that cannot overflow.
void AmericanNodes(const TLattice& L, const double* Next, const double* Prices, double* Values,
                   int32_t Count, bool Put);

// The American value now, for the call or the put, under AmericanApplies
// with values that cannot overflow.
double American(const TLattice& L, TAmericanRows& Rows, bool Put, TRowPoll& Poll);

// The forward passes: the in-place expiry row, and entries [0, Count) of
// the row of prices after Prev (InRange: PricesInRange holds).
void ExpiryRow(const TLattice& L, double* Row, TRowPoll& Poll);
void PriceRow(const TLattice& L, const double* Prev, double* Cur, int32_t Count, bool InRange);

// True when every price of the lattice lies well inside the normal range.
bool PricesInRange(const TLattice& L);

// Caps the width of the American induction's tiles (tests use narrow ones,
// so that a segment's rows outnumber a tile's columns); returns the old cap.
int32_t SetTileWidthLimit(int32_t Limit);

// True when the American induction runs in tiles, on a lattice of several
// segments whose prices rise along the rows, with 0 < d <= 1 <= u.
bool TilesApply(const TLattice& L, const TAmericanLayout& Layout);

// True when the European induction may run vectorised: p and its complement
// and disc not tiny, disc <= 1, values bounded well inside the double range.
bool EuropeanApplies(const TLattice& L);

// The same for the American induction, which also needs a positive strike
// (not tiny).
bool AmericanApplies(const TLattice& L);

// Backward induction of the European value in place over Work, rows n down
// to 1, computing only nodes that can differ from +0 ([Lo, Hi] in row n).
void EuropeanBackward(const TLattice& L, double* Work, int32_t Lo, int32_t Hi, TRowPoll& Poll);

}  // namespace korvel::passes::avx512
