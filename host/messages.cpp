// The message table, and the filling of its placeholders.
#include "host/messages.h"

namespace host {

std::string_view text_of(Message message) noexcept {
  switch (message) {
#define KESTRUM_MESSAGE(Name, Kind, text) \
  case Message::Name:                     \
    return text;
#include "host/messages.def"
  }
  return {};  // not reached: every message has its row
}

std::string message(Message message, std::initializer_list<std::string_view> args) {
  const std::string_view text = text_of(message);
  std::string out;
  out.reserve(text.size() + 32);
  const std::string_view* arg = args.begin();
  std::size_t copied = 0;
  for (std::size_t at = text.find("{}"); at != std::string_view::npos;
       at = text.find("{}", copied)) {
    out.append(text, copied, at - copied);
    if (arg != args.end()) out += *arg++;
    copied = at + 2;
  }
  out.append(text, copied);
  return out;
}

}  // namespace host
