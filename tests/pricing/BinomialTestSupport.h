#pragma once
// Inputs and helpers shared by the pricer tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pricing/Binomial.h"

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
