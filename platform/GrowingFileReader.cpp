#include "platform/GrowingFileReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tessaly::platform {

// Shared with the followed file, which may outlive the reader: it tells the state, never
// the reader itself.
struct GrowingFileReader::State {
  std::mutex mutex;
  std::condition_variable changed;
  int fd = -1;
  std::uint64_t written = 0;  // bytes the file holds so far
  std::uint64_t read = 0;     // bytes read and consumed
  int error = 0;
  bool stop = false;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

GrowingFileReader::GrowingFileReader(OutputFile& file, Consume consume)
    : consume_(std::move(consume)), state_(std::make_shared<State>()) {
  state_->fd = file.DuplicateDescriptor();
  if (state_->fd < 0) state_->error = errno != 0 ? errno : EBADF;
  state_->written = file.Size();
  file.TellWrites([state = state_](std::size_t written) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->written = written;
    }
    state->changed.notify_all();
  });
  thread_ = std::thread([this] { Loop(); });
}

GrowingFileReader::~GrowingFileReader() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  thread_.join();
  // The file may still tell of writes; it holds the state, not the descriptor.
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->fd >= 0) ::close(state_->fd);
  state_->fd = -1;
}

int GrowingFileReader::ReadUpTo(std::uint64_t size) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // More than was written would never come: no wait for it.
  if (size > state_->written) return EINVAL;
  state_->changed.wait(lock, [&] { return state_->error != 0 || state_->read >= size; });
  return state_->error;
}

void GrowingFileReader::Loop() {
  constexpr std::size_t kPiece = 1 << 20;
  std::vector<unsigned char> buffer(kPiece);
  State& state = *state_;
  std::unique_lock<std::mutex> lock(state.mutex);
  for (;;) {
    state.changed.wait(
        lock, [&] { return state.stop || (state.error == 0 && state.read < state.written); });
    if (state.stop) return;
    const std::uint64_t at = state.read;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, state.written - state.read));
    lock.unlock();
    std::size_t got = 0;
    int error = 0;
    while (got < want) {
      const ssize_t n =
          ::pread(state.fd, buffer.data() + got, want - got, static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (error == 0) consume_(buffer.data(), got);
    lock.lock();
    if (error != 0) {
      state.error = error;
    } else {
      state.read = at + got;
    }
    state.changed.notify_all();
  }
}

}  // namespace tessaly::platform
