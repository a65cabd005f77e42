/*
 * Writes a zip package front to back: entries are copied byte for byte from a ZipArchive, deflated
 * from content, or taken already compressed, and Finish adds the directory. The bytes go through
 * Put, which counts them in offset_ and gathers them in buffer_, and then through WriteOut to the
 * file. Entry calls come as BeginEntry, data of one kind, then the matching end call; deflater_
 * exists just between them, and copies and Finish are refused meanwhile. Deflated data is read
 * back from the file and checked, either while it is written or, with checkAtEnd_, in CheckAtEnd.
 */
#include "workbook/xlsx/ZipWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/WholeFileBuffer.h"
#include "workbook/core/Crc32.h"
#include "workbook/xlsx/BlockDeflater.h"
#include "workbook/xlsx/ChunkWorker.h"
#include "workbook/xlsx/StreamCheck.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kBuffer = 1u << 20;
constexpr std::size_t kReadChunk = 1u << 20;

}  // namespace

// State of the one open entry. Members are built in the order declared: `emit` before `blocks`,
// `content` before `check`, and `check` before `checking`, whose function uses it and which is
// destroyed first. That function holds `this`, so the object must not move.
struct ZipWriter::Deflater {
  Deflater(BlockDeflater::Sink sink, std::shared_ptr<ContentCheck> checked)
      : emit(std::move(sink)), blocks(emit), content(std::move(checked)), check(content) {}
  BlockDeflater::Sink emit;  // where the compressed bytes go, whoever made them
  BlockDeflater blocks;
  bool precompressed = false;
  std::shared_ptr<ContentCheck> content;
  StreamCheck check;
  ChunkWorker checking{[this](std::string_view compressed) { return check.Feed(compressed); }};
  std::uint32_t crc = 0;
  std::uint64_t dataStart = 0;  // file offset of the first compressed byte
  std::uint64_t in = 0;
  std::uint64_t out = 0;
};

// An entry whose check waits for the finished file.
struct ZipWriter::EndCheck {
  std::uint64_t dataOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::shared_ptr<ContentCheck> content;
};

// With an expectedSize of 0, or one above kLargestHeld, entries are checked as they are written
// instead of at the end. For 10000 the buffer reserves 11024 bytes.
ZipWriter::ZipWriter(platform::OutputFile& out, std::uint64_t expectedSize)
    : out_(out),
      checkAtEnd_(expectedSize > 0 && expectedSize <= platform::WholeFileBuffer::kLargestHeld) {
  // A small package needs no buffer of the full size.
  buffer_.reserve(expectedSize > 0 ? std::min<std::size_t>(kBuffer, expectedSize + 1024) : kBuffer);
}
ZipWriter::~ZipWriter() = default;

bool ZipWriter::Fail(ErrorCode code, std::string why, std::optional<std::uint64_t> offset) {
  // Keeps the first reason and returns false, so callers can return its result directly.
  if (!failure_) failure_ = Error{code, offset, std::move(why)};
  return false;
}

bool ZipWriter::WriteOut(std::string_view bytes) {
  if (bytes.empty()) return true;
  const std::uint64_t at = flushed_;
  if (const int error = out_.Write(bytes); error != 0)
    return Fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(error));
  flushed_ += bytes.size();
  // Compressed bytes of the entry being written go to its check as the file gives them
  // back, not as they were handed over: what counts is what the device stored.
  if (!deflater_ || checkAtEnd_ || flushed_ <= deflater_->dataStart) return true;
  // The buffer may begin with bytes from before the entry's data, such as its local header, which
  // the check must not see. With `at` 900, dataStart 1000 and flushed_ 5000, the 4000 bytes from
  // 1000 on are read back.
  const std::uint64_t from = std::max(at, deflater_->dataStart);
  readBack_.resize(static_cast<std::size_t>(flushed_ - from));
  if (out_.ReadAt(from, readBack_.data(), readBack_.size()) != 0 ||
      !deflater_->checking.Push(readBack_))
    return Fail(ErrorCode::Io, "cannot read back the file");
  return true;
}

bool ZipWriter::Flush() {
  if (Failed()) return false;
  const bool ok = WriteOut(buffer_);
  buffer_.clear();
  return ok;
}

bool ZipWriter::Put(std::string_view bytes) {
  if (Failed()) return false;
  // offset_ also counts bytes still in the buffer, so headers built from it are right before
  // anything reaches the file; flushed_ counts what was written.
  offset_ += bytes.size();
  // Older bytes go out first to keep the order. With 1000000 bytes held, another 100000 would pass
  // 1048576, so the buffer is flushed and then takes them.
  if (buffer_.size() + bytes.size() > kBuffer) {
    if (!Flush()) return false;
    if (bytes.size() >= kBuffer) return WriteOut(bytes);
  }
  buffer_.append(bytes);
  return true;
}

bool ZipWriter::CopyRaw(const ZipArchive& source, const ZipEntry& entry) {
  if (deflater_ || Failed()) return false;
  ZipEntry copy = entry;
  copy.localOffset = offset_;
  // Header and data keep their distance: an entry at 500 with data at 560, copied to 2000, has its
  // data at 2060. Both offsets are taken before PutFrom moves offset_.
  copy.dataOffset = offset_ + (entry.dataOffset - entry.localOffset);
  if (!PutFrom(source, entry.localOffset, entry.End() - entry.localOffset)) return false;
  written_.push_back(std::move(copy));
  return true;
}

bool ZipWriter::CopyFile(const ZipArchive& source) {
  if (deflater_ || !PutFrom(source, 0, source.FileSize()) || !Flush()) return false;
  // The source's offsets are taken over unchanged, so they hold just when the copy starts at
  // offset 0 of the output.
  written_ = source.Entries();
  return true;
}

bool ZipWriter::PutFrom(const ZipArchive& source, std::uint64_t offset, std::uint64_t size) {
  CopiedSpan span{offset_, size, 0};
  std::string chunk;
  for (std::uint64_t at = offset; at < offset + size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, offset + size - at));
    chunk.resize(n);
    if (!source.ReadAt(at, chunk.data(), n) || !Put(chunk))
      return Failed() || Fail(ErrorCode::Io, "cannot read the workbook");
    span.crc = Crc32(span.crc, chunk.data(), n);
    at += n;
  }
  copied_.push_back(span);
  return true;
}

bool ZipWriter::BeginEntry(const ZipEntry& like, std::shared_ptr<ContentCheck> content) {
  if (deflater_ || Failed()) return false;
  ZipEntry e;
  e.name = like.name;
  e.versionMadeBy = like.versionMadeBy;
  e.versionNeeded = 20;
  // Bit 3 says that sizes and CRC follow the data; like.flags of 0x0806 gives 0x0808.
  e.flags = static_cast<std::uint16_t>((like.flags & 0x0800) | 0x0008);  // keep the UTF-8 name flag
  e.method = 8;
  e.time = like.time;
  e.date = like.date;
  e.internalAttributes = like.internalAttributes;
  e.externalAttributes = like.externalAttributes;
  e.extra = like.extra;
  e.comment = like.comment;
  e.localOffset = offset_;
  std::string h;
  Append32(h, 0x04034b50);
  Append16(h, e.versionNeeded);
  Append16(h, e.flags);
  Append16(h, e.method);
  Append16(h, e.time);
  Append16(h, e.date);
  // CRC and both sizes are not known yet and stay 0 here; PutDescriptor writes them after the
  // data.
  Append32(h, 0);
  Append32(h, 0);
  Append32(h, 0);
  Append16(h, static_cast<std::uint16_t>(e.name.size()));
  // No local extra field: e.extra goes to the central directory, and without a local ZIP64 field a
  // reader such as ZipArchive::CheckLocal expects 4-byte sizes in the descriptor.
  Append16(h, 0);
  h += e.name;
  e.dataOffset = offset_ + h.size();
  if (!Put(h)) return false;
  deflater_ = std::make_unique<Deflater>(
      [this](std::string_view compressed) {
        deflater_->out += compressed.size();
        return Put(compressed);
      },
      std::move(content));
  deflater_->dataStart = e.dataOffset;
  written_.push_back(std::move(e));
  return true;
}

bool ZipWriter::WriteEntryData(std::string_view data) {
  if (!deflater_ || deflater_->precompressed || Failed()) return false;
  deflater_->crc = Crc32(deflater_->crc, data.data(), data.size());
  deflater_->in += data.size();
  if (deflater_->in > kMaxEntrySize) return Fail(ErrorCode::TooLarge, "zip entry too large");
  return deflater_->blocks.Write(data) || Fail(ErrorCode::Io, "deflate failed");
}

bool ZipWriter::EndEntry() {
  if (!deflater_ || deflater_->precompressed || Failed()) return false;
  // Must come before `out` is used: the deflater's last bytes pass through the sink, which adds
  // them to it.
  if (!deflater_->blocks.Finish()) return Fail(ErrorCode::Io, "deflate failed");
  return CloseEntry(deflater_->in, deflater_->crc);
}

bool ZipWriter::WriteCompressedData(std::string_view compressed) {
  // Content and ready-made deflate data cannot be mixed in one entry: content counted in `in` bars
  // this call, and `precompressed` bars WriteEntryData and EndEntry.
  if (!deflater_ || deflater_->in > 0 || Failed()) return false;
  deflater_->precompressed = true;
  return deflater_->emit(compressed);
}

bool ZipWriter::EndCompressedEntry(std::uint64_t size, std::uint32_t crc) {
  if (!deflater_ || !deflater_->precompressed || Failed()) return false;
  if (size > kMaxEntrySize) return Fail(ErrorCode::TooLarge, "zip entry too large");
  // Size and CRC are the caller's word, as the writer never sees this content; the read-back check
  // compares them with what the data inflates to.
  return CloseEntry(size, crc);
}

bool ZipWriter::CloseEntry(std::uint64_t size, std::uint32_t crc) {
  // The last compressed bytes are written out, so that all of them are read back.
  if (!Flush()) return false;
  ZipEntry& e = written_.back();
  e.crc = crc;
  e.uncompressedSize = size;
  e.compressedSize = deflater_->out;
  if (checkAtEnd_) {
    endChecks_.push_back({e.dataOffset, e.compressedSize, size, crc, deflater_->content});
    deflater_.reset();
    return PutDescriptor(e);
  }
  const bool intact =
      deflater_->checking.Finish() && deflater_->check.Gave(e.uncompressedSize, e.crc);
  const bool passed = intact && deflater_->check.ContentPassed();
  const std::string refusal = deflater_->content ? deflater_->content->refusal : std::string();
  // The reset comes before PutDescriptor, as WriteOut would otherwise feed the descriptor to the
  // check of the compressed data. The refusal is copied out first.
  deflater_.reset();
  if (!intact)
    return Fail(ErrorCode::CheckFailed, "written zip entry does not inflate to its content",
                e.dataOffset);
  if (!passed) return Fail(ErrorCode::CheckFailed, refusal, e.dataOffset);
  return PutDescriptor(e);
}

bool ZipWriter::PutDescriptor(ZipEntry& e) {
  // The content size was limited earlier, but data that does not compress can grow beyond its
  // content, and the fields here are 32 bits wide.
  if (e.compressedSize > kMaxEntrySize) return Fail(ErrorCode::TooLarge, "zip entry too large");
  std::string d;
  Append32(d, 0x08074b50);
  Append32(d, e.crc);
  Append32(d, static_cast<std::uint32_t>(e.compressedSize));
  Append32(d, static_cast<std::uint32_t>(e.uncompressedSize));
  e.descriptorSize = d.size();
  return Put(d);
}

bool ZipWriter::Finish(std::string_view comment, const std::vector<std::size_t>& order) {
  if (deflater_ || Failed() || order.size() != written_.size()) return false;
  std::vector<ZipEntry> ordered;
  for (const std::size_t i : order) {
    if (i >= written_.size()) return Fail(ErrorCode::Damaged, "central directory order broken");
    ordered.push_back(written_[i]);
  }
  written_ = std::move(ordered);
  const std::uint64_t dirOffset = offset_;
  for (const ZipEntry& e : written_) {
    // 0xFFFFFFFF itself is the mark for a value in the ZIP64 field, so it counts as too wide. Both
    // sizes move there together, in the order LoadEntry takes them, with the offset last. An entry
    // at 5000000000 with small sizes gets an 8-byte field holding its offset.
    const bool wideSizes = e.compressedSize >= 0xFFFFFFFF || e.uncompressedSize >= 0xFFFFFFFF;
    const bool wideOffset = e.localOffset >= 0xFFFFFFFF;
    std::string z64;
    if (wideSizes) {
      Append64(z64, e.uncompressedSize);
      Append64(z64, e.compressedSize);
    }
    if (wideOffset) Append64(z64, e.localOffset);
    std::string extra;
    if (!z64.empty()) {
      Append16(extra, 0x0001);
      Append16(extra, static_cast<std::uint16_t>(z64.size()));
      extra += z64;
    }
    // ZipArchive leaves the ZIP64 field out of `extra`, so entries read by it do not end up with
    // two.
    extra += e.extra;
    if (extra.size() > 0xFFFF) return Fail(ErrorCode::TooLarge, "zip extra field too long");
    std::string h;
    Append32(h, 0x02014b50);
    Append16(h, e.versionMadeBy);
    Append16(h, z64.empty() ? e.versionNeeded : std::max<std::uint16_t>(e.versionNeeded, 45));
    Append16(h, e.flags);
    Append16(h, e.method);
    Append16(h, e.time);
    Append16(h, e.date);
    Append32(h, e.crc);
    Append32(h, wideSizes ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.compressedSize));
    Append32(h, wideSizes ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.uncompressedSize));
    Append16(h, static_cast<std::uint16_t>(e.name.size()));
    Append16(h, static_cast<std::uint16_t>(extra.size()));
    Append16(h, static_cast<std::uint16_t>(e.comment.size()));
    Append16(h, 0);
    Append16(h, e.internalAttributes);
    Append32(h, e.externalAttributes);
    Append32(h, wideOffset ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.localOffset));
    h += e.name;
    h += extra;
    h += e.comment;
    if (!Put(h)) return false;
  }
  const std::uint64_t dirSize = offset_ - dirOffset;
  const std::uint64_t count = written_.size();
  std::string end;
  // The limits are the marker values themselves: 65535 entries already need the ZIP64 record. The
  // short record below then carries the markers.
  if (count >= 0xFFFF || dirSize >= 0xFFFFFFFF || dirOffset >= 0xFFFFFFFF) {
    const std::uint64_t z64At = offset_;
    Append32(end, 0x06064b50);
    // The record's length without its signature and this field: 56 - 12.
    Append64(end, 44);
    Append16(end, 45);
    Append16(end, 45);
    Append32(end, 0);
    Append32(end, 0);
    Append64(end, count);
    Append64(end, count);
    Append64(end, dirSize);
    Append64(end, dirOffset);
    Append32(end, 0x07064b50);
    Append32(end, 0);
    Append64(end, z64At);
    Append32(end, 1);
  }
  Append32(end, 0x06054b50);
  Append16(end, 0);
  Append16(end, 0);
  Append16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  Append16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  Append32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(dirSize, 0xFFFFFFFF)));
  Append32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(dirOffset, 0xFFFFFFFF)));
  // Length and text are cut alike; if they differed, ZipArchive::Load would not recognise the end
  // record.
  Append16(end, static_cast<std::uint16_t>(std::min<std::size_t>(comment.size(), 0xFFFF)));
  end += comment.substr(0, 0xFFFF);
  // The flush has to come before CheckAtEnd, which reads the file and not the buffer.
  return Put(end) && Flush() && CheckAtEnd();
}

bool ZipWriter::CheckAtEnd() {
  if (endChecks_.empty()) return true;
  // One read of the whole file, which the caller's check of the package reads again from
  // memory; a file that cannot be read back whole (shorter than what was written to it)
  // fails here, as a read-back during the write would have.
  const std::vector<unsigned char>* whole = out_.ReadBackWhole();
  // A missing whole copy is accepted for a file above kLargestHeld, since the output can outgrow
  // the expected size; its entries are then read piece by piece below.
  if (whole == nullptr && out_.Size() <= platform::WholeFileBuffer::kLargestHeld)
    return Fail(ErrorCode::Io, "cannot read back the file");
  std::string piece;
  for (const EndCheck& c : endChecks_) {
    StreamCheck check(c.content);
    bool fed = true;
    for (std::uint64_t at = 0; fed && at < c.compressedSize;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, c.compressedSize - at));
      const std::uint64_t from = c.dataOffset + at;
      if (whole != nullptr) {
        if (from > whole->size() || n > whole->size() - from)
          return Fail(ErrorCode::Io, "cannot read back the file");
        fed = check.Feed(std::string_view(reinterpret_cast<const char*>(whole->data()) + from, n));
      } else {
        piece.resize(n);
        if (out_.ReadAt(from, piece.data(), n) != 0)
          return Fail(ErrorCode::Io, "cannot read back the file");
        fed = check.Feed(piece);
      }
      at += n;
    }
    if (!fed || !check.Gave(c.size, c.crc))
      return Fail(ErrorCode::CheckFailed, "written zip entry does not inflate to its content",
                  c.dataOffset);
    if (!check.ContentPassed())
      return Fail(ErrorCode::CheckFailed, c.content ? c.content->refusal : std::string(),
                  c.dataOffset);
  }
  endChecks_.clear();
  return true;
}

}  // namespace tessaly::workbook::xlsx
