#pragma once
// Raw deflate of a stream in blocks compressed side by side on several cores: each
// block is primed with the 32 KiB before it and ends on a byte boundary (sync flush),
// the last one with the final block, so the blocks joined in order are one deflate
// stream. Only a few blocks are in memory at a time.

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::workbook::xlsx {

class BlockDeflater {
 public:
  using Sink = std::function<bool(std::string_view)>;
  // `sink` receives the compressed bytes in order.
  explicit BlockDeflater(Sink sink);
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  bool Write(std::string_view data);
  // Compresses what is left, ends the stream and passes everything on.
  bool Finish();

 private:
  bool Submit(bool last);
  // Passes on finished blocks until at most `keep` are still in flight.
  bool Drain(std::size_t keep);

  Sink sink_;
  std::string pending_;
  std::string window_;  // the last 32 KiB before `pending_`
  std::deque<std::future<std::optional<std::string>>> inFlight_;
  std::size_t maxInFlight_;
  bool failed_ = false;
};

}  // namespace tessaly::workbook::xlsx
