#pragma once
// Typed values read from the front of a fuzzer's input. Past the end every
// read gives zero, so any byte string is a valid input, and a seed written by
// hand reads as its author laid it out: fields in order, little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace korvel::fuzz {

class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  bool Done() const { return FPos >= FSize; }

  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool Flag() { return Byte() & 1; }

  template <class T>
  T Raw() {
    unsigned char bytes[sizeof(T)] = {};
    for (unsigned char& b : bytes) b = Byte();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  // A length byte, then up to that many bytes, at most MaxLength.
  std::string Text(size_t MaxLength) {
    const size_t length = Byte() % (MaxLength + 1);
    std::string text;
    while (text.size() < length && !Done()) text += static_cast<char>(Byte());
    return text;
  }

  // Everything not read yet.
  std::string Rest() {
    std::string text(reinterpret_cast<const char*>(FData) + FPos, FSize - FPos);
    FPos = FSize;
    return text;
  }

  // One of the entries of Table, by the next byte.
  template <class T, size_t N>
  T Pick(const T (&Table)[N]) {
    return Table[Byte() % N];
  }

  // A double of any kind: a selector byte, then any bit pattern (infinities
  // and NaNs included), a value the program treats specially, or a moderate
  // value with a fraction, as a user would type.
  double Number() {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kNotable[] = {
        0.0,      -0.0,   1.0,     -1.0,   20.0,
        18.0,     0.3,    0.05,    0.25,   2.0,
        100.0,    1e-8,   5e-9,    9.9995, 1.3e-154,
        1e308,    -1e308, 1.7e308, 1e-300, 5e-324,
        2.2e-308, kMax,   kInf,    -kInf,  std::numeric_limits<double>::quiet_NaN()};
    switch (Byte() % 3) {
      case 0:
        return Raw<double>();
      case 1:
        return Pick(kNotable);
      default:
        return Raw<int32_t>() / 1024.0;
    }
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

}  // namespace korvel::fuzz
