#include "inbox/work_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const std::size_t threads = std::min(
      {kWorkThreads, static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency())), count});
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
}
