/*
 * Pins down both ways of making an IoError. One built from an errno value gets its kind, text and
 * debug form from that code. One built from a caller's kind and text has no code and a different
 * debug form, Custom instead of Os.
 */
#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(IoError, SystemErrorsCarryTheirCodeKindAndText) {
  struct Case {
    int code;
    ErrorKind kind;
    const char* text;
    const char* debug;
  };
  const Case cases[] = {
      {ENOENT, ErrorKind::NotFound, "No such file or directory (os error 2)",
       "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
      {EACCES, ErrorKind::PermissionDenied, "Permission denied (os error 13)",
       "Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }"},
      {EPERM, ErrorKind::PermissionDenied, "Operation not permitted (os error 1)",
       "Os { code: 1, kind: PermissionDenied, message: \"Operation not permitted\" }"},
      {EEXIST, ErrorKind::AlreadyExists, "File exists (os error 17)",
       "Os { code: 17, kind: AlreadyExists, message: \"File exists\" }"},
      {EBUSY, ErrorKind::ResourceBusy, "Device or resource busy (os error 16)",
       "Os { code: 16, kind: ResourceBusy, message: \"Device or resource busy\" }"},
      {EXDEV, ErrorKind::CrossesDevices, "Invalid cross-device link (os error 18)",
       "Os { code: 18, kind: CrossesDevices, message: \"Invalid cross-device link\" }"},
  };
  for (const auto& c : cases) {
    // The checks below are shared by the rows, so the trace puts the errno value of the failing
    // row in the message.
    SCOPED_TRACE(c.code);
    const auto error = IoError::from_os(c.code);
    EXPECT_EQ(error.os_code(), c.code);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.text(), c.text);
    EXPECT_EQ(error.debug(), c.debug);
  }
}

TEST(IoError, OwnErrorsHaveNoCodeAndQuoteTheirTextInTheDebugForm) {
  const auto error = IoError::custom(ErrorKind::InvalidInput, "C:\\ \"x\"\n\x01");
  EXPECT_EQ(error.os_code(), std::nullopt);
  EXPECT_EQ(error.text(), "C:\\ \"x\"\n\x01");
  EXPECT_EQ(error.debug(), "Custom { kind: InvalidInput, error: \"C:\\\\ \\\"x\\\"\\n\\u{1}\" }");
  // Non-ASCII text stays as it is.
  EXPECT_EQ(debug_quote("can\u2019t"), "\"can\u2019t\"");
}

}  // namespace
}  // namespace platform
