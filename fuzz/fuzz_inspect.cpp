// The inspector on arbitrary data and value texts, for types of every kind:
// no crash, no read past the input; what decodes encodes back to the bytes
// it was read from, and prints as a value that parses back to them; a value
// text that parses and encodes decodes to what it encoded.
//
// The first byte picks the root type and the setting, the second whether the
// rest is data or a value text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format_model/codec.h"
#include "format_model/model_test_support.h"
#include "format_model/value.h"
#include "fuzz/fuzz_support.h"

namespace {

using format_model::Model;
using format_model::Setting;

const std::vector<std::string> kItems = {
    "struct Save { name: String, hp: Option<NonZeroU16>, pos: (f32, f64), tags: BTreeSet<u8>, "
    "map: HashMap<char, Vec<i64>>, path: PathBuf, when: Duration, at: SystemTime, c: CString, "
    "ip: SocketAddr, r: Result<u128, i128>, b: Bound<u8>, range: RangeInclusive<i32>, "
    "grid: [[bool; 2]; 2], shape: Shape, list: List, frame: Framed<Shape> }",
    "enum Shape { Dot, Circle { radius: u16 }, Poly(Vec<(u8, u8)>), Boxed(Box<Shape>) }",
    "enum List { Nil, Cons(u32, Box<List>) }",
    "struct Tree(Vec<Tree>);",
    "enum Never {}",
};

const std::vector<Model>& models() {
  static const std::vector<Model> built = [] {
    std::vector<Model> out;
    for (const char* root : {"Save", "Shape", "List", "Tree", "Vec<String>", "(u8, char, bool)",
                             "Vec<Option<Never>>"}) {
      auto model = format_model::testing::model_of(kItems, root);
      if (!model) fuzz::fail("a model of the fuzzer's own types fails");
      out.push_back(std::move(model).value());
    }
    return out;
  }();
  return built;
}

// Encoding `tree` gives `bytes`, and its printed form parses and encodes to
// them too.
void check_stable(const Model& model, Setting setting, format_model::Tree& tree,
                  const std::string& bytes) {
  auto encoded = format_model::encode(model, setting, tree);
  if (!encoded || *encoded != bytes) fuzz::fail("decoded value does not encode back to its bytes");
  const std::string text = format_model::print_value(model, tree, {});
  auto parsed = format_model::parse_value(model, text);
  if (!parsed) fuzz::fail("printed value does not parse");
  auto again = format_model::encode(model, setting, *parsed);
  if (!again || *again != bytes) fuzz::fail("printed value does not encode to its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<Model>& all = models();
  const Model& model = all[data[0] % all.size()];
  const Setting setting = (data[0] / all.size()) % 2 == 0 ? Setting::Standard : Setting::Compact;
  const bool is_text = data[1] % 2 == 1;
  const std::vector<std::uint8_t> rest(data + 2, data + size);
  if (!is_text) {
    format_model::Decoded decoded = format_model::decode(model, setting, rest.data(), rest.size());
    (void)format_model::print_value(model, decoded.tree, {});
    format_model::PrintOptions offsets;
    offsets.offsets = true;
    (void)format_model::print_value(model, decoded.tree, offsets);
    if (decoded.failure) {
      if (decoded.failure->offset > rest.size()) fuzz::fail("error offset past the input");
      return 0;
    }
    check_stable(
        model, setting, decoded.tree,
        std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(decoded.read)));
    return 0;
  }
  const std::string text(rest.begin(), rest.end());
  auto tree = format_model::parse_value(model, text);
  if (!tree) return 0;
  auto bytes = format_model::encode(model, setting, *tree);
  if (!bytes) return 0;
  format_model::Decoded decoded = format_model::decode(
      model, setting, reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (decoded.failure || decoded.read != bytes->size()) fuzz::fail("encoded value does not decode");
  check_stable(model, setting, decoded.tree, *bytes);
  return 0;
}
