// Splicing a deflate stream: the kept blocks, the recompressed span and the joins
// inflate to exactly the new text, whatever made the old stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/DeflateSplice.h"
#include "workbook/xlsx/SpliceSpans.h"

namespace tessaly::workbook::xlsx {
namespace {

// Sheet-like text whose values vary, so that deflate cuts it into many blocks.
std::string SheetText(std::size_t size) {
  // A fixed seed gives the same text on each run. Whole rows are added until the size is reached
  // and the closing tags follow, so the result is somewhat longer than asked for.
  std::string text = "<worksheet><sheetData>";
  std::uint32_t seed = 12345;
  for (int r = 1; text.size() < size; ++r) {
    seed = seed * 1103515245u + 12345u;
    // The shift drops the low bits of the generator, which repeat after short periods and would
    // make the values too regular.
    text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(seed >> 8) + "</v></c><c r=\"B" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>" + std::to_string(seed % 977) + " 项</t></is></c></row>";
  }
  return text + "</sheetData></worksheet>";
}

struct Producer {
  const char* name;
  int level;
  int strategy;
  // The middle third written with these instead (deflateParams), -1 for none.
  int middleLevel = -1;
  int middleStrategy = Z_DEFAULT_STRATEGY;
};

// Makes a raw deflate stream, without zlib header or checksum, as the negative window bits ask
// for. It ignores zlib's return codes, so the buffer has to be large enough beforehand.
std::string Deflate(const std::string& text, const Producer& p) {
  z_stream z{};
  deflateInit2(&z, p.level, Z_DEFLATED, -MAX_WBITS, 8, p.strategy);
  // The bound is meant for one plain pass; the extra 64 KiB leave room for the additional blocks
  // that switching parameters midway can create.
  std::string out(deflateBound(&z, text.size()) + (1u << 16), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const std::size_t third = text.size() / 3;
  const auto feed = [&](std::size_t from, std::size_t to, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + from));
    z.avail_in = static_cast<uInt>(to - from);
    deflate(&z, flush);
  };
  if (p.middleLevel >= 0) {
    feed(0, third, Z_NO_FLUSH);
    // deflateParams first compresses the input given so far with the old settings, so the change
    // of settings falls between blocks.
    deflateParams(&z, p.middleLevel, p.middleStrategy);
    feed(third, 2 * third, Z_NO_FLUSH);
    deflateParams(&z, p.level, p.strategy);
    // Takes the remainder of the division too: 10 bytes are fed as 3, 3 and 4.
    feed(2 * third, text.size(), Z_FINISH);
  } else {
    feed(0, text.size(), Z_FINISH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The inflated stream, or a marker when it is not one whole stream with nothing after.
std::string Inflate(const std::string& data) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out;
  std::string buffer(1u << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  // Ends at the end of the stream or at an error. A stream cut short ends it as well, since zlib
  // reports Z_BUF_ERROR once it can make no more progress.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
  }
  inflateEnd(&z);
  // Input left over means bytes after the final block, which also counts as a failure.
  return rc == Z_STREAM_END && z.avail_in == 0 ? out : "<not one stream>";
}

std::uint32_t Crc(std::string_view text) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Where two texts first differ, npos when they are the same: a failure names a place,
// not half a megabyte of XML.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  // The form with both end iterators stops at the shorter text, so "abc" and "abcd" differ at 3
  // instead of reading past the end.
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ia == a.end() && ib == b.end() ? std::string::npos
                                        : static_cast<std::size_t>(ia - a.begin());
}

// The reader keeps a reference, so the compressed string must outlive it. A request that runs past
// the end fails as a whole instead of giving a short read.
CompressedReader ReaderOf(const std::string& compressed) {
  return [&compressed](std::uint64_t offset, void* out, std::size_t size) {
    if (offset + size > compressed.size()) return false;
    std::memcpy(out, compressed.data() + offset, size);
    return true;
  };
}

// The position counts in the text as earlier edits have left it, unlike OldEdit further down,
// which counts in the old text.
struct Edit {
  std::size_t at;
  std::size_t oldLength;
  std::string replacement;
};

// The span for one edit of `oldText` as a caller builds it: the new text from the
// planned first block to the planned resume block, and the window before it.
struct SpanText {
  SplicePlan plan;
  std::string window;
  std::string data;
};

SpanText SpanFor(const BlockIndex& index, const std::string& newText, const Edit& e,
                 std::int64_t deltaBefore) {
  SpanText s;
  // The index knows old offsets only, so the growth from earlier edits is taken off first: a
  // position of 5,000 after edits that added 3 bytes is 4,997 in the old text.
  s.plan = PlanSplice(index, e.at - deltaBefore, e.at - deltaBefore + e.oldLength);
  const std::int64_t delta = deltaBefore + static_cast<std::int64_t>(e.replacement.size()) -
                             static_cast<std::int64_t>(e.oldLength);
  // The first block starts at or before this edit, so only the earlier edits have moved it. The
  // resume block lies behind the edit and moves by this edit's growth as well.
  const std::uint64_t begin = index.blocks[s.plan.firstBlock].offset + deltaBefore;
  // A resume block equal to the number of blocks means that nothing is resumed and the span runs
  // to the end of the text.
  const std::uint64_t end = s.plan.resumeBlock < index.blocks.size()
                                ? index.blocks[s.plan.resumeBlock].offset + delta
                                : newText.size();
  // Recompressed data may refer back into the text before it, up to one deflate window. With
  // 32,768 bytes of window a span at 40,000 gets the text from 7,232 on; one nearer the top gets
  // whatever there is.
  const std::uint64_t windowStart = begin > kDeflateWindow ? begin - kDeflateWindow : 0;
  s.window = newText.substr(windowStart, begin - windowStart);
  s.data = newText.substr(begin, end - begin);
  return s;
}

// Applies edits (in order, positions in the new text) and splices the stream for them.
struct Spliced {
  std::string newText;
  std::string compressed;
  std::vector<SpanText> spans;
  SpliceOutcome outcome;
};

Spliced SpliceEdits(const std::string& oldText, const std::string& oldCompressed,
                    const BlockIndex& index, const std::vector<Edit>& edits) {
  Spliced r;
  r.newText = oldText;
  std::int64_t delta = 0;
  for (const Edit& e : edits) {
    r.newText.replace(e.at, e.oldLength, e.replacement);
    // Built after the replacement but before delta is updated, because SpanFor wants the new text
    // together with the growth from earlier edits alone.
    r.spans.push_back(SpanFor(index, r.newText, e, delta));
    delta +=
        static_cast<std::int64_t>(e.replacement.size()) - static_cast<std::int64_t>(e.oldLength);
  }
  std::vector<SpliceSpan> spans;
  for (const SpanText& s : r.spans) spans.push_back({s.plan, s.window, s.data});
  r.outcome = SpliceDeflateStream(index, ReaderOf(oldCompressed), spans, 6,
                                  [&](std::string_view b) { return r.compressed.append(b), true; });
  return r;
}

// 716,800 bytes, enough for the producers to write the more than three blocks that the tests below
// ask for.
constexpr std::size_t kTextSize = 700u << 10;

// Covers the stored, fixed and dynamic block types, also mixed within one stream. Other tests pick
// entry 1 (level6) by its index, so new producers belong at the end.
const Producer kProducers[] = {
    {"level1", 1, Z_DEFAULT_STRATEGY},
    {"level6", 6, Z_DEFAULT_STRATEGY},
    {"level9", 9, Z_DEFAULT_STRATEGY},
    {"stored", 0, Z_DEFAULT_STRATEGY},
    {"storedMiddle", 6, Z_DEFAULT_STRATEGY, 0},
    {"fixed", 6, Z_FIXED},
    {"fixedMiddle", 6, Z_DEFAULT_STRATEGY, 6, Z_FIXED},
    {"huffmanOnly", 6, Z_HUFFMAN_ONLY},
};

TEST(DeflateBlocks, IndexGivesEveryBlockStartWithTheCrcBeforeIt) {
  const std::string text = SheetText(kTextSize);
  for (const Producer& p : kProducers) {
    SCOPED_TRACE(p.name);
    const std::string compressed = Deflate(text, p);
    const auto index = IndexDeflateStream(compressed);
    ASSERT_TRUE(index);
    EXPECT_GT(index->blocks.size(), 3u);
    EXPECT_EQ(index->size, text.size());
    EXPECT_EQ(index->crc, Crc(text));
    EXPECT_LE(index->endBit, compressed.size() * 8);  // the final byte's padding left out
    // With the check above, the stream must end inside its last byte: for 100 bytes, endBit lies
    // between 793 and 800.
    EXPECT_GT(index->endBit, compressed.size() * 8 - 8);
    for (std::size_t i = 0; i < index->blocks.size(); ++i) {
      const BlockStart& b = index->blocks[i];
      ASSERT_EQ(b.crcBefore, Crc(std::string_view(text).substr(0, b.offset))) << "block " << i;
      if (i > 0) {
        ASSERT_GT(b.bit, index->blocks[i - 1].bit);
        // Bits must grow strictly, but two blocks may share an offset, since an empty block takes
        // up bits without producing text.
        ASSERT_GE(b.offset, index->blocks[i - 1].offset);
      }
    }
  }
}

TEST(DeflateBlocks, NoIndexForAStreamThatIsCutShortOrHasBytesAfterIt) {
  const std::string compressed = Deflate(SheetText(100000), kProducers[1]);
  EXPECT_FALSE(IndexDeflateStream(compressed.substr(0, compressed.size() - 3)));
  EXPECT_FALSE(IndexDeflateStream(compressed + "x"));
  // The first byte, 'n' (0x6E), has the block type bits 11, a type that deflate reserves, so
  // decoding fails at the first block.
  EXPECT_FALSE(IndexDeflateStream("not deflate at all"));
}

TEST(DeflateSplice, SplicedStreamInflatesToTheNewText) {
  const std::string text = SheetText(kTextSize);
  // Starts at a row tag, so that the growing case can replace the four bytes "<row" and put them
  // back after its insertion.
  const std::size_t middle = text.find("<row", text.size() / 2);
  const std::size_t end = text.size();
  // The last case stands for two changes in one edit: 2 bytes become "abc", the next 40,000 are
  // repeated unchanged and "d" is inserted, which makes 40,004 bytes out of 40,002. In the case
  // with two spans the first edit keeps its length, so the middle position still holds.
  const struct {
    const char* name;
    std::vector<Edit> edits;
  } cases[] = {
      {"first byte", {{0, 1, "<?xml version=\"1.0\"?>\n<"}}},
      {"last bytes", {{end - 12, 12, "</worksheet>"}}},
      {"inside the first window", {{20000, 5, "新的文本"}}},
      {"inside the last window", {{end - 20000, 3, "x"}}},
      {"middle, growing",
       {{middle, 4, "<row><c><v>1</v></c></row>" + std::string(3000, ' ') + "<row"}}},
      {"middle, shrinking", {{middle, 5000, ""}}},
      {"two spans", {{1000, 2, "ab"}, {middle, 10, "0123456789012345"}}},
      {"one span over two changes",
       {{middle, 40002, "abc" + text.substr(middle + 2, 40000) + "d"}}},
  };
  for (const Producer& p : kProducers) {
    const std::string compressed = Deflate(text, p);
    const auto index = IndexDeflateStream(compressed);
    ASSERT_TRUE(index);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.name);
      const Spliced r = SpliceEdits(text, compressed, *index, c.edits);
      ASSERT_TRUE(r.outcome.stream) << r.outcome.refusal;
      // The size, CRC and compressed size reported by the splice are compared with figures worked
      // out independently from the new text and the collected bytes.
      EXPECT_EQ(r.outcome.stream->size, r.newText.size());
      EXPECT_EQ(r.outcome.stream->crc, Crc(r.newText));
      EXPECT_EQ(r.outcome.stream->compressedSize, r.compressed.size());
      ASSERT_EQ(FirstDifference(Inflate(r.compressed), r.newText), std::string::npos);
      // The old bytes before the first changed block are kept as they are.
      const std::size_t keptBytes = index->blocks[r.spans.front().plan.firstBlock].bit / 8;
      // A block can start inside a byte, whose remaining bits may change, so only whole bytes are
      // compared: a start at bit 1,003 leaves 125 of them.
      EXPECT_EQ(r.compressed.substr(0, keptBytes), compressed.substr(0, keptBytes));
    }
  }
}

TEST(DeflateSplice, AMiddleEditRecompressesOnlyTheBlocksAroundIt) {
  const std::string text = SheetText(kTextSize);
  const std::string compressed = Deflate(text, kProducers[1]);
  const auto index = IndexDeflateStream(compressed);
  ASSERT_TRUE(index);
  // Steps over "<v>" to the first digit. One byte replaces another, so old and new positions agree
  // in the checks below.
  const std::size_t middle = text.find("<v>", text.size() / 2) + 3;
  const Spliced r = SpliceEdits(text, compressed, *index, {{middle, 1, "7"}});
  ASSERT_TRUE(r.outcome.stream);
  const SplicePlan plan = r.spans.front().plan;
  EXPECT_GT(plan.firstBlock, 0u);
  EXPECT_LT(plan.resumeBlock, index->blocks.size());
  EXPECT_LT(r.spans.front().data.size(), text.size() / 4);
  // A kept block can refer back by at most one window. Resuming at least that far behind the edit
  // keeps its references clear of the changed text; resuming sooner could make them copy wrong
  // bytes.
  EXPECT_GE(index->blocks[plan.resumeBlock].offset, middle + 1 + kDeflateWindow);
  EXPECT_LE(index->blocks[plan.firstBlock].offset, middle);
}

TEST(DeflateSplice, RefusesSpansThatDoNotFitTheStream) {
  const std::string text = SheetText(kTextSize);
  const std::string compressed = Deflate(text, kProducers[1]);
  const auto index = IndexDeflateStream(compressed);
  // More than three blocks are needed so that the small block numbers below are valid and each
  // refusal has just the cause meant.
  ASSERT_TRUE(index && index->blocks.size() > 3);
  const auto refusal = [&](const std::vector<SpliceSpan>& spans, const CompressedReader& read) {
    std::string out;
    const SpliceOutcome o = SpliceDeflateStream(
        *index, read, spans, 6, [&](std::string_view b) { return out.append(b), true; });
    return o.stream ? std::string("<spliced>") : std::string(o.refusal);
  };
  // The content is arbitrary, as the window is refused for its length. With the full length the
  // last case gets past that check and reaches the failing reader.
  const std::string window(kDeflateWindow, 'w');
  const std::size_t n = index->blocks.size();
  const CompressedReader failing = [](std::uint64_t, void*, std::size_t) { return false; };
  // In turn: no span at all, a span that resumes before it begins, a second span that starts
  // inside the first, and one that resumes past n, the number that stands for the end of the
  // stream.
  EXPECT_EQ(refusal({}, ReaderOf(compressed)), "spans out of order or outside the stream");
  EXPECT_EQ(refusal({{{2, 1}, {}, "x"}}, ReaderOf(compressed)),
            "spans out of order or outside the stream");
  EXPECT_EQ(refusal({{{1, n}, {}, "x"}, {{2, n}, {}, "y"}}, ReaderOf(compressed)),
            "spans out of order or outside the stream");
  EXPECT_EQ(refusal({{{0, n + 1}, {}, "x"}}, ReaderOf(compressed)),
            "spans out of order or outside the stream");
  // Block 0 has no text before it, so its window must be empty. The last block starts more than
  // one window into the text, so 10 bytes are too few.
  EXPECT_EQ(refusal({{{0, 1}, "abc", "x"}}, ReaderOf(compressed)),
            "window does not match the span's position");
  EXPECT_EQ(refusal({{{n - 1, n}, window.substr(0, 10), "x"}}, ReaderOf(compressed)),
            "window does not match the span's position");
  EXPECT_EQ(refusal({{{n - 1, n}, window, "x"}}, failing), "old compressed data unreadable");
}

}  // namespace
}  // namespace tessaly::workbook::xlsx

namespace tessaly::workbook::xlsx {
namespace {

// Positions count in the old text and must ascend without overlapping, because the new text is
// built by copying what lies between them.
struct OldEdit {
  std::size_t oldAt;
  std::size_t oldLength;
  std::string replacement;
};

// Streams the edited text through a collector in uneven chunks, each change told
// before its bytes, as the sheet splice does; the spliced stream inflated, or a marker.
std::string CollectAndSplice(const std::string& oldText, const std::string& oldCompressed,
                             const BlockIndex& index, const std::vector<OldEdit>& edits,
                             std::size_t* spanCount,
                             const std::function<void(StreamChange&)>& tamper = nullptr,
                             bool tellLate = false) {
  std::string newText;
  std::vector<StreamChange> changes;
  std::size_t at = 0;
  for (const OldEdit& e : edits) {
    newText += oldText.substr(at, e.oldAt - at);
    // Holds the changed range in old and in new positions. If an edit at 1,000 turns 2 bytes into
    // 3, a later one at old 5,000 begins at new 5,001.
    StreamChange c{e.oldAt, e.oldAt + e.oldLength, newText.size(),
                   newText.size() + e.replacement.size()};
    // Alters only what the collector is told; the text itself stays right, so the two disagree.
    if (tamper) tamper(c);
    changes.push_back(c);
    newText += e.replacement;
    at = e.oldAt + e.oldLength;
  }
  newText += oldText.substr(at);
  SpliceSpanCollector collector(index);
  std::size_t next = 0;
  for (std::size_t from = 0; from < newText.size(); from += 10007) {
    const std::size_t to = std::min(newText.size(), from + 10007);
    // Tells each change before the chunk in which it begins: one at 25,000 is told before the
    // third chunk, which covers 20,014 to 30,020.
    for (; !tellLate && next < changes.size() && changes[next].newBegin < to; ++next)
      collector.Change(changes[next]);
    collector.Bytes(std::string_view(newText).substr(from, to - from));
  }
  // Passes on what is left: with tellLate that is the whole list, otherwise a deletion at the very
  // end, whose start no chunk goes beyond.
  for (; next < changes.size(); ++next) collector.Change(changes[next]);
  const auto spans = collector.Finish();
  if (!spans) return "<no spans>";
  *spanCount = spans->size();
  std::string out;
  const SpliceOutcome o =
      SpliceDeflateStream(index, ReaderOf(oldCompressed), *spans, 6,
                          [&](std::string_view b) { return out.append(b), true; });
  // The collector computes CRC and size from the text passing through it, the splice from the
  // index and the spans; both must arrive at the same figures.
  if (!o.stream || o.stream->crc != collector.Crc() || o.stream->size != collector.Size())
    return "<not spliced>";
  // Up to the end of the spans, the figures a stream cut off there is checked by.
  if (collector.SpansComplete()) {
    const auto through = SplicedContentThroughSpans(index, *spans);
    if (!through || through->size != collector.SizeThroughSpans() ||
        through->crc != collector.CrcThroughSpans())
      return "<not spliced>";
  }
  const std::string back = Inflate(out);
  return FirstDifference(back, newText) == std::string::npos ? "<same>" : "<differs>";
}

TEST(DeflateSpliceCollector, GathersTheSpansOfTheChangesAsTheStreamPasses) {
  const std::string text = SheetText(kTextSize);
  const std::string compressed = Deflate(text, kProducers[1]);
  const auto index = IndexDeflateStream(compressed);
  ASSERT_TRUE(index);
  const std::size_t middle = text.size() / 2;
  // A span reaches at least one window past its change, so changes 1,000 or 20,000 bytes apart
  // fall into the span already open and extend it. The top and the middle are far enough apart for
  // two.
  const struct {
    const char* name;
    std::vector<OldEdit> edits;
    std::size_t spans;
  } cases[] = {
      {"one change", {{middle, 3, "新的文本"}}, 1},
      {"at the top and in the middle", {{30, 2, "xyz"}, {middle, 10, ""}}, 2},
      {"close together: one span", {{middle, 1, "a"}, {middle + 1000, 1, "bb"}}, 1},
      {"inside the last window: to the end", {{text.size() - 100, 5, "end"}}, 1},
      {"a change every block: growing spans",
       {{middle, 1, "a"}, {middle + 20000, 1, "b"}, {middle + 40000, 1, "c"}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t spans = 0;
    EXPECT_EQ(CollectAndSplice(text, compressed, *index, c.edits, &spans), "<same>");
    EXPECT_EQ(spans, c.spans);
  }
}

TEST(DeflateSpliceCollector, NoSpansWhenTheChangesToldDoNotFit) {
  const std::string text = SheetText(kTextSize);
  const std::string compressed = Deflate(text, kProducers[1]);
  const auto index = IndexDeflateStream(compressed);
  ASSERT_TRUE(index);
  std::size_t spans = 0;
  const std::size_t middle = text.size() / 2;
  // Without a change there is nothing to splice, and this counts as no result rather than as an
  // empty list.
  EXPECT_EQ(CollectAndSplice(text, compressed, *index, {}, &spans), "<no spans>");
  // Moves the new start by one while the old start stays, so the unchanged text before the change
  // would have two different lengths.
  EXPECT_EQ(CollectAndSplice(text, compressed, *index, {{middle, 1, "ab"}}, &spans,
                             [](StreamChange& c) { c.newBegin += 1; }),
            "<no spans>");
  // Told after its bytes went past.
  EXPECT_EQ(CollectAndSplice(text, compressed, *index, {{middle, 1, "ab"}}, &spans, nullptr, true),
            "<no spans>");
  // Lets the change end one byte past the old text, where the index has no block.
  EXPECT_EQ(CollectAndSplice(text, compressed, *index, {{middle, 1, "ab"}}, &spans,
                             [&](StreamChange& c) { c.oldEnd = text.size() + 1; }),
            "<no spans>");
}

}  // namespace
}  // namespace tessaly::workbook::xlsx

namespace tessaly::workbook::xlsx {
namespace {

TEST(DeflateBlocks, AStreamOfTinyBlocksIsNotIndexed) {
  // Every 100 bytes flushed into a block of its own: far more blocks than a producer
  // makes, which would make the index grow beside a hostile stream.
  const std::string text = SheetText(400000);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The text makes over 4,000 blocks, each with a cost of its own, so the plain bound is doubled
  // and another 1 MiB is added.
  std::string out(deflateBound(&z, text.size()) * 2 + (1u << 20), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (std::size_t at = 0; at < text.size(); at += 100) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(100, text.size() - at));
    // Z_BLOCK closes the current block without the empty stored block that a sync flush would add.
    // The last piece, which may be shorter than 100 bytes, finishes the stream.
    deflate(&z, at + 100 >= text.size() ? Z_FINISH : Z_BLOCK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  // Shows that the stream itself is whole, so the refusal below comes from its many blocks and not
  // from damage.
  ASSERT_EQ(Inflate(out).size(), text.size());
  EXPECT_FALSE(IndexDeflateStream(out));
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
