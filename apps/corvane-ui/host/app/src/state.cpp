#include "host_app/state.hpp"

#include <boost/asio/post.hpp>

namespace host_app {

AsyncRuntime::AsyncRuntime(unsigned workers) : guard_(io_.get_executor()) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { io_.run(); });
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

void AsyncRuntime::shutdown() {
  guard_.reset();
  io_.stop();
  workers_.clear();  // joins
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(io_, std::move(task)); }

}  // namespace host_app
