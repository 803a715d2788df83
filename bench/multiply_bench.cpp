// The 80-bit product of ParseReal's scaling, in each form the build has,
// beside the 64x64->128-bit product such forms are built from.
//
// "ours" is MultiplyExtended, the form ParseReal uses in this build: the
// wide one where the compiler has a 128-bit integer (x86-64), the limb one
// where it has none (32-bit x86). "limbs" and "wide" are the two forms
// themselves. "product_halves" is a full 64x64->128-bit product from four
// 32x32->64-bit products (numtext::MultiplyWidePortable);
// "product_int128" the compiler's own, where it has one. All run over the
// same 4096 pairs of normalised operands, each product independent of the
// one before.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "registry.h"
#include "workloads.h"

#include "numtext/core/wide_product.h"
#include "numtext/parse/multiply_extended.h"

namespace bench {
namespace {

constexpr std::uint64_t kMultiplySeed = 0x80B175;

struct OperandPair {
  numtext::ExtendedValue x;
  numtext::ExtendedValue y;
};

// Normalised significands (bit 79 set), exponents within 300 binary orders
// of 1, so every product stays inside the working range.
const std::vector<OperandPair>& Operands() {
  static const std::vector<OperandPair> operands = [] {
    std::mt19937_64 random(kMultiplySeed);
    auto value = [&random] {
      numtext::ExtendedValue v;
      v.significandHigh = random() | (std::uint64_t{1} << 63);
      v.significandLow = static_cast<std::uint16_t>(random());
      v.biasedExponent = static_cast<std::uint16_t>(numtext::kExtendedBias - 300 + random() % 601);
      return v;
    };
    std::vector<OperandPair> all;
    all.reserve(kWorkloadSize);
    while (all.size() < kWorkloadSize) all.push_back({value(), value()});
    return all;
  }();
  return operands;
}

// Each routine reduces its product to one word, consumed by DoNotOptimize.
using MultiplyFunction = std::uint64_t (*)(const OperandPair& pair);

std::uint64_t Consumed(const numtext::ExtendedResult& result) {
  return result.value.significandHigh ^ result.value.significandLow ^ result.value.biasedExponent;
}

std::uint64_t MultiplyOurs(const OperandPair& p) { return Consumed(numtext::MultiplyExtended(p.x, p.y)); }
std::uint64_t MultiplyLimbs(const OperandPair& p) { return Consumed(numtext::MultiplyExtendedLimbs(p.x, p.y)); }
#if defined(__SIZEOF_INT128__)
std::uint64_t MultiplyWideForm(const OperandPair& p) { return Consumed(numtext::MultiplyExtendedWide(p.x, p.y)); }
std::uint64_t ProductInt128(const OperandPair& p) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = Wide{p.x.significandHigh} * p.y.significandHigh;
  return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
}
#endif
std::uint64_t ProductHalves(const OperandPair& p) {
  const numtext::Uint128 product = numtext::MultiplyWidePortable(p.x.significandHigh, p.y.significandHigh);
  return product.high ^ product.low;
}

constexpr NamedRoutine<MultiplyFunction> kRoutines[] = {
    {"ours", MultiplyOurs},
    {"limbs", MultiplyLimbs},
#if defined(__SIZEOF_INT128__)
    {"wide", MultiplyWideForm},
    {"product_int128", ProductInt128},
#endif
    {"product_halves", ProductHalves},
};

// The one workload: the pairs of Operands(), made when first timed.
struct MultiplyWorkload {
  const char* name;
};

constexpr MultiplyWorkload kWorkloads[] = {{"multiply/random"}};

}  // namespace

void RegisterMultiplyBenchmarks() {
  RegisterBenchmarks(
      kWorkloads, kRoutines,
      [](benchmark::State& state, const MultiplyWorkload&, const NamedRoutine<MultiplyFunction>& routine) {
    const std::vector<OperandPair>& operands = Operands();
    const MultiplyFunction multiply = routine.function;  // not read again through the clobber
    std::size_t i = 0;
    for (auto _ : state) {
      std::uint64_t word = multiply(operands[i]);
      benchmark::DoNotOptimize(word);
      i = (i + 1) & (kWorkloadSize - 1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
      });
}

bool ProfileMultiply(const std::string& name, std::size_t count) {
  return FindBenchmark(name, kWorkloads, kRoutines,
                       [count](const MultiplyWorkload&, const NamedRoutine<MultiplyFunction>& routine) {
    const std::vector<OperandPair>& operands = Operands();
    for (std::size_t n = 0; n < count; ++n) {
      std::uint64_t word = routine.function(operands[n & (kWorkloadSize - 1)]);
      benchmark::DoNotOptimize(word);
    }
  });
}

}  // namespace bench
