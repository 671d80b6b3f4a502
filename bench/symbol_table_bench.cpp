// Speed of the symbol table: definitions in ascending and in random order, look-ups in a big
// table, and the sorted walk. With --hold=N the program instead fills a table with N names of
// six to eight characters, walks it once in order and prints its peak resident size.
#include "symbols/symbol_table.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zelk::DefineResult;
using zelk::Symbol;
using zelk::SymbolKind;
using zelk::SymbolTable;

// "L000001" .. for 1 .. count, in ascending order.
std::vector<std::string> ascendingLabels(std::uint32_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  char text[16];
  for (std::uint32_t i = 1; i <= count; ++i) {
    std::snprintf(text, sizeof text, "L%06u", static_cast<unsigned>(i));
    names.emplace_back(text);
  }
  return names;
}

std::vector<std::string> shuffled(std::vector<std::string> names, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

// Distinct names of six to eight identifier characters, in a seeded random order.
std::vector<std::string> randomNames(std::uint32_t count, std::uint32_t seed) {
  static constexpr char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._?";
  static constexpr char rest[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._?";
  std::mt19937 random(seed);
  SymbolTable seen;
  std::vector<std::string> names;
  names.reserve(count);
  while (names.size() < count) {
    std::string name(6 + random() % 3, ' ');
    name[0] = first[random() % (sizeof first - 1)];
    for (std::size_t k = 1; k < name.size(); ++k)
      name[k] = rest[random() % (sizeof rest - 1)];
    if (seen.define(name, 0, SymbolKind::Fixed, 0, 1) == DefineResult::Done)
      names.push_back(std::move(name));
  }
  return names;
}

void defineAll(SymbolTable& table, const std::vector<std::string>& names) {
  std::int32_t value = 0;
  for (const std::string& name : names)
    table.define(name, value++, SymbolKind::Fixed, 0x05, 1);
}

void defineNames(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    SymbolTable table;
    defineAll(table, names);
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

void BM_DefineAscending(benchmark::State& state) {
  defineNames(state, ascendingLabels(static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_DefineAscending)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DefineRandomOrder(benchmark::State& state) {
  defineNames(state, shuffled(ascendingLabels(static_cast<std::uint32_t>(state.range(0))), 1));
}
BENCHMARK(BM_DefineRandomOrder)->Arg(100000)->Unit(benchmark::kMillisecond);

// Look-ups of defined names among state.range(0) names, in an order unrelated to definition.
void BM_FindAmong(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::string> names = randomNames(count, 2);
  SymbolTable table;
  defineAll(table, names);
  const std::vector<std::string> probes = shuffled(names, 3);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(probes[next]));
    if (++next == probes.size())
      next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindAmong)->Arg(1000)->Arg(600000);

// The lexer's look-up of names that are already there, as in pass 2.
void BM_LookupOperandAmong(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::string> names = randomNames(count, 4);
  SymbolTable table;
  defineAll(table, names);
  const std::vector<std::string> probes = shuffled(names, 5);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.lookupOperand(probes[next], false, 1, 2));
    if (++next == probes.size())
      next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupOperandAmong)->Arg(600000);

// Names that are not in the table: each look-up runs to an empty slot.
void BM_FindMissingAmong(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::string> names = randomNames(2 * count, 6);
  const std::vector<std::string> absent(names.begin() + count, names.end());
  names.resize(count);
  SymbolTable table;
  defineAll(table, names);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(absent[next]));
    if (++next == absent.size())
      next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMissingAmong)->Arg(600000);

// A distinct name of six letters for every number below 52^6, made without reading memory: the
// number times a multiplier prime to 52^6, in base 52.
std::string_view sixLetterName(std::uint32_t number, char (&text)[6]) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr std::uint64_t names = 52ull * 52 * 52 * 52 * 52 * 52;
  std::uint64_t digits = number * 0x9e3779b1ull % names;
  for (char& letter : text) {
    letter = letters[digits % 52];
    digits /= 52;
  }
  return std::string_view(text, sizeof text);
}

// Both passes of an assembly of state.range(0) equates, each of which refers to one or two
// earlier names, as in the mix workload: pass 1 enters every name and looks the references up;
// pass 2 defines and looks up the same names again, in the same order. The names are made as
// they are needed, as a source line holds them, so that the time per name at 60,000 and at
// 600,000 names shows how the table's own cost grows with its size.
template <bool prefetchLabel> void bothPasses(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::mt19937 random(10);
  std::vector<std::uint32_t> references(2 * static_cast<std::size_t>(count));
  for (std::uint32_t i = 1; i < count; ++i) {
    references[2 * i] = random() % i;
    references[2 * i + 1] = random() % 2 == 0 ? random() % i : i;
  }
  char text[6];
  for (auto _ : state) {
    SymbolTable table;
    for (int pass = 1; pass <= 2; ++pass) {
      std::int32_t sum = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        if (prefetchLabel && pass == 1)
          table.prefetch(sixLetterName(i, text));
        for (std::size_t k = 2 * i; k < 2 * i + 2 && references[k] != i; ++k)
          sum += table.lookupOperand(sixLetterName(references[k], text), false, i, pass).value;
        table.define(sixLetterName(i, text), sum & 0xffff, SymbolKind::Fixed, 0x50, pass);
      }
      benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_BothPassesOf(benchmark::State& state) { bothPasses<false>(state); }
BENCHMARK(BM_BothPassesOf)->Arg(60000)->Arg(600000)->Unit(benchmark::kMillisecond);

// The same with SymbolTable::prefetch of each name as soon as its line is read, before the
// look-ups of its operand, as the statement processor could do for a label.
void BM_BothPassesPrefetchingLabelsOf(benchmark::State& state) { bothPasses<true>(state); }
BENCHMARK(BM_BothPassesPrefetchingLabelsOf)->Arg(60000)->Arg(600000)->Unit(benchmark::kMillisecond);

void BM_ForEachInOrder(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  SymbolTable table;
  defineAll(table, randomNames(count, 7));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    table.forEachInOrder([&](Symbol& symbol) { sum += static_cast<std::uint32_t>(symbol.value); });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ForEachInOrder)->Arg(100000)->Arg(600000)->Unit(benchmark::kMillisecond);

// Fills one table with count names, generated one at a time so that no list of them is held,
// walks it in order, and reports the peak resident size of the process.
int holdSymbols(std::uint32_t count) {
  std::mt19937 random(8);
  SymbolTable table;
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  char name[16];
  while (table.size() < count) {
    std::size_t length = 6 + random() % 3;
    for (std::size_t k = 0; k < length; ++k)
      name[k] = letters[random() % (sizeof letters - 1)];
    table.define(std::string_view(name, length), static_cast<std::int32_t>(table.size()),
                 SymbolKind::Fixed, 0x50, 1);
  }
  std::size_t visited = 0;
  table.forEachInOrder([&](Symbol&) { ++visited; });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%zu symbols, %zu visited in order, peak resident size %ld KiB\n", table.size(),
              visited, usage.ru_maxrss);
  return visited == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--hold=", 7) == 0)
    return holdSymbols(static_cast<std::uint32_t>(std::strtoul(argv[1] + 7, nullptr, 10)));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
