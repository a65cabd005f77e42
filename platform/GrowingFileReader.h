#pragma once
// Reads a file that is being written, on a thread of its own, as it grows: a large new
// file can so be read (and hashed) while its writer still works on it and checks it. The
// file only grows at its end (an OutputFile appends), so what was read stays what it holds.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/FileOps.h"

namespace tessaly::platform {

class GrowingFileReader {
 public:
  using Consume = std::function<void(const unsigned char* bytes, std::size_t size)>;
  // Follows `file` from its start: every write through it from now on is told to the
  // reader, which hands each piece it reads to `consume`, in order, on its own thread.
  GrowingFileReader(OutputFile& file, Consume consume);
  GrowingFileReader(const GrowingFileReader&) = delete;
  GrowingFileReader& operator=(const GrowingFileReader&) = delete;
  // Stops reading; `file` may be written to after, it is not followed any longer.
  ~GrowingFileReader();

  // Returns once the first `size` bytes were read and consumed: 0, or the errno of the
  // read that failed (nothing is read after one); EINVAL at once for more bytes than
  // were written.
  int ReadUpTo(std::uint64_t size);

 private:
  struct State;
  void Loop();

  Consume consume_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tessaly::platform
