// The export's platform work: the manifest directory from the environment,
// the search for `target`, `mkdir -p` and the write, in their POSIX and
// Windows forms.
#include "loomkit/generate/export_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host/unicode.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace loomkit::generate {

// Named apart so that a unity build of the core meets no clash.
namespace {
namespace export_fs {

#ifdef _WIN32
constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }
constexpr char kSeparator = '\\';
#else
constexpr bool is_separator(char c) { return c == '/'; }
constexpr char kSeparator = '/';
#endif

// A path as its root (`/`, or a drive on Windows; empty when relative) and
// its named components, so that walking to the parent is dropping the last.
struct SplitPath {
  std::string root;
  std::vector<std::string> components;

  static SplitPath of(std::string_view text) {
    SplitPath path;
    std::size_t i = 0;
#ifdef _WIN32
    if (text.size() >= 2 && text[1] == ':') i = 2;
#endif
    while (i < text.size() && is_separator(text[i])) ++i;
    path.root = std::string(text.substr(0, i));
    while (i < text.size()) {
      std::size_t end = i;
      while (end < text.size() && !is_separator(text[end])) ++end;
      std::string_view part = text.substr(i, end - i);
      if (!part.empty() && part != ".") path.components.emplace_back(part);
      i = end;
      while (i < text.size() && is_separator(text[i])) ++i;
    }
    return path;
  }

  std::string to_string() const {
    std::string text = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (i > 0) text += kSeparator;
      text += components[i];
    }
    return text;
  }
};

std::string join(std::string base, std::string_view name) {
  if (!base.empty() && !is_separator(base.back())) base += kSeparator;
  base += name;
  return base;
}

#ifdef _WIN32
// Windows' `char` file functions read paths in the ANSI code page; the paths
// here are UTF-8, so they go through the wide functions as UTF-16.
std::wstring widen(const std::string& utf8) {  // valid UTF-8 (checked on entry)
  std::wstring wide;
  for (std::size_t i = 0; i < utf8.size();) {
    const host::unicode::Decoded decoded = host::unicode::decode_utf8(utf8, i);
    if (decoded.length == 0) return wide;  // not reached: the text was checked
    std::uint32_t code = decoded.code_point;
    i += decoded.length;
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
  }
  return wide;
}

// The variable as UTF-8, or nothing when it is unset or not valid UTF-16 (a
// lone surrogate), as Rust's `env::var` has it.
std::optional<std::string> manifest_dir_variable() {
  const wchar_t* wide = _wgetenv(L"CARGO_MANIFEST_DIR");
  if (wide == nullptr) return std::nullopt;
  std::string utf8;
  for (; *wide != 0; ++wide) {
    std::uint32_t code = static_cast<std::uint16_t>(*wide);
    if (code >= 0xDC00 && code < 0xE000) return std::nullopt;
    if (code >= 0xD800 && code < 0xDC00) {
      const auto low = static_cast<std::uint16_t>(wide[1]);
      if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++wide;
    }
    host::unicode::append_utf8(utf8, code);
  }
  return utf8;
}

bool inside_rust_analyzer() { return _wgetenv(L"RUST_ANALYZER_INTERNALS_DO_NOT_USE") != nullptr; }

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
}
#else
std::optional<std::string> manifest_dir_variable() {
  const char* value = std::getenv("CARGO_MANIFEST_DIR");
  // Rejects what Rust's `env::var` rejects: anything that is not UTF-8.
  if (value == nullptr || !host::unicode::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool inside_rust_analyzer() { return std::getenv("RUST_ANALYZER_INTERNALS_DO_NOT_USE") != nullptr; }

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}
#endif

bool entry_exists(const std::string& path) {
#ifdef _WIN32
  struct _stat info;
  return _wstat(widen(path).c_str(), &info) == 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0;
#endif
}

bool is_directory(const std::string& path) {
#ifdef _WIN32
  struct _stat info;
  return _wstat(widen(path).c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool make_directory(const std::string& path) {
#ifdef _WIN32
  return _wmkdir(widen(path).c_str()) == 0;
#else
  return mkdir(path.c_str(), 0777) == 0;  // the process's umask applies
#endif
}

// Cuts the open `file` to `size` bytes.
bool truncate_to(std::FILE* file, std::size_t size) {
#ifdef _WIN32
  return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
#else
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
#endif
}

// `mkdir -p`: every missing directory of `path`, outermost first. Succeeds
// when each one exists as a directory afterwards.
bool create_directories(const std::string& path) {
  if (is_directory(path)) return true;  // the usual case: an earlier derive made it
  const SplitPath split = SplitPath::of(path);
  std::string prefix = split.root;
  for (const std::string& component : split.components) {
    prefix = join(std::move(prefix), component);
    if (!make_directory(prefix) && !is_directory(prefix)) return false;
  }
  return true;
}

// True when the rest of `file`, from where it stands, is exactly `text`.
bool holds_exactly(std::FILE* file, const std::string& text) {
  char buffer[4096];
  std::size_t matched = 0;
  while (true) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) return matched == text.size() && std::ferror(file) == 0;
    if (n > text.size() - matched || std::memcmp(buffer, text.data() + matched, n) != 0) {
      return false;
    }
    matched += n;
  }
}

// Creates (or truncates) `path` and writes `text`; false only when the file
// cannot be created. A failed write is not reported.
//
// Every build rewrites the same files, mostly with the same text. Truncating
// a file that holds data makes some file systems (ext4) flush it on close,
// which costs far more than the derive itself; so an existing file that
// already holds `text` is left as it is, and another one is overwritten in
// place and cut to length. It is opened for writing either way, so the
// result is false exactly when writing is refused.
bool write_file(const std::string& path, const std::string& text) {
  std::FILE* file = open_file(path, "r+b");
  if (file != nullptr) {
    if (!holds_exactly(file, text)) {
      std::rewind(file);
      (void)std::fwrite(text.data(), 1, text.size(), file);
      (void)std::fflush(file);
      (void)truncate_to(file, text.size());
    }
    (void)std::fclose(file);
    return true;
  }
  file = open_file(path, "wb");
  if (file == nullptr) return false;
  (void)std::fwrite(text.data(), 1, text.size(), file);
  (void)std::fclose(file);
  return true;
}

}  // namespace export_fs
}  // namespace

std::optional<std::string> manifest_dir_variable() { return export_fs::manifest_dir_variable(); }

bool inside_rust_analyzer() { return export_fs::inside_rust_analyzer(); }

bool export_file(std::string_view manifest_dir, std::string_view crate_name,
                 std::string_view file_name, const std::string& text) {
  export_fs::SplitPath search = export_fs::SplitPath::of(manifest_dir);
  while (true) {
    const std::string target = export_fs::join(search.to_string(), "target");
    if (export_fs::entry_exists(target)) {
      const std::string directory =
          export_fs::join(export_fs::join(target, "generated"), crate_name);
      if (!export_fs::create_directories(directory)) return false;
      if (export_fs::write_file(export_fs::join(directory, file_name), text)) return true;
    }
    if (search.components.empty()) return false;
    search.components.pop_back();
  }
}

}  // namespace loomkit::generate
