/*
 * Exercises a store that keeps one value per type, a responder that delivers a single answer, and
 * calls handed to the thread that owns a main loop. The last of these runs a GLib loop on the
 * test's own thread while a worker posts to it. The worker's final post ends the loop, so the run
 * returns only after the earlier work is done.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/command.hpp"
#include "shell/main_thread.hpp"
#include "shell/managed_state.hpp"

namespace shell {
namespace {

struct Counter {
  int value;
};

TEST(ManagedState, TheFirstValueOfATypeWins) {
  ManagedState state;
  EXPECT_EQ(state.find<Counter>(), nullptr);
  EXPECT_TRUE(state.manage(Counter{1}));
  EXPECT_FALSE(state.manage(Counter{2}));
  ASSERT_NE(state.find<Counter>(), nullptr);
  EXPECT_EQ(state.find<Counter>()->value, 1);
  EXPECT_TRUE(state.manage(std::string("other type")));
  EXPECT_EQ(state.find<Counter>()->value, 1);
}

TEST(Responder, AnswersExactlyOnceAndRejectsWhenDropped) {
  std::vector<Answer> answers;
  {
    Responder r([&](Answer a) { answers.push_back(std::move(a)); });
    r.resolve("first");
    r.reject("second");
    r.resolve("third");
  }
  { Responder dropped([&](Answer a) { answers.push_back(std::move(a)); }); }
  {
    Responder moved_from([&](Answer a) { answers.push_back(std::move(a)); });
    Responder holder = std::move(moved_from);
    holder.reject("from the new owner");
  }
  // One answer per responder that still holds its callback: the moved-from one adds none, so a
  // move has to take away the duty to reject when dropped.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, "first");
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].error, "command was dropped without an answer");
  EXPECT_EQ(answers[2].error, "from the new owner");
  EXPECT_EQ(command_not_found("Host_os"), "Command Host_os not found");
}

// The loop runs on this (owning) thread; a worker posts to it and waits for answers.
TEST(MainThread, ForeignCallersWaitForTheLoopAndTheOwnerRunsInline) {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  MainThread main(context);
  const auto owner = std::this_thread::get_id();

  EXPECT_EQ(main.call([&] { return std::this_thread::get_id(); }), owner);  // no deadlock

  std::vector<int> order;
  std::thread::id ran_on;
  std::thread worker([&] {
    EXPECT_FALSE(main.is_current());
    main.post([&] { order.push_back(1); });
    // Blocks the worker until the loop has run the lambda. The inner call gives 40 and the outer
    // one adds 2, hence 42.
    int answer = main.call([&] {
      ran_on = std::this_thread::get_id();
      order.push_back(2);
      // Nested work from the loop thread itself runs inline.
      return main.call([] { return 40; }) + 2;
    });
    EXPECT_EQ(answer, 42);
    main.post([&] { g_main_loop_quit(loop); });
  });
  // Has to come before the join: the worker cannot finish until this loop answers its call.
  g_main_loop_run(loop);
  worker.join();
  EXPECT_EQ(ran_on, owner);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace shell
