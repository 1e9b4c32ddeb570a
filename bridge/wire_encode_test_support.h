// The buffer of an input stream, as the Rust side writes it: every tree token
// by token, in the layout of bridge/wire.def. Only the tests, fuzzers and
// benchmarks need it; the core only reads input buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/wire.h"
#include "host/token.h"
#include "host/tree_walk.h"

namespace bridge::wire {

inline std::vector<std::uint8_t> encode(const host::TokenStream& stream) {
  struct Encoder {
    std::vector<std::uint8_t> out;
    void leaf(const host::TokenTree& tree) { put_leaf(out, tree); }
    bool enter(const host::TokenTree&, const host::Group& group) {
      put_head(out, Tag::Group, group.span());
      put_u8(out, code_of(group.delimiter()));
      put_u32(out, group.stream().size());
      return true;
    }
    void leave(const host::Group&) {}
  };
  Encoder encoder;
  put_u32(encoder.out, stream.size());
  host::walk_trees(stream, encoder);
  return std::move(encoder.out);
}

}  // namespace bridge::wire
