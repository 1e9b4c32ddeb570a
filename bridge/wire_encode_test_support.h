// The buffer of an input stream, as the Rust side writes it: every tree token
// by token, in the layout of bridge/wire.def. Only the tests, fuzzers and
// benchmarks need it; the core only reads input buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/wire.h"
#include "host/token.h"

namespace bridge::wire {

inline std::vector<std::uint8_t> encode(const host::TokenStream& stream) {
  std::vector<std::uint8_t> out;
  put_u32(out, stream.size());
  struct Cursor {
    const host::TokenTree* next;
    const host::TokenTree* end;
  };
  std::vector<Cursor> open{{stream.begin(), stream.end()}};
  while (!open.empty()) {
    if (open.back().next == open.back().end) {
      open.pop_back();
      continue;
    }
    const host::TokenTree& tree = *open.back().next++;
    if (const host::Group* group = tree.as_group()) {
      put_head(out, Tag::Group, group->span());
      put_u8(out, code_of(group->delimiter()));
      put_u32(out, group->stream().size());
      open.push_back({group->stream().begin(), group->stream().end()});
    } else {
      put_leaf(out, tree);
    }
  }
  return out;
}

}  // namespace bridge::wire
