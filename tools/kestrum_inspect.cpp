// kestrum-inspect: reads and writes kestrum data from the Rust definitions of
// its types, so that a person can look inside stored bytes without writing a
// program for it.
//
//   kestrum-inspect decode --type T [--setting S] [--offsets] FILE.rs [DATA | --hex HEX]
//   kestrum-inspect encode --type T [--setting S] [--hex] FILE.rs [VALUE]
//   kestrum-inspect layout --type T [--setting S] FILE.rs
//
// decode prints the value of DATA (a file; standard input when absent or
// `-`; HEX as hex digits) and exits 0, or prints what it read and
// `error at byte N: ...` and exits 1. encode writes the bytes of VALUE (the
// syntax decode prints; standard input when absent). layout prints the parts
// of each of the file's types that T uses, with their sizes. Input that is not Rust,
// a type that is not defined and a value that does not fit its type exit 2;
// a usage error exits 64.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "format_model/codec.h"
#include "format_model/layout.h"
#include "format_model/model.h"
#include "format_model/value.h"
#include "tools/lex_failure.h"
#include "tools/rust_source.h"

namespace {

constexpr int kExitUndecodable = 1;
constexpr int kExitInput = 2;
constexpr int kExitUsage = 64;

constexpr char kUsage[] =
    "usage: kestrum-inspect decode --type T [--setting standard|compact] [--offsets]\n"
    "                              FILE.rs [DATA | --hex HEX]\n"
    "       kestrum-inspect encode --type T [--setting standard|compact] [--hex]\n"
    "                              FILE.rs [VALUE]\n"
    "       kestrum-inspect layout --type T [--setting standard|compact] FILE.rs\n"
    "\n"
    "decode prints the value that DATA holds (a file, or standard input when absent or -),\n"
    "as Rust; --offsets adds the byte range of every value. encode writes the bytes of\n"
    "VALUE, given in the syntax decode prints (standard input when absent); --hex writes\n"
    "them as hex. layout prints the parts of the file's types that T uses, in the order\n"
    "of their bytes, with their sizes where fixed.\n";

enum class Command { Decode, Encode, Layout };

struct Options {
  Command command = Command::Decode;
  std::string type;
  format_model::Setting setting = format_model::Setting::Standard;
  bool offsets = false;
  bool hex = false;
  const char* hex_text = nullptr;
  const char* file = nullptr;
  const char* operand = nullptr;  // DATA or VALUE
};

// Fills `options`; false on a usage error. `--help` sets `help`.
bool parse_options(int argc, char** argv, Options& options, bool& help) {
  if (argc < 2) return false;
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    help = true;
    return true;
  }
  if (command == "decode") {
    options.command = Command::Decode;
  } else if (command == "encode") {
    options.command = Command::Encode;
  } else if (command == "layout") {
    options.command = Command::Layout;
  } else {
    return false;
  }
  const bool decode = options.command == Command::Decode;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      help = true;
    } else if (arg == "--type" && i + 1 < argc) {
      options.type = argv[++i];
    } else if (arg == "--setting" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      if (name == "standard")
        options.setting = format_model::Setting::Standard;
      else if (name == "compact")
        options.setting = format_model::Setting::Compact;
      else
        return false;
    } else if (arg == "--offsets" && decode) {
      options.offsets = true;
    } else if (arg == "--hex" && decode && i + 1 < argc) {
      options.hex_text = argv[++i];
    } else if (arg == "--hex" && options.command == Command::Encode) {
      options.hex = true;
    } else if ((arg == "-" || arg.empty() || arg[0] != '-') && options.file == nullptr) {
      options.file = argv[i];
    } else if ((arg == "-" || arg.empty() || arg[0] != '-') && options.operand == nullptr &&
               options.command != Command::Layout) {
      options.operand = argv[i];
    } else {
      return false;
    }
  }
  if (options.hex_text && options.operand) return false;
  return help || (!options.type.empty() && options.file != nullptr);
}

bool read_all(std::FILE* in, std::string& text) {
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  return std::ferror(in) == 0;
}

// The contents of `path`, standard input for null or `-`.
bool read_input(const char* path, std::string& text) {
  if (path == nullptr || std::string_view(path) == "-") return read_all(stdin, text);
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  const bool ok = read_all(in, text);
  std::fclose(in);
  return ok;
}

int cannot_read(const char* path) {
  std::fprintf(stderr, "kestrum-inspect: cannot read %s: %s\n", path ? path : "<stdin>",
               std::strerror(errno));
  return kExitInput;
}

// Hex digits, blanks and `0x` prefixes between them allowed.
bool from_hex(std::string_view text, std::string& bytes) {
  int pending = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ',') continue;
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        pending < 0) {
      ++i;
      continue;
    }
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    if (pending < 0) {
      pending = digit;
    } else {
      bytes += static_cast<char>(pending * 16 + digit);
      pending = -1;
    }
  }
  return pending < 0;
}

std::string to_hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out + "\n";
}

// The file's items for the model, those of its inline modules included.
std::vector<format_model::SourceItem> items_of(const rust_source::File& file) {
  std::vector<format_model::SourceItem> items;
  for (const rust_source::Item& item : file.items) {
    items.push_back(format_model::SourceItem{item.keyword, item.name, item.derive_input});
  }
  return items;
}

// The model of the type, or the exit status of an error already reported.
int load_model(const Options& options, format_model::Model& model) {
  std::string source;
  if (!read_input(options.file, source)) return cannot_read(options.file);
  rust_source::File file;
  if (!rust_source::read(source, file)) {
    // Text that does not lex: why, and where the lexer stops.
    std::optional<kestrum_expand::LexFailure> failure = kestrum_expand::lex_failure(source);
    const std::string reason = failure ? failure->reason : "the input does not lex as Rust tokens";
    const host::SourcePosition position =
        failure ? kestrum_expand::source_position(source, failure->offset) : host::SourcePosition{};
    std::fprintf(stderr, "%s:%u:%u: error: %s\n", options.file,
                 static_cast<unsigned>(position.line), static_cast<unsigned>(position.column),
                 reason.c_str());
    return kExitInput;
  }
  auto built = format_model::build_model(items_of(file), file.positions, options.type);
  if (built) {
    model = std::move(built).value();
    return 0;
  }
  const format_model::Problem& problem = built.error();
  if (problem.position) {
    std::fprintf(stderr, "%s:%u:%u: error: %s\n", options.file,
                 static_cast<unsigned>(problem.position->line),
                 static_cast<unsigned>(problem.position->column), problem.message.c_str());
  } else {
    std::fprintf(stderr, "kestrum-inspect: %s\n", problem.message.c_str());
  }
  return kExitInput;
}

bool write_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0;
}

int run_decode(const Options& options, const format_model::Model& model) {
  std::string data;
  if (options.hex_text) {
    if (!from_hex(options.hex_text, data)) {
      std::fputs("kestrum-inspect: --hex takes pairs of hex digits\n", stderr);
      return kExitInput;
    }
  } else if (!read_input(options.operand, data)) {
    return cannot_read(options.operand);
  }
  format_model::Decoded decoded = format_model::decode(
      model, options.setting, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  format_model::PrintOptions print;
  print.offsets = options.offsets;
  if (!write_out(format_model::print_value(model, decoded.tree, print))) return kExitInput;
  if (decoded.failure) {
    std::fprintf(stderr, "error at byte %s: %s (reading %s)\n",
                 std::to_string(decoded.failure->offset).c_str(), decoded.failure->message.c_str(),
                 decoded.failure->path.c_str());
    return kExitUndecodable;
  }
  if (decoded.read < data.size()) {
    std::fprintf(stderr, "%s bytes left over after the value, from byte %s\n",
                 std::to_string(data.size() - decoded.read).c_str(),
                 std::to_string(decoded.read).c_str());
  }
  return 0;
}

int run_encode(const Options& options, const format_model::Model& model) {
  std::string text;
  if (options.operand) {
    text = options.operand;
  } else if (!read_input(nullptr, text)) {
    return cannot_read(nullptr);
  }
  auto tree = format_model::parse_value(model, text);
  if (!tree) {
    std::fprintf(stderr, "kestrum-inspect: the value does not fit `%s`: %s\n", options.type.c_str(),
                 tree.error().message.c_str());
    return kExitInput;
  }
  auto bytes = format_model::encode(model, options.setting, *tree);
  if (!bytes) {
    std::fprintf(stderr, "kestrum-inspect: cannot encode %s: %s\n", bytes.error().path.c_str(),
                 bytes.error().message.c_str());
    return kExitInput;
  }
  return write_out(options.hex ? to_hex(*bytes) : *bytes) ? 0 : kExitInput;
}

int run(const Options& options) {
  format_model::Model model;
  if (int status = load_model(options, model); status != 0) return status;
  switch (options.command) {
    case Command::Decode:
      return run_decode(options, model);
    case Command::Encode:
      return run_encode(options, model);
    case Command::Layout:
      break;
  }
  const auto layouts = format_model::describe_layouts(model, options.setting);
  return write_out(format_model::print_layouts(layouts)) ? 0 : kExitInput;
}

// The run of the command, on a thread of its own.
struct Job {
  const Options* options;
  int status = kExitInput;
};

void run_job(Job& job) {
  try {
    job.status = run(*job.options);
  } catch (const std::exception& failure) {  // out of memory
    std::fprintf(stderr, "kestrum-inspect: %s\n", failure.what());
    job.status = kExitInput;
  }
}

// Values nest as deep as format_model::kNestingLimit, which takes more stack
// than a main thread has on some platforms and builds (1 MiB on Windows).
constexpr std::size_t kStackBytes = std::size_t{64} << 20;

#if defined(_WIN32)
DWORD WINAPI job_entry(LPVOID job) {
  run_job(*static_cast<Job*>(job));
  return 0;
}

// Runs `job` on a thread with a large stack; on the calling thread when
// none can be made.
void run_on_large_stack(Job& job) {
  HANDLE thread = CreateThread(nullptr, kStackBytes, job_entry, &job,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return run_job(job);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
void* job_entry(void* job) {
  run_job(*static_cast<Job*>(job));
  return nullptr;
}

void run_on_large_stack(Job& job) {
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
              pthread_create(&thread, &attributes, job_entry, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) return run_job(job);
  pthread_join(thread, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!parse_options(argc, argv, options, help)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Job job{&options};
  run_on_large_stack(job);
  return job.status;
}
