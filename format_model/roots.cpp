#include "format_model/roots.h"

#include "loomkit/parse/parse.h"

namespace format_model {
namespace {

using loomkit::parse::Generic;

// `<u32, 1>` for the parameters of `generics` that have no default; empty
// when all of them have one, or there are none.
std::string default_arguments(const loomkit::parse::Generics& generics) {
  std::string out;
  for (const Generic& param : generics.params) {
    if (param.kind == Generic::Kind::Lifetime || !param.default_tokens.is_empty()) continue;
    out += out.empty() ? "<" : ", ";
    out += param.kind == Generic::Kind::ConstParam ? "1" : "u32";
  }
  return out.empty() ? out : out + ">";
}

std::string default_instance(const SourceItem& item) {
  loomkit::parse::TokenCursor cursor(item.tokens);
  while (cursor.peek() && !cursor.peek()->is_ident(item.keyword)) cursor.skip();
  cursor.skip();  // `struct` or `enum`
  cursor.skip();  // the name
  auto generics = loomkit::parse::Generics::try_take(cursor);
  if (!generics || !*generics) return item.name;
  return item.name + default_arguments(**generics);
}

}  // namespace

std::vector<RootType> default_roots(const std::vector<SourceItem>& items) {
  std::vector<RootType> roots;
  for (const SourceItem& item : items) {
    if ((item.keyword != "struct" && item.keyword != "enum") || item.name.empty()) continue;
    roots.push_back(RootType{item.name, default_instance(item)});
  }
  return roots;
}

}  // namespace format_model
