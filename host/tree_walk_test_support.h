// Walking every tree of a stream, for the tests, fuzz checks and benchmarks
// (no GoogleTest here, so that the fuzz targets can use it too).
#pragma once

#include "host/token.h"
#include "host/tree_walk.h"

namespace host::testing {

// Calls `visit` on every tree of `stream`, groups included, in pre-order.
template <class Visit>
void for_each_tree(const TokenStream& stream, Visit visit) {
  struct EveryTree {
    Visit& visit;
    void leaf(const TokenTree& tree) { visit(tree); }
    bool enter(const TokenTree& tree, const Group&) {
      visit(tree);
      return true;
    }
    void leave(const Group&) {}
  };
  EveryTree every{visit};
  walk_trees(stream, every);
}

// Whether every tree of `stream`, groups included, bears `span`.
inline bool every_tree_bears(const TokenStream& stream, Span span) {
  bool all = true;
  for_each_tree(stream, [&](const TokenTree& tree) { all = all && tree.span() == span; });
  return all;
}

}  // namespace host::testing
