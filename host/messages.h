// The messages of host/messages.def, by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace host {

enum class Message : std::uint8_t {
#define KESTRUM_MESSAGE(Name, Kind, text) Name,
#include "host/messages.def"
};

// The message's text as the table has it, placeholders and all.
std::string_view text_of(Message message) noexcept;

// The text with each `{}` filled by the next of `args`; a placeholder past
// the last argument is left empty.
std::string message(Message message, std::initializer_list<std::string_view> args = {});

}  // namespace host
