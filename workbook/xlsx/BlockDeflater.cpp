/*
 * Cuts a byte stream into 512 KiB blocks, compresses them as separate tasks and hands the results
 * to the sink in input order. Write fills pending_, Submit queues a future at the back of
 * inFlight_, and Drain collects from the front, so a slow block holds back those after it. The
 * sink runs on the thread that calls Write or Finish. A failed task or sink sets failed_ for good,
 * and later calls return false. Finish comes after the last Write, as it submits the final block.
 */
#include "workbook/xlsx/BlockDeflater.h"

#include <zlib.h>

#include <algorithm>
#include <thread>

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kBlock = 512u << 10;
constexpr std::size_t kWindow = 32u << 10;
constexpr int kLevel = 6;

std::optional<std::string> CompressBlock(const std::string& input, const std::string& window,
                                         bool last) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::optional<std::string> out;
  if (window.empty() || deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()),
                                             static_cast<uInt>(window.size())) == Z_OK) {
    std::string buffer(deflateBound(&z, input.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    while (true) {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data() + z.total_out);
      z.avail_out = static_cast<uInt>(buffer.size() - z.total_out);
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) break;
      // A sync flush is complete only if output space is left over; a full buffer may mean zlib
      // still holds bytes, so the loop grows it and calls again.
      const bool done = last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0);
      if (done) {
        buffer.resize(z.total_out);
        out = std::move(buffer);
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
  }
  deflateEnd(&z);
  return out;
}

// Asked once: the count is read from the system (a file under /sys) on every call, and
// every entry written begins a deflater.
std::size_t MostBlocksInFlight() {
  static const std::size_t most =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  return most;
}

}  // namespace

BlockDeflater::BlockDeflater(Sink sink)
    : sink_(std::move(sink)), maxInFlight_(MostBlocksInFlight()) {}

BlockDeflater::~BlockDeflater() {
  // The results are dropped without reaching the sink.
  for (auto& f : inFlight_)
    if (f.valid()) f.wait();
}

bool BlockDeflater::Write(std::string_view data) {
  while (!failed_ && !data.empty()) {
    const std::size_t n = std::min(data.size(), kBlock - pending_.size());
    pending_.append(data.substr(0, n));
    data.remove_prefix(n);
    if (pending_.size() == kBlock && !Submit(false)) return false;
  }
  return !failed_;
}

// With nothing pending this still submits an empty final block, which ends the stream.
bool BlockDeflater::Finish() { return !failed_ && Submit(true) && Drain(0); }

bool BlockDeflater::Submit(bool last) {
  // Leaves room for the new block, so at most maxInFlight_ are queued after the push.
  if (!Drain(maxInFlight_ - 1)) return false;
  // Copied before the update below, because this block's dictionary is the data before it.
  std::string window = window_;
  if (pending_.size() >= kWindow) {
    window_.assign(pending_, pending_.size() - kWindow, kWindow);
  } else {
    window_ += pending_;
    // With a 32 KiB window and 10 KiB pending, the oldest 10 KiB go.
    if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
  }
  try {
    // A part that fits in one block is compressed in place when it is collected: a
    // thread of its own would cost more than the block.
    const auto policy = last && inFlight_.empty() ? std::launch::deferred
                                                  : std::launch::async | std::launch::deferred;
    inFlight_.push_back(
        std::async(policy, [input = std::move(pending_), window = std::move(window), last]() {
          return CompressBlock(input, window, last);
        }));
  } catch (...) {
    failed_ = true;
    return false;
  }
  pending_.clear();
  return true;
}

bool BlockDeflater::Drain(std::size_t keep) {
  while (!failed_ && inFlight_.size() > keep) {
    std::optional<std::string> block;
    try {
      // get() rethrows what the task threw; block then stays empty and counts as a failure.
      block = inFlight_.front().get();
    } catch (...) {
    }
    inFlight_.pop_front();
    if (!block || !sink_(*block)) failed_ = true;
  }
  return !failed_;
}

}  // namespace tessaly::workbook::xlsx
