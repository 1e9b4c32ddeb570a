// Benchmarks of the C++ core: how fast the lexer reads Rust source, and what
// one derive invocation costs, from the input stream to the output stream, on
// typical types and on large ones. The large ones show the cost per field and
// per variant (the `per_item` counter, and the fitted complexity), so that a
// step that grows faster than the input stands out. The crossing benchmarks
// also count what one invocation allocates (a counting `operator new`): its
// peak heap beside the sizes of its input and output buffers, and the number
// of allocations.
//
//   cmake -S . -B build-bench -DKESTRUM_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target kestrum_bench && build-bench/bench/kestrum_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/abi.h"
#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "host/token.h"
#include "host/tree_walk_test_support.h"
#include "kestrum_derive/lib.h"

// ---- Heap accounting --------------------------------------------------------

// Bytes the program holds through `operator new`, their peak and the number
// of allocations. Plain counters: the benchmarks run on one thread.
namespace heap {
std::size_t live = 0;
std::size_t peak = 0;
std::size_t allocations = 0;
// Each block starts with its size, padded to keep the alignment of `new`.
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace heap

void* operator new(std::size_t size) {
  void* block = std::malloc(size + heap::kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  heap::live += size;
  heap::peak = std::max(heap::peak, heap::live);
  ++heap::allocations;
  return static_cast<char*>(block) + heap::kHeader;
}

void operator delete(void* data) noexcept {
  if (data == nullptr) return;
  char* block = static_cast<char*>(data) - heap::kHeader;
  heap::live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* data, std::size_t) noexcept { operator delete(data); }

namespace {

using kestrum_derive::DeriveKind;

// ---- Inputs ---------------------------------------------------------------

// The types one field of a generated struct cycles through: plain, generic,
// paths with generic arguments, arrays, tuples, references, and one field
// encoded through serde.
constexpr std::string_view kFieldTypes[] = {
    "u32",
    "String",
    "Vec<u8>",
    "Option<T>",
    "[u16; 4]",
    "(i64, bool)",
    "std::collections::BTreeMap<String, Vec<T>>",
    "&'a str",
    "Box<[T]>",
    "f64",
};

// `pub struct Record<'a, T: Clone> where T: Default { pub f0: u32, ... }`
// with doc comments and attributes on the item and on some fields.
std::string struct_source(int fields) {
  std::string text =
      "/// A record of many fields.\n"
      "#[kestrum(crate = \"::kestrum\")]\n"
      "#[allow(dead_code)]\n"
      "pub struct Record<'a, T: Clone> where T: Default {\n";
  const int type_count = static_cast<int>(std::size(kFieldTypes));
  for (int i = 0; i < fields; ++i) {
    if (i % type_count == type_count - 1) text += "    #[kestrum(with_serde)]\n";
    if (i % 4 == 0) text += "    /// Field documentation.\n";
    text += "    pub f" + std::to_string(i) + ": ";
    text += kFieldTypes[i % type_count];
    text += ",\n";
  }
  text += "}\n";
  return text;
}

// `enum Message<'a, T, const N: usize> { V0, V1(T, u32), V2 { ... }, ... }`:
// unit, tuple and struct variants in turn, with attributes on variants and
// fields.
std::string enum_source(int variants) {
  std::string text =
      "/// A message of many kinds.\n"
      "#[kestrum(crate = \"::kestrum\")]\n"
      "#[derive(Debug)]\n"
      "pub enum Message<'a, T: Clone + 'a, const N: usize> where T: Default {\n";
  for (int i = 0; i < variants; ++i) {
    const std::string name = "V" + std::to_string(i);
    switch (i % 4) {
      case 0:
        text += "    " + name + ",\n";
        break;
      case 1:
        text += "    " + name + "(T, u32),\n";
        break;
      case 2:
        text += "    /// A variant with named fields.\n";
        text += "    " + name +
                " { id: u64, #[kestrum(with_serde)] weight: f64, tags: Vec<&'a str> },\n";
        break;
      default:
        text += "    #[allow(unused)]\n";
        text += "    " + name + "([T; N], Option<Box<T>>),\n";
        break;
    }
  }
  text += "}\n";
  return text;
}

// The input stream of `text` with one span id per tree, as the boundary
// hands it to the core.
host::TokenStream lex(const std::string& text) {
  std::vector<host::SourcePosition> positions;
  auto stream = host::TokenStream::from_str_with_positions(text, 1, positions);
  if (!stream) {
    std::fprintf(stderr, "benchmark input does not lex\n");
    std::exit(1);
  }
  return std::move(stream).value();
}

// Every Rust file of the repository, concatenated, then repeated until the
// text is at least `min_bytes` long.
std::string repository_rust_source(std::size_t min_bytes) {
  namespace fs = std::filesystem;
  std::string once;
  for (const char* folder : {"host", "kestrum", "tests", "example"}) {
    const fs::path dir = fs::path(KESTRUM_SOURCE_DIR) / folder;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() != ".rs") continue;
      std::FILE* file = std::fopen(it->path().c_str(), "rb");
      if (file == nullptr) continue;
      char buffer[1 << 14];
      std::size_t n;
      std::string contents;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, n);
      std::fclose(file);
      // A file that does not lex on its own (a compile-fail case may hold an
      // unbalanced delimiter) would spoil the whole text.
      if (host::TokenStream::from_str(contents)) once += contents + "\n";
    }
  }
  if (once.empty()) once = struct_source(100) + enum_source(100);
  std::string text;
  while (text.size() < min_bytes) text += once;
  return text;
}

std::size_t count_trees(const host::TokenStream& stream) {
  std::size_t count = 0;
  host::testing::for_each_tree(stream, [&](const host::TokenTree&) { ++count; });
  return count;
}

// ---- Benchmarks -----------------------------------------------------------

void BM_Lex(benchmark::State& state) {
  const std::string text = repository_rust_source(1 << 20);
  std::size_t trees = 0;
  for (auto _ : state) {
    auto stream = host::TokenStream::from_str(text);
    if (!stream) state.SkipWithError("the repository's Rust source does not lex");
    trees = count_trees(stream.value());
    benchmark::DoNotOptimize(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(trees);
  state.counters["per_token"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

// The text form of a stream, as the export and the boundary's text path use.
void BM_Print(benchmark::State& state) {
  const host::TokenStream stream = lex(repository_rust_source(1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(stream.to_string());
  state.counters["per_token"] = benchmark::Counter(
      static_cast<double>(count_trees(stream)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);

// One derive of `kind` on an input of `items` fields or variants; the time
// per item is the `per_item` counter.
void run_derive(benchmark::State& state, DeriveKind kind, const std::string& source) {
  const host::TokenStream input = lex(source);
  for (auto _ : state) {
    auto output = kestrum_derive::expand(kind, input);
    if (!output) state.SkipWithError(output.error().message().c_str());
    benchmark::DoNotOptimize(output);
  }
  state.SetComplexityN(state.range(0));
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Typical types (10 fields, 8 variants), then sizes for the fitted curve.
void field_counts(benchmark::internal::Benchmark* b) {
  for (int n : {10, 100, 1000, 3000, 10000}) b->Arg(n);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}
void variant_counts(benchmark::internal::Benchmark* b) {
  for (int n : {8, 100, 1000, 3000, 10000}) b->Arg(n);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}
// BM_Struct<Derive> and BM_Enum<Derive> for each derive.
void register_derive_benchmarks() {
  for (DeriveKind kind : kestrum_derive::kDeriveKinds) {
    const std::string name(kestrum_derive::derive_name(kind));
    benchmark::RegisterBenchmark(("BM_Struct" + name).c_str(), [kind](benchmark::State& state) {
      run_derive(state, kind, struct_source(static_cast<int>(state.range(0))));
    })->Apply(field_counts);
  }
  for (DeriveKind kind : kestrum_derive::kDeriveKinds) {
    const std::string name(kestrum_derive::derive_name(kind));
    benchmark::RegisterBenchmark(("BM_Enum" + name).c_str(), [kind](benchmark::State& state) {
      run_derive(state, kind, enum_source(static_cast<int>(state.range(0))));
    })->Apply(variant_counts);
  }
}

// The heap one invocation adds at its peak, beyond what was live before it
// (the answer's own buffer, from `malloc`, comes on top), and the number of
// its allocations; as counters beside the sizes of its input and output.
void count_heap(benchmark::State& state, KestrumDeriveKind kind,
                const std::vector<std::uint8_t>& input) {
  const std::size_t before = heap::live;
  const std::size_t allocations_before = heap::allocations;
  heap::peak = before;
  KestrumBuffer output{};
  (void)kestrum_derive_expand(kind, input.data(), input.size(), &output);
  const auto peak = static_cast<double>(heap::peak - before);
  state.counters["allocs"] = static_cast<double>(heap::allocations - allocations_before);
  state.counters["peak_KiB"] = peak / 1024;
  state.counters["in_KiB"] = static_cast<double>(input.size()) / 1024;
  state.counters["out_KiB"] = static_cast<double>(output.len) / 1024;
  state.counters["peak_per_io"] = peak / static_cast<double>(input.size() + output.len);
  output.free(output.data, output.len);
}

// The whole crossing as the Rust side sees it: the input buffer decoded, the
// derive, the output encoded into the answer buffer.
void run_abi(benchmark::State& state, KestrumDeriveKind kind, const std::string& source) {
  const std::vector<std::uint8_t> input = bridge::wire::encode(lex(source));
  count_heap(state, kind, input);
  for (auto _ : state) {
    KestrumBuffer output{};
    const KestrumStatus status = kestrum_derive_expand(kind, input.data(), input.size(), &output);
    if (status != KESTRUM_STATUS_OK) state.SkipWithError("the derive aborted");
    benchmark::DoNotOptimize(output.data);
    output.free(output.data, output.len);
  }
  state.SetComplexityN(state.range(0));
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AbiStructEncode(benchmark::State& state) {
  run_abi(state, KESTRUM_DERIVE_ENCODE, struct_source(static_cast<int>(state.range(0))));
}
void BM_AbiStructDecode(benchmark::State& state) {
  run_abi(state, KESTRUM_DERIVE_DECODE, struct_source(static_cast<int>(state.range(0))));
}
void BM_AbiEnumEncode(benchmark::State& state) {
  run_abi(state, KESTRUM_DERIVE_ENCODE, enum_source(static_cast<int>(state.range(0))));
}
void BM_AbiEnumDecode(benchmark::State& state) {
  run_abi(state, KESTRUM_DERIVE_DECODE, enum_source(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_AbiStructEncode)->Apply(field_counts);
BENCHMARK(BM_AbiStructDecode)->Apply(field_counts);
BENCHMARK(BM_AbiEnumEncode)->Apply(variant_counts);
BENCHMARK(BM_AbiEnumDecode)->Apply(variant_counts);

}  // namespace

int main(int argc, char** argv) {
  // Without it every derive would write its export file under target/.
  unsetenv("CARGO_MANIFEST_DIR");
  register_derive_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
