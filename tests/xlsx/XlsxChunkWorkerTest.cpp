// The consumer thread beside a stream: every chunk reaches it, in order, also while the
// buffers of chunks consumed are reused for later ones, and a refusal is reported to the
// writer and at the end.
#include <gtest/gtest.h>

#include <string>

#include "workbook/xlsx/ChunkWorker.h"

namespace tessaly::workbook::xlsx {
namespace {

TEST(XlsxChunkWorker, ChunksArriveInOrderAndARefusalIsReported) {
  std::string seen;
  std::string sent;
  {
    ChunkWorker worker([&](std::string_view chunk) { return seen.append(chunk), true; });
    for (int i = 0; i < 2000; ++i) {
      const std::string chunk = std::to_string(i) + ",";
      sent += chunk;
      ASSERT_TRUE(worker.Push(chunk));
    }
    ASSERT_TRUE(worker.Finish());
    EXPECT_EQ(seen, sent);
    EXPECT_FALSE(worker.Push("after the end"));
  }

  int taken = 0;
  ChunkWorker refusing([&](std::string_view chunk) { return ++taken, chunk != "bad"; });
  // The refusal may land after the last push; Finish says it in any case.
  for (const char* chunk : {"a", "bad", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})
    refusing.Push(chunk);
  EXPECT_FALSE(refusing.Finish());
  EXPECT_EQ(taken, 2) << "chunks after a refusal are not consumed";
}

// Past what is consumed in place, so that the thread runs and the queue's buffers go round
// between it and the writer.
TEST(XlsxChunkWorker, ChunksArriveWholeWhileTheirBuffersGoRound) {
  std::string seen;
  std::string sent;
  ChunkWorker worker([&](std::string_view chunk) { return seen.append(chunk), true; });
  std::string chunk;
  for (int i = 0; i < 3000; ++i) {
    chunk.assign(1000 + static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
    chunk += std::to_string(i);
    sent += chunk;
    ASSERT_TRUE(worker.Push(chunk));
  }
  ASSERT_TRUE(worker.Finish());
  EXPECT_TRUE(seen == sent);
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
