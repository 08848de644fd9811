/*
 * Checks the exact wording AutostartError gives for the variants in the table, including exit
 * codes and paths that are not valid UTF-8.
 */
#include "platform/autostart_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(AutostartError, ShowsEachVariantWithItsText) {
  struct Case {
    AutostartError error;
    std::string text;
  };
  // The Io path holds the lone byte FF, which is not valid UTF-8, so the text must show EF BF BD,
  // the encoding of U+FFFD, in its place. An exit code prints as Some(n), negative ones too, and a
  // missing one as None. An empty detail still leaves the colon and the space at the end.
  const Case cases[] = {
      {AutostartError::NoHomeDir{}, "could not resolve home directory for the current user"},
      {AutostartError::Io{"/home/ada/.config/autostart/x\xFF.desktop", IoError::custom(ErrorKind::PermissionDenied, "denied")},
       "filesystem error at /home/ada/.config/autostart/x\xEF\xBF\xBD.desktop: denied"},
      {AutostartError::Command{"corvane", 1, "ERROR: access denied"},
       "autostart command `corvane` failed (exit Some(1)): ERROR: access denied"},
      {AutostartError::Command{"taskkill", -1073741510, ""}, "autostart command `taskkill` failed (exit Some(-1073741510)): "},
      {AutostartError::Command{"/opt/corvane/quillmoor-corvaned", std::nullopt, "No such file or directory (os error 2)"},
       "autostart command `/opt/corvane/quillmoor-corvaned` failed (exit None): No such file or directory (os error 2)"},
      {AutostartError::DaemonExecutable{"no parent folder"}, "daemon executable not resolvable: no parent folder"},
      {AutostartError::StopFailed{"still running"}, "background service did not stop cleanly: still running"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

}  // namespace
}  // namespace platform
