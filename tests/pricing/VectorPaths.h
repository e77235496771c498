#pragma once
// Tests that run once per way the passes can go: the plain passes, and the
// vector forms of every unit this processor runs (the emulated unit on any
// machine). The switches are restored after each test, whatever fails.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pricing/VectorKernels.h"

namespace korvel::passes::vec {
// The unit's name in test names and messages, rather than an address.
inline void PrintTo(const TKernels* Kernels, std::ostream* os) {
  *os << (Kernels ? Kernels->Name : "plain passes");
}
}  // namespace korvel::passes::vec

namespace korvel::testing_paths {

// Null stands for the plain passes.
inline std::vector<const passes::vec::TKernels*> VectorUnits() {
  return passes::vec::Available();
}
inline std::vector<const passes::vec::TKernels*> AllPaths() {
  std::vector<const passes::vec::TKernels*> paths{nullptr};
  for (const passes::vec::TKernels* k : passes::vec::Available()) paths.push_back(k);
  return paths;
}

inline std::string PathName(const testing::TestParamInfo<const passes::vec::TKernels*>& Info) {
  if (!Info.param) return "Plain";
  std::string name;
  for (const char* c = Info.param->Name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// The passes of the test's parameter for the test's duration.
class PathTest : public testing::TestWithParam<const passes::vec::TKernels*> {
 protected:
  void SetUp() override {
    FSwitches.emplace();
    if (GetParam())
      FSwitches->Use(GetParam());
    else
      FSwitches->Allow(false);
  }
  void TearDown() override { FSwitches.reset(); }

 private:
  std::optional<passes::vec::TSwitches> FSwitches;
};

}  // namespace korvel::testing_paths
