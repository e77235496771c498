#pragma once
// Inputs and helpers shared by the pricer tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"

// 1 in builds under AddressSanitizer or ThreadSanitizer (GCC and clang
// spell it differently), whose runtimes cannot work under an address-space
// limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVEL_SANITIZED 1
#endif
#endif
#ifndef KORVEL_SANITIZED
#define KORVEL_SANITIZED 0
#endif

namespace korvel::testing_support {

struct Inputs {
  double S = 20, K = 20, sigma = 0.3, r = 0.05, T = 0.25, q = 0.05;
  int32_t n = 32, kind = 0;
};

// The program's initial inputs.
inline Inputs Initial(int32_t kind = 0) {
  Inputs in;
  in.kind = kind;
  return in;
}

inline void Set(TBinomialEuropean& pricer, const Inputs& in) {
  pricer.SetParams(in.S, in.K, in.sigma, in.r, in.T, in.q, in.n, in.kind);
}

// Every input, exactly, for a failure's trace.
inline std::string InFull(const Inputs& in) {
  std::ostringstream text;
  text << std::hexfloat << "S " << in.S << " K " << in.K << " sigma " << in.sigma << " r " << in.r
       << " T " << in.T << " q " << in.q << " n " << in.n << " kind " << in.kind;
  return text.str();
}

// Sets the pricer up, or, for a "p = 1/2" lattice whose down factor Down
// (by the plain transcription) is not positive, checks that the set-up
// refuses it and returns false.
inline bool SetUnlessRefused(TBinomialEuropean& pricer, const Inputs& in, double Down) {
  if (in.kind == kKindEqualProbability && !(Down > 0)) {
    EXPECT_THROW(Set(pricer, in), EMathError);
    return false;
  }
  Set(pricer, in);
  return true;
}

// The initial inputs with another period count, kind, strike and yield.
inline Inputs InitialWith(int32_t n, int32_t kind, double K = 20, double q = 0.05) {
  Inputs in = Initial(kind);
  in.n = n;
  in.K = K;
  in.q = q;
  return in;
}

// Negative counts get past SetParams with no volatility under kind 1.
inline Inputs Periods(int32_t n) {
  Inputs in = Initial(1);
  in.sigma = 0;
  in.n = n;
  return in;
}

// A stock price whose lattice leaves the double range.
inline Inputs Huge(int32_t kind) {
  Inputs in = Initial(kind);
  in.S = 1e308;
  in.sigma = 2;
  return in;
}

inline double ThrowingPayoff(double, double) {
  throw EMathError("payoff failed");
}

// Runs a valuation that must fail; returns the message and checks that the
// output price was left alone.
template <class Call>
std::string FailureOf(Call&& valuation) {
  double price = -12345.5;
  try {
    valuation(price);
  } catch (const std::exception& e) {
    EXPECT_EQ(price, -12345.5) << "price written by a failing call";
    return e.what();
  }
  ADD_FAILURE() << "no failure, price " << price;
  return "";
}

}  // namespace korvel::testing_support
