// The one walk over nested token trees: pre-order, on an explicit stack, so
// that nesting depth never turns into recursion depth. The printer, the
// debug forms, the wire encoder, the templates and the tools walk with it.
#pragma once

#include <vector>

#include "host/token.h"

namespace host {

// Walks the trees [first, last) and the trees inside their groups, in
// pre-order, calling on `visitor`:
//
//   void leaf(const TokenTree& tree)    an identifier, punctuation or literal
//   bool enter(const TokenTree& tree, const Group& group)
//                                       a group, before its trees: false
//                                       skips them and the group's leave
//   void leave(const Group& group)      a group, after its trees
//
// `tree` is the tree in its stream, so a visitor may look at its siblings.
template <class Visitor>
void walk_trees(const TokenTree* first, const TokenTree* last, Visitor& visitor) {
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
    const Group* group;  // null for the trees walked
  };
  std::vector<Frame> open;
  open.push_back({first, last, nullptr});
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.end) {
      const Group* done = top.group;
      open.pop_back();
      if (done != nullptr) visitor.leave(*done);
      continue;
    }
    const TokenTree& tree = *top.next++;
    if (const Group* group = tree.as_group()) {
      if (visitor.enter(tree, *group)) {
        open.push_back({group->stream().begin(), group->stream().end(), group});
      }
    } else {
      visitor.leaf(tree);
    }
  }
}

template <class Visitor>
void walk_trees(const TokenStream& stream, Visitor& visitor) {
  walk_trees(stream.begin(), stream.end(), visitor);
}

}  // namespace host
