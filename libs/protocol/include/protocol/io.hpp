#pragma once
// Byte streams as the framing sees them: one read or write attempt at a time, with the
// error kinds the connection layer tells apart (interrupted calls are retried only where
// the frame format says so).

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace protocol {

enum class IoErrorKind {
  InvalidData,
  UnexpectedEof,
  WriteZero,
  Interrupted,
  BrokenPipe,
  ConnectionReset,
  WouldBlock,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

// An operating-system error in the form "<description> (os error <code>)".
IoError io_error_from_errno(int code);

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to buffer.size() bytes; 0 means end of stream.
  virtual std::expected<std::size_t, IoError> read(std::span<char> buffer) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes some prefix of bytes and returns its length.
  virtual std::expected<std::size_t, IoError> write(std::span<const char> bytes) = 0;
  virtual std::expected<void, IoError> flush() = 0;
};

// Reads from a fixed block of memory; the block must outlive the reader.
class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const char> bytes) : bytes_(bytes) {}
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override;
  std::size_t remaining() const { return bytes_.size() - offset_; }

 private:
  std::span<const char> bytes_;
  std::size_t offset_ = 0;
};

// Appends everything written to a string.
class StringWriter final : public ByteWriter {
 public:
  std::expected<std::size_t, IoError> write(std::span<const char> bytes) override;
  std::expected<void, IoError> flush() override { return {}; }
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// A connected stream socket or pipe descriptor, borrowed: the owner closes it.
class FdStream final : public ByteReader, public ByteWriter {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override;
  std::expected<std::size_t, IoError> write(std::span<const char> bytes) override;
  std::expected<void, IoError> flush() override { return {}; }

 private:
  int fd_;
};

}  // namespace protocol
