/*
 * Checks that read_file returns a file's exact bytes and closes its handle once, and that a failed
 * open is reported without a close.
 */
#include "platform/fs_ops.hpp"

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform {
namespace {

TEST(ReadFile, ReadsEveryByteAndClosesTheFile) {
  testing::ScratchDir scratch;
  const auto file = scratch / "content";
  // Longer than one read, with a NUL and bytes that are not UTF-8.
  std::string content(200 * 1024, 'x');
  // The length of 7 is given because the text starts with a NUL, which would otherwise end it at
  // once.
  content += std::string("\0\xff\xfe end", 7);
  testing::write_file(file, content);

  testing::ScriptedFsOps ops;
  const auto read = read_file(ops, file);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, content);
  ASSERT_EQ(ops.opens.size(), 1u);
  EXPECT_EQ(ops.opens[0].second, OpenMode::Read);
  EXPECT_EQ(ops.closed.size(), 1u);
}

TEST(ReadFile, AMissingFileIsNotFoundAndNothingIsClosed) {
  testing::ScratchDir scratch;
  testing::ScriptedFsOps ops;
  const auto read = read_file(ops, scratch / "missing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::NotFound);
  // The open failed, so there is no handle to close.
  EXPECT_TRUE(ops.closed.empty());
}

}  // namespace
}  // namespace platform
