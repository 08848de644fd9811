#pragma once
// Work for windows and web views must run on the thread that owns the GLib main context.
// Callers elsewhere post to it; a caller that needs the answer waits on a future. Code already
// on that thread runs directly, so nothing ever waits on itself.

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

typedef struct _GMainContext GMainContext;

namespace shell {

class MainThread {
 public:
  // `context` is the loop's context (null: the default one); the calling thread becomes its owner.
  explicit MainThread(GMainContext* context = nullptr);

  bool is_current() const { return std::this_thread::get_id() == owner_; }

  // Runs `task` on the owner thread: at once when already there, otherwise at the loop's next turn.
  void post(std::function<void()> task) const;

  // Runs `task` on the owner thread and answers its result; blocks a foreign caller until then.
  template <class F>
  auto call(F task) const -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_current()) return task();
    auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
    auto answer = job->get_future();
    enqueue([job] { (*job)(); });
    return answer.get();
  }

 private:
  void enqueue(std::function<void()> task) const;

  GMainContext* context_;
  std::thread::id owner_;
};

}  // namespace shell
