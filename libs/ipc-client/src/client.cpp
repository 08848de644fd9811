#include "ipc_client/client.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ipc_client/method_manifest.hpp"
#include "log_target.hpp"
#include "platform/log.hpp"

namespace ipc_client {

namespace asio = boost::asio;
using nlohmann::json;

namespace detail {

// Stops the reader task at its next wait. The signal is emitted on the strand, where the task
// waits; the flag covers a task that is between two waits at that moment.
struct ReaderStop : std::enable_shared_from_this<ReaderStop> {
  ReaderStop(asio::io_context& r, Strand s) : runtime(r), strand(std::move(s)) {}
  asio::io_context& runtime;
  Strand strand;
  asio::cancellation_signal signal;
  std::shared_ptr<std::atomic<bool>> aborted = std::make_shared<std::atomic<bool>>(false);

  void stop() {
    aborted->store(true);
    // A runtime that has stopped (or is being torn down, taking the task with it) gets nothing
    // more posted.
    if (runtime.stopped()) return;
    asio::post(strand, [self = shared_from_this()] { self->signal.emit(asio::cancellation_type::terminal); });
  }
};

struct WriterShare {
  explicit WriterShare(std::shared_ptr<TransportWriter> w) : writer(std::move(w)) {}
  AsyncMutex lock;
  std::shared_ptr<TransportWriter> writer;
};

asio::awaitable<void> send_close(std::shared_ptr<WriterShare> writer, std::shared_ptr<std::atomic<bool>> done,
                                 std::shared_ptr<Parking> parking) {
  // Awaits stand as statements of their own throughout: GCC 12 destroys the temporaries of an
  // awaited condition twice.
  const bool locked = co_await writer->lock.lock();
  if (locked) {
    co_await writer->writer->close_politely();
    writer->lock.unlock();
  }
  done->store(true);
  parking->wake();
}

asio::awaitable<void> goodbye_task(std::shared_ptr<WriterShare> writer, std::shared_ptr<IpcShared> shared,
                                   std::shared_ptr<ReaderStop> reader,
                                   std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto done = std::make_shared<std::atomic<bool>>(false);
  const auto parking = std::make_shared<Parking>();
  // Awaited on a line of its own: GCC 12 mishandles temporaries of a call whose arguments await.
  const auto executor = co_await asio::this_coro::executor;
  const auto watch = std::make_shared<DeadlineWatch>(executor);
  const auto watched = watch->add(deadline, parking);
  asio::co_spawn(executor, send_close(writer, done, parking), asio::detached);
  while (!done->load() && std::chrono::steady_clock::now() < deadline) co_await parking->park();
  watch->remove(watched);
  if (!done->load()) {
    platform::log::debug(kLogTarget, "ipc: the daemon didn't take the goodbye in time; closing without it");
    // The abandoned close may never finish on its own; pulling the socket ends it.
    writer->writer->force_close();
  }
  fail_all_pending(*shared, kConnectionClosed);
  reader->stop();
}

class Connection {
 public:
  Connection(asio::io_context& runtime, Strand strand, bool websocket, std::shared_ptr<TransportWriter> writer,
             ClientOptions options)
      : runtime_(runtime),
        strand_(strand),
        websocket_(websocket),
        writer_(std::make_shared<WriterShare>(std::move(writer))),
        reader_(std::make_shared<ReaderStop>(runtime, strand)),
        options_(std::move(options)) {
    if (!options_.time_limit) {
      options_.time_limit = [](std::string_view method) -> std::chrono::steady_clock::duration {
        return method_time_limit(method);
      };
    }
  }

  ~Connection() {
    queue_->receiver_gone();
    // A goodbye needs the runtime; released elsewhere (the GUI thread, say) the connection is
    // simply dropped.
    if (websocket_ && !shared_->close_signal.raised() && runtime_.get_executor().running_in_this_thread()) {
      asio::co_spawn(strand_, goodbye_task(writer_, shared_, reader_, options_.goodbye_limit), asio::detached);
    } else {
      reader_->stop();
    }
  }

  void start_reader(std::unique_ptr<TransportReader> reader) {
    // The completion handler keeps the stop handle, and so the signal whose slot the task's
    // operations use, alive until the task is over.
    asio::co_spawn(strand_, reader_task(std::move(reader), shared_, NotificationSender(queue_), reader_->aborted),
                   asio::bind_cancellation_slot(reader_->signal.slot(), [keep = reader_](std::exception_ptr) {}));
  }

  asio::awaitable<std::expected<json, IpcError>> call(std::string method, json params) {
    const std::uint64_t id = next_id_.fetch_add(1);
    JsonRpcRequest request{"2.0", RequestId{static_cast<std::int64_t>(id)}, method, std::move(params), std::nullopt};
    auto wire = encode_request(request);
    if (!wire) co_return std::unexpected(IpcError::json(std::move(wire.error().message)));

    auto receiver = register_pending(*shared_, id);
    if (!receiver) co_return std::unexpected(std::move(receiver.error()));

    // The write races the close signal: once the connection is known to be gone, waiting for
    // the writer lock is pointless and the close reason answers the call.
    const bool locked = co_await writer_->lock.lock(&shared_->close_signal);
    if (locked) {
      auto written = co_await writer_->writer->write_frame(std::move(*wire));
      writer_->lock.unlock();
      if (!written && !shared_->close_signal.raised()) {
        cancel_pending(*shared_, id);
        co_return std::unexpected(std::move(written.error()));
      }
    }

    const auto deadline = std::chrono::steady_clock::now() + options_.time_limit(method);
    auto got = co_await receiver->receive(deadline, *deadlines_);
    switch (got.status) {
      case CallReceiver::Status::TimedOut:
        cancel_pending(*shared_, id);
        platform::log::warn(kLogTarget, "ipc: call timed out; a late response will be dropped",
                            {{"method", method}, platform::log::field("id", id)});
        co_return std::unexpected(IpcError::unexpected(kCallTimedOut));
      case CallReceiver::Status::Closed:
        co_return std::unexpected(IpcError::unexpected(kDaemonClosed));
      case CallReceiver::Status::Value:
        break;
    }
    CallOutcome& outcome = *got.outcome;
    if (!outcome) co_return std::unexpected(std::move(outcome.error()));
    if (const auto* error = outcome->error()) co_return std::unexpected(IpcError::daemon(error->code, error->message));
    co_return std::move(std::get<json>(outcome->outcome));
  }

  asio::awaitable<std::expected<IpcNotification, IpcError>> next_notification() {
    auto item = co_await queue_->next();
    if (item) co_return std::move(*item);
    co_return std::unexpected(IpcError::unexpected(closed_reason(*shared_).value_or(kDaemonClosed)));
  }

  asio::io_context& runtime_;
  Strand strand_;
  const bool websocket_;
  std::shared_ptr<WriterShare> writer_;
  std::shared_ptr<IpcShared> shared_ = std::make_shared<IpcShared>();
  std::shared_ptr<ReaderStop> reader_;
  std::shared_ptr<NotificationQueue> queue_ = std::make_shared<NotificationQueue>();
  std::shared_ptr<DeadlineWatch> deadlines_ = std::make_shared<DeadlineWatch>(strand_);
  std::atomic<std::uint64_t> next_id_{1};
  mutable std::shared_mutex token_mutex_;
  std::optional<std::string> session_token_;
  ClientOptions options_;
};

}  // namespace detail

IpcClient IpcClient::create(asio::io_context& runtime, Strand strand, Transport transport, ClientOptions options) {
  auto connection = std::make_shared<detail::Connection>(runtime, strand, transport.websocket,
                                                         std::move(transport.writer), std::move(options));
  connection->start_reader(std::move(transport.reader));
  return IpcClient(std::move(connection));
}

namespace {
// Runs `make()` on the connection's strand and resumes the caller on its own executor.
template <class Make>
auto on_strand(const Strand& strand, Make make) -> decltype(make()) {
  if (strand.running_in_this_thread()) {
    auto direct = make();
    co_return co_await std::move(direct);
  }
  auto spawned = asio::co_spawn(strand, make(), asio::use_awaitable);
  co_return co_await std::move(spawned);
}
}  // namespace

namespace {
struct Request {
  std::string method;
  json params;
};

asio::awaitable<std::expected<json, IpcError>> call_through(std::shared_ptr<detail::Connection> connection,
                                                             std::unique_ptr<Request> request) {
  auto op = on_strand(connection->strand_,
                      [&] { return connection->call(std::move(request->method), std::move(request->params)); });
  co_return co_await std::move(op);
}
}  // namespace

// Not a coroutine itself: the arguments are owned before any coroutine frame is made from them
// (GCC 12 mishandles by-value coroutine parameters built from the caller's temporaries).
asio::awaitable<std::expected<json, IpcError>> IpcClient::call(std::string method, json params) {
  return call_through(connection_, std::make_unique<Request>(Request{std::move(method), std::move(params)}));
}

asio::awaitable<std::expected<IpcNotification, IpcError>> IpcClient::next_notification() {
  auto connection = connection_;
  auto op = on_strand(connection->strand_, [&] { return connection->next_notification(); });
  co_return co_await std::move(op);
}

asio::awaitable<void> IpcClient::closed() {
  auto shared = connection_->shared_;
  auto op = on_strand(connection_->strand_, [&] { return shared->close_signal.wait(); });
  co_await std::move(op);
}

Strand IpcClient::executor() const { return connection_->strand_; }

bool IpcClient::is_websocket() const { return connection_->websocket_; }

std::optional<std::string> IpcClient::session_token() const {
  std::shared_lock lock(connection_->token_mutex_);
  return connection_->session_token_;
}

void IpcClient::set_session_token(std::string token) {
  std::unique_lock lock(connection_->token_mutex_);
  connection_->session_token_ = std::move(token);
}

std::optional<std::string> IpcClient::close_reason() const { return closed_reason(*connection_->shared_); }

}  // namespace ipc_client
