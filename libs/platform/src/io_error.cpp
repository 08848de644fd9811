/*
 * Turns operating system error codes and the program's own failures into one error value with a
 * kind, a readable text and a debug form. Callers branch on the kind, for example to retry
 * Interrupted or to accept AlreadyExists, so the mapping from codes affects behaviour and not just
 * wording. Whether a code is stored decides which of the two debug forms is printed.
 */
#include "platform/io_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::PermissionDenied: return "PermissionDenied";
    case ErrorKind::AlreadyExists: return "AlreadyExists";
    case ErrorKind::WouldBlock: return "WouldBlock";
    case ErrorKind::NotADirectory: return "NotADirectory";
    case ErrorKind::IsADirectory: return "IsADirectory";
    case ErrorKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
    case ErrorKind::ReadOnlyFilesystem: return "ReadOnlyFilesystem";
    case ErrorKind::StorageFull: return "StorageFull";
    case ErrorKind::InvalidInput: return "InvalidInput";
    case ErrorKind::InvalidData: return "InvalidData";
    case ErrorKind::TimedOut: return "TimedOut";
    case ErrorKind::WriteZero: return "WriteZero";
    case ErrorKind::Interrupted: return "Interrupted";
    case ErrorKind::Unsupported: return "Unsupported";
    case ErrorKind::UnexpectedEof: return "UnexpectedEof";
    case ErrorKind::OutOfMemory: return "OutOfMemory";
    case ErrorKind::CrossesDevices: return "CrossesDevices";
    case ErrorKind::TooManyLinks: return "TooManyLinks";
    case ErrorKind::InvalidFilename: return "InvalidFilename";
    case ErrorKind::ResourceBusy: return "ResourceBusy";
    case ErrorKind::ExecutableFileBusy: return "ExecutableFileBusy";
    case ErrorKind::FileTooLarge: return "FileTooLarge";
    case ErrorKind::BrokenPipe: return "BrokenPipe";
    case ErrorKind::Deadlock: return "Deadlock";
    case ErrorKind::FilesystemLoop: return "FilesystemLoop";
    case ErrorKind::Other: return "Other";
    case ErrorKind::Uncategorized: return "Uncategorized";
  }
  // Reached only by a value outside the enumerators; with no default label in the switch,
  // compilers can warn about a new kind that has no name.
  return "Uncategorized";
}

// Several codes can share a kind, as EACCES and EPERM do. InvalidData, WriteZero, UnexpectedEof
// and Other have no code here, so they can't come from from_os.
ErrorKind kind_of_os_code(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EEXIST: return ErrorKind::AlreadyExists;
    // EWOULDBLOCK has the same value on Linux and would be a duplicate case label.
    case EAGAIN: return ErrorKind::WouldBlock;
    case ENOTDIR: return ErrorKind::NotADirectory;
    case EISDIR: return ErrorKind::IsADirectory;
    case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
    case EROFS: return ErrorKind::ReadOnlyFilesystem;
    case ENOSPC: return ErrorKind::StorageFull;
    case EINVAL: return ErrorKind::InvalidInput;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case EINTR: return ErrorKind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return ErrorKind::Unsupported;
    case ENOMEM: return ErrorKind::OutOfMemory;
    case EXDEV: return ErrorKind::CrossesDevices;
    case EMLINK: return ErrorKind::TooManyLinks;
    case ENAMETOOLONG: return ErrorKind::InvalidFilename;
    case EBUSY: return ErrorKind::ResourceBusy;
    case ETXTBSY: return ErrorKind::ExecutableFileBusy;
    case EFBIG: return ErrorKind::FileTooLarge;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EDEADLK: return ErrorKind::Deadlock;
    case ELOOP: return ErrorKind::FilesystemLoop;
    default: return ErrorKind::Uncategorized;
  }
}

namespace {

std::string system_message(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  // The text is copied into a string because the pointer may refer to the local buffer.
  return message != nullptr ? std::string(message) : std::string("Unknown error");
}

}  // namespace

// Keeps the bare message beside the full text, since debug prints the code separately. ENOENT,
// code 2, gives the text \"No such file or directory (os error 2)\".
IoError IoError::from_os(int code) {
  std::string message = system_message(code);
  std::string text = message + " (os error " + std::to_string(code) + ")";
  return IoError(kind_of_os_code(code), code, std::move(text), std::move(message));
}

// Call it directly after the failing system call, as any library call in between may overwrite
// errno.
IoError IoError::last_os() { return from_os(errno); }

IoError IoError::custom(ErrorKind kind, std::string text) {
  return IoError(kind, std::nullopt, std::move(text), std::string());
}

std::string IoError::debug() const {
  // ENOENT prints as Os { code: 2, kind: NotFound, message: \"No such file or directory\" }, while
  // a custom error shows its whole text under `error`.
  if (os_code_) {
    return "Os { code: " + std::to_string(*os_code_) + ", kind: " + std::string(kind_name(kind_)) +
           ", message: " + debug_quote(os_message_) + " }";
  }
  return "Custom { kind: " + std::string(kind_name(kind_)) + ", error: " + debug_quote(text_) + " }";
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
          out += escaped;
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace platform
