// Work on many small files at once: an inbox is thousands of folders of a
// few kilobytes each, and most of the time goes to the system calls that
// open and read them, which run side by side on a few threads.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) for every i below count, on up to kWorkThreads threads
// (this one among them), and returns once all are done. Each i is taken
// once; work must not touch what another i's work touches.
constexpr std::size_t kWorkThreads = 4;
void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& work);
