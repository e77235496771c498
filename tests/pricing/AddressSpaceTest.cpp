// Valuations under an address-space limit (ulimit -v), each in a child
// process: period counts that need more memory than the limit allows fail
// with "Out of memory", at once, and the same pricer then prices a small
// lattice exactly as a fresh one did before the limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/FourPrices.h"
#include "pricing/LatticeStorage.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using testing_support::Initial;
using testing_support::Inputs;
using testing_support::Set;

constexpr rlim_t kLimit = rlim_t{1} << 30;  // 1 GiB
// A valuation still running after this long has not failed as it should.
constexpr unsigned kChildSeconds = 30;

// Runs Body in a forked child and returns what it reported: "" when the
// case held, else what went wrong, also when the child ended otherwise.
std::string InChild(const std::function<std::string()>& Body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(pipeEnds[0]);
    alarm(kChildSeconds);
    std::string report;
    try {
      report = Body();
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    const ssize_t written = write(pipeEnds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return report + " [ended by signal " + strsignal(WTERMSIG(status)) + "]";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return report + " [exit status]";
  return report;
}

TPricingInputs Record(const Inputs& in) {
  return {in.S, in.K, in.sigma, in.r, in.T, in.q, in.n, in.kind};
}

bool SameBits(const TFourPrices& a, const TFourPrices& b) {
  return a.Done == b.Done && std::memcmp(a.Prices, b.Prices, sizeof a.Prices) == 0;
}

uint64_t Plenty() {
  return uint64_t{1} << 50;
}

enum class TValuation { European, American, Calculate };

struct LimitCase {
  const char* name;
  TValuation valuation;
  int32_t n;
  // The memory check is told the machine has plenty, so that the refused
  // allocation itself must become "Out of memory".
  bool claimPlenty;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

std::string ValueUnderTheLimit(const LimitCase& c) {
  const TPricingInputs small = Record(Initial(0));
  TBinomial fresh;
  TFourPrices expected;
  PriceFour(fresh, small, small.StockPrice, expected);

  if (c.claimPlenty) SetAvailableMemoryQuery(Plenty);
  const rlimit limit{kLimit, kLimit};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit failed";

  Inputs in = Initial(0);
  in.n = c.n;
  TBinomial pricer;
  double price = -1;
  TFourPrices four;
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  try {
    switch (c.valuation) {
      case TValuation::European:
        Set(pricer, in);
        pricer.EuropeanPrice(CallPayoff, price);
        break;
      case TValuation::American:
        Set(pricer, in);
        pricer.AmericanPrice(PutPayoff, price);
        break;
      case TValuation::Calculate:
        PriceFour(pricer, Record(in), in.S, four);
        break;
    }
  } catch (const Exception& e) {
    message = e.Message();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (message != "Out of memory") return "failed with '" + message + "'";
  if (price != -1 || four.Done != 0) return "a price was written";
  if (seconds > 5) return "took " + std::to_string(seconds) + " s to fail";

  TFourPrices after;
  PriceFour(pricer, small, small.StockPrice, after);
  return SameBits(after, expected) ? "" : "the small lattice priced differently";
}

class AddressSpaceTest : public testing::TestWithParam<LimitCase> {};

TEST_P(AddressSpaceTest, FailsWithOutOfMemoryAndPricesOnAfterwards) {
  // ASan and TSan reserve terabytes of shadow memory at start-up, and their
  // runtimes fail under any limit that the valuations could reach.
  if (KORVEL_SANITIZED) GTEST_SKIP() << "an address-space limit breaks the sanitizer runtime";
  EXPECT_EQ(InChild([] { return ValueUnderTheLimit(GetParam()); }), "");
}

// 2^28 - 2 periods: a 2 GiB European array; 400000: an American lattice of
// about 2.8 GB, whose European valuations would run for hours, so that a
// Calculate must refuse it before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSpaceTest,
    testing::Values(LimitCase{"EuropeanArray", TValuation::European, (1 << 28) - 2, false},
                    LimitCase{"AmericanLattice", TValuation::American, 400000, false},
                    LimitCase{"Calculate", TValuation::Calculate, 400000, false},
                    LimitCase{"EuropeanAllocationRefused", TValuation::European, (1 << 28) - 2,
                              true},
                    LimitCase{"AmericanAllocationRefused", TValuation::American, 400000, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace korvel
