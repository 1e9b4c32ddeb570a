// Tests only: rebuilds an output buffer (encode_with_text) the way the Rust
// side does: text entries lexed, everything else token by token.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "host/token.h"

namespace bridge::wire::testing {

using namespace host;

// A cursor over a buffer it does not own: the vector must outlive the reader. Reads must follow
// the layout's order, since each one moves the position.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return bytes_.at(pos_++); }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    // The first byte read is the lowest. It is widened before the shift so that a high byte
    // shifted by 24 stays unsigned.
    for (int shift = 0; shift < 32; shift += 8) v |= std::uint32_t{u8()} << shift;
    return v;
  }
  std::string text() {
    const std::uint32_t n = u32();
    // The length was read first, so `pos_` already stands at the text.
    std::string out(reinterpret_cast<const char*>(bytes_.data()) + pos_, n);
    pos_ += n;
    return out;
  }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

// The entry count lets a test tell that runs really travelled as text, which equal streams alone
// would not show.
struct Rebuilt {
  TokenStream stream;
  int text_entries = 0;
};

// The stream of an encode_with_text buffer, as the Rust side rebuilds it.
inline Rebuilt rebuild(const std::vector<std::uint8_t>& bytes) {
  struct Frame {
    Delimiter delimiter;
    Span span;
    std::uint32_t remaining;
    TokenStream stream;
  };
  Reader reader(bytes);
  Rebuilt out;
  std::vector<Frame> open;
  // The root frame's delimiter and span are placeholders: it is returned as a stream, never
  // wrapped in a group.
  open.push_back({Delimiter::None, Span{}, reader.u32(), {}});
  while (true) {
    // Finished frames close before anything is read, so an empty group closes on the next turn,
    // and one close can lead straight to its parent's.
    if (open.back().remaining == 0) {
      Frame done = std::move(open.back());
      open.pop_back();
      if (open.empty()) {
        EXPECT_TRUE(reader.at_end());
        out.stream = std::move(done.stream);
        return out;
      }
      Group group(done.delimiter, std::move(done.stream));
      group.set_span(done.span);
      open.back().stream.push(std::move(group));
      continue;
    }
    // Counts entries, not trees: a text entry uses up one even if it lexes into five trees. A
    // group is counted here, when opened, and not again on closing.
    --open.back().remaining;
    const auto tag = static_cast<Tag>(reader.u8());
    const Span span{reader.u32()};
    switch (tag) {
      case Tag::Group: {
        const std::optional<Delimiter> delimiter = delimiter_of(reader.u8());
        EXPECT_TRUE(delimiter) << "unknown delimiter";
        const std::uint32_t count = reader.u32();
        // The fallback lets rebuilding go on after the failed expectation above.
        open.push_back({delimiter.value_or(Delimiter::None), span, count, {}});
        break;
      }
      case Tag::Ident:
        open.back().stream.push(Ident::from_host(reader.text(), span));
        break;
      case Tag::Punct: {
        const char ch = static_cast<char>(reader.u8());
        const std::optional<Spacing> spacing = spacing_of(reader.u8());
        EXPECT_TRUE(spacing) << "unknown spacing";
        Punct punct(ch, spacing.value_or(Spacing::Alone));
        punct.set_span(span);
        open.back().stream.push(punct);
        break;
      }
      case Tag::Literal:
        open.back().stream.push(Literal::from_source(reader.text(), span));
        break;
      case Tag::Text: {
        EXPECT_EQ(span, Span::call_site());
        const std::string text = reader.text();
        auto lexed = TokenStream::from_str(text);
        EXPECT_TRUE(lexed) << "text entry does not lex: " << text;
        // The lexed trees join the current frame as siblings, with no group around them.
        if (lexed) open.back().stream.extend(*lexed);
        ++out.text_entries;
        break;
      }
    }
  }
}

}  // namespace bridge::wire::testing
