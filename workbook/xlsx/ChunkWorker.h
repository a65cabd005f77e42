#pragma once
// A consumer of a byte stream run on a thread of its own once the stream is large, so that
// checking what is being written costs the writer no time of its own. The chunks are copied into a
// short queue: memory stays at a few chunks, and the writer waits when the consumer falls behind.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessaly::workbook::xlsx {

class ChunkWorker {
 public:
  using Consumer = std::function<bool(std::string_view)>;
  // Where no thread can be had, the consumer runs in the caller's thread instead.
  explicit ChunkWorker(Consumer consume);
  ~ChunkWorker();
  ChunkWorker(const ChunkWorker&) = delete;
  ChunkWorker& operator=(const ChunkWorker&) = delete;

  // False once the consumer has refused a chunk.
  bool Push(std::string_view chunk);
  // Waits until every chunk pushed is consumed; whether the consumer took them all.
  bool Finish();

 private:
  void Run();
  bool StartThread();

  Consumer consume_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  // Chunks consumed, kept for the next copies: a fresh buffer of a chunk's size is pages
  // the kernel has to map and clear each time.
  std::vector<std::string> spare_;
  bool closing_ = false;
  bool failed_ = false;
  bool threadTried_ = false;
  std::size_t inlineBytes_ = 0;
  std::thread thread_;
};

}  // namespace tessaly::workbook::xlsx
