// Filling the derives' text templates.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrum_derive {

// Replaces each `{}` with the next argument and each `{N}` with argument N,
// as Rust's format! counts them: `{N}` does not advance the implicit count.
// Any other brace is copied, so templates write Rust braces as they are:
// `fill("{}::Encode::encode(&{0}::serde::Compat(&self.{}), encoder)?;", {P, "x"})`.
// A placeholder past the last argument is left empty.
inline std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
  const std::string_view* arg = args.begin();
  std::size_t next = 0;
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t copied = 0;  // text[copied, i) is still to be copied
  for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
    std::size_t close = i + 1;
    std::size_t index = 0;
    while (close < text.size() && text[close] >= '0' && text[close] <= '9') {
      index = index * 10 + static_cast<std::size_t>(text[close] - '0');
      ++close;
    }
    if (close == text.size() || text[close] != '}') continue;
    if (close == i + 1) index = next++;
    out.append(text, copied, i - copied);
    if (index < args.size()) out += arg[index];
    copied = close + 1;
    i = close;
  }
  out.append(text, copied);
  return out;
}

}  // namespace kestrum_derive
