#pragma once
// The error of a file-system or other operating-system step: a kind that callers branch on, the
// operating-system code when there is one, and the text shown to people.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The classes of failure callers act on; an operating-system code maps onto exactly one.
enum class ErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  StorageFull,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ResourceBusy,
  ExecutableFileBusy,
  FileTooLarge,
  BrokenPipe,
  Deadlock,
  FilesystemLoop,
  Other,
  Uncategorized,
};

// "NotFound", "AlreadyExists", ...: the kind's name as it appears in debug forms.
std::string_view kind_name(ErrorKind kind);

// The kind an errno value belongs to.
ErrorKind kind_of_os_code(int code);

class IoError {
 public:
  // An error reported by the operating system (an errno value). Its text is the system's
  // description followed by " (os error N)".
  static IoError from_os(int code);
  // The error in errno right now.
  static IoError last_os();
  // An error of our own making with the given kind and text.
  static IoError custom(ErrorKind kind, std::string text);

  ErrorKind kind() const { return kind_; }
  // The operating-system code, only for errors that came from the system unchanged.
  std::optional<int> os_code() const { return os_code_; }
  // The display text.
  const std::string& text() const { return text_; }
  // The debug form, for start-up failure messages:
  //   Os { code: 2, kind: NotFound, message: "No such file or directory" }
  //   Custom { kind: InvalidInput, error: "/ names no file" }
  std::string debug() const;

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(ErrorKind kind, std::optional<int> os_code, std::string text, std::string os_message)
      : kind_(kind), os_code_(os_code), text_(std::move(text)), os_message_(std::move(os_message)) {}

  ErrorKind kind_;
  std::optional<int> os_code_;
  std::string text_;
  std::string os_message_;
};

// A text quoted the way debug forms show it: in double quotes, with \" \\ \n \t \r and \u{..}
// escapes for other control characters.
std::string debug_quote(std::string_view text);

}  // namespace platform
