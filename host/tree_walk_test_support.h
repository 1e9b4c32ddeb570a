// Walking every tree of a stream, for the tests, fuzz checks and benchmarks
// (no GoogleTest here, so that the fuzz targets can use it too).
#pragma once

#include <vector>

#include "host/token.h"

namespace host::testing {

// Calls `visit` on every tree of `stream`, groups included, with an explicit
// stack: a stream's trees in order, then those of its last group first.
template <class Visit>
void for_each_tree(const TokenStream& stream, Visit visit) {
  std::vector<const TokenStream*> open{&stream};
  while (!open.empty()) {
    const TokenStream* top = open.back();
    open.pop_back();
    for (const TokenTree& tree : *top) {
      visit(tree);
      if (const Group* group = tree.as_group()) open.push_back(&group->stream());
    }
  }
}

// Whether every tree of `stream`, groups included, bears `span`.
inline bool every_tree_bears(const TokenStream& stream, Span span) {
  bool all = true;
  for_each_tree(stream, [&](const TokenTree& tree) { all = all && tree.span() == span; });
  return all;
}

}  // namespace host::testing
