/*
 * Opens a zip package from its tail and inflates its entries in checked chunks. Open runs Load,
 * which finds the end record, takes the directory's place from it or from the ZIP64 record, reads
 * the directory in one piece and turns it into entries_, then checks the local headers and that
 * the entries do not overlap. A ZipEntryReader walks one entry through the archive's ReadAt, with
 * produced_ and crc_ running along until they are compared with the directory's values at the end.
 * It holds references to the archive and the entry, so both must outlive it.
 */
#include "workbook/xlsx/ZipArchive.h"

#include <zlib.h>

#include <algorithm>

#include "text/AsciiCase.h"
#include "workbook/core/Crc32.h"
#include "workbook/xlsx/DeflateSplice.h"

namespace tessaly::workbook::xlsx {
namespace {

using text::LowerAscii;  // entry names are looked up case-insensitively

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint64_t kMaxDirectory = 256u << 20;
constexpr std::size_t kChunk = ZipEntryReader::kMaxChunk;

Error Damaged(const char* why) { return Error::Make(ErrorCode::Damaged, why); }
Error DamagedAt(std::uint64_t offset, const char* why) {
  return Error::At(ErrorCode::Damaged, offset, why);
}
Error Unsupported(const char* why) { return Error::Make(ErrorCode::Unsupported, why); }
Error ReadError() { return Error::Make(ErrorCode::Io, "read error"); }

// The ZIP64 extended-information field of `extra`, if any, and `extra` without it.
std::string_view Zip64Field(std::string_view extra, std::string* rest, bool* malformed) {
  std::string_view found;
  *malformed = false;
  std::size_t i = 0;
  // Each field is a two-byte id, a two-byte size and that many bytes: a field of size 8 moves i on
  // by 12. `found` is a view into `extra` and lives no longer than it.
  while (i + 4 <= extra.size()) {
    const std::uint16_t id = Le16(extra.data() + i);
    const std::uint16_t size = Le16(extra.data() + i + 2);
    if (i + 4 + size > extra.size()) {
      // Some writers pad the extra field; keep what cannot be parsed as it is.
      if (rest) rest->append(extra.substr(i));
      return found;
    }
    // Left out of `rest` because ZipWriter::Finish makes a new ZIP64 field from the entry's
    // values. If the id occurs twice, the last one counts.
    if (id == 0x0001) {
      found = extra.substr(i + 4, size);
    } else if (rest) {
      rest->append(extra.substr(i, 4 + size));
    }
    i += 4 + size;
  }
  if (rest && i < extra.size()) rest->append(extra.substr(i));
  return found;
}

// Takes the next 8-byte value from a ZIP64 field for a 32-bit field that says 0xFFFFFFFF.
bool Widen(std::string_view& zip64, std::uint64_t* value) {
  // Consumes what it gives, so the next call reads the following value; the caller must ask in the
  // order in which the field stores them.
  if (zip64.size() < 8) return false;
  *value = Le64(zip64.data());
  zip64.remove_prefix(8);
  return true;
}

}  // namespace

Expected<std::unique_ptr<ZipArchive>> ZipArchive::Open(ReadableFile file) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive(std::move(file)));
  if (Outcome loaded = archive->Load(); !loaded) return loaded.error();
  return archive;
}

ZipArchive::~ZipArchive() = default;

std::optional<std::size_t> ZipArchive::Find(std::string_view name) const {
  const auto it = byName_.find(LowerAscii(name));
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

Outcome ZipArchive::Load() {
  if (fileSize_ < kEndSize) return Damaged("too short for a zip file");
  // The end record is the last thing in the file, followed only by its comment.
  const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize_, kEndSize + 0xFFFF);
  std::string tail(tailSize, '\0');
  if (!ReadAt(fileSize_ - tailSize, tail.data(), tail.size())) return ReadError();
  std::optional<std::size_t> endAt;
  // Searches backwards from the last place a 22-byte record fits. A signature may be chance bytes
  // within the comment, so the record's comment length must also lead exactly to the file's end:
  // with a 5-byte comment, i + 22 + 5 has to equal the tail's size.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (Le32(tail.data() + i) == kEndSig &&
        i + kEndSize + Le16(tail.data() + i + 20) == tail.size()) {
      endAt = i;
      break;
    }
  }
  if (!endAt) return Damaged("no end of central directory");
  const char* end = tail.data() + *endAt;
  const std::uint64_t endOffset = fileSize_ - tailSize + *endAt;
  comment_.assign(end + kEndSize, Le16(end + 20));
  if (Le16(end + 4) != 0 || Le16(end + 6) != 0) return Unsupported("multi-disk zip");
  std::uint64_t count = Le16(end + 10);
  if (Le16(end + 8) != count) return Unsupported("multi-disk zip");
  std::uint64_t dirSize = Le32(end + 12);
  std::uint64_t dirOffset = Le32(end + 16);
  std::uint64_t dirEnd = endOffset;

  // A ZIP64 locator, when there is one, fills the 20 bytes right before the end record.
  if (endOffset >= 20) {
    char loc[20];
    if (!ReadAt(endOffset - 20, loc, sizeof loc)) return ReadError();
    if (Le32(loc) == kZip64LocatorSig) {
      const std::uint64_t z64 = Le64(loc + 8);
      char rec[56];
      if (Le32(loc + 4) != 0 || Le32(loc + 16) > 1) return Unsupported("multi-disk zip");
      // The first test keeps the subtraction in the second from wrapping; together they make the
      // 56-byte record end at or before the locator.
      if (z64 > endOffset - 20 || endOffset - 20 - z64 < sizeof rec ||
          !ReadAt(z64, rec, sizeof rec) || Le32(rec) != kZip64EndSig)
        return Damaged("bad ZIP64 end record");
      if (Le32(rec + 16) != 0 || Le32(rec + 20) != 0 || Le64(rec + 24) != Le64(rec + 32))
        return Unsupported("multi-disk zip");
      // The 64-bit values replace those of the short record, and the directory now has to end
      // where the ZIP64 record begins.
      count = Le64(rec + 32);
      dirSize = Le64(rec + 40);
      dirOffset = Le64(rec + 48);
      dirEnd = z64;
    }
  }
  // The directory must fill the space up to the end record exactly: for dirEnd 1000 and dirOffset
  // 800, dirSize has to be 200.
  if (dirOffset > dirEnd || dirEnd - dirOffset != dirSize)
    return Damaged("central directory sizes do not add up");
  // A central record takes at least 46 bytes, so a count that cannot fit is caught here, before
  // `reserve` would allocate for it: a directory of 460 bytes holds at most 10 entries.
  if (dirSize > kMaxDirectory || count > dirSize / kCentralHeaderSize)
    return Error::Make(ErrorCode::TooLarge, "central directory too large or count wrong");
  directoryOffset_ = dirOffset;

  std::string dir(dirSize, '\0');
  if (!ReadAt(dirOffset, dir.data(), dir.size())) return ReadError();
  std::string_view rest(dir);
  entries_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t used = 0;
    if (Outcome loaded = LoadEntry(rest, dirOffset + (dirSize - rest.size()), &used); !loaded)
      return loaded;
    rest.remove_prefix(used);
  }
  if (!rest.empty()) return Damaged("central directory longer than its entries");

  // entries_ no longer grows from here on, so the indices in byName_ and the pointers in byOffset
  // stay valid. Two names that differ just in ASCII case count as duplicates, since Find could not
  // tell them apart.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!byName_.emplace(LowerAscii(entries_[i].name), i).second)
      return DamagedAt(entries_[i].localOffset, "duplicate zip entry name");
    // Fills in dataOffset and descriptorSize, without which End() below would be wrong.
    if (Outcome local = CheckLocal(entries_[i]); !local) return local;
  }
  std::vector<const ZipEntry*> byOffset;
  for (const ZipEntry& e : entries_) byOffset.push_back(&e);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const ZipEntry* a, const ZipEntry* b) { return a->localOffset < b->localOffset; });
  // Once sorted, comparing neighbours is enough. An entry at 0 that ends at 100 allows the next to
  // start at 100 or 120, but not at 90; gaps pass. The last entry is held to the start of the
  // directory.
  for (std::size_t i = 0; i < byOffset.size(); ++i) {
    const std::uint64_t limit =
        i + 1 < byOffset.size() ? byOffset[i + 1]->localOffset : directoryOffset_;
    if (byOffset[i]->End() > limit)
      return DamagedAt(byOffset[i]->localOffset, "zip entries overlap");
  }
  return {};
}

// Parses one record and appends it to entries_; `*used` is set just on success and tells Load how
// far to move on.
Outcome ZipArchive::LoadEntry(std::string_view central, std::uint64_t at, std::size_t* used) {
  if (central.size() < kCentralHeaderSize || Le32(central.data()) != kCentralSig)
    return DamagedAt(at, "bad central directory record");
  const char* h = central.data();
  ZipEntry e;
  e.versionMadeBy = Le16(h + 4);
  e.versionNeeded = Le16(h + 6);
  e.flags = Le16(h + 8);
  e.method = Le16(h + 10);
  e.time = Le16(h + 12);
  e.date = Le16(h + 14);
  e.crc = Le32(h + 16);
  e.compressedSize = Le32(h + 20);
  e.uncompressedSize = Le32(h + 24);
  const std::size_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
  const std::uint32_t disk = Le16(h + 34);
  e.internalAttributes = Le16(h + 36);
  e.externalAttributes = Le32(h + 38);
  e.localOffset = Le32(h + 42);
  const std::size_t total = kCentralHeaderSize + nameLen + extraLen + commentLen;
  if (total > central.size()) return DamagedAt(at, "central directory record runs past its end");
  e.name.assign(h + kCentralHeaderSize, nameLen);
  const std::string_view extra = central.substr(kCentralHeaderSize + nameLen, extraLen);
  e.comment.assign(h + kCentralHeaderSize + nameLen + extraLen, commentLen);
  bool malformed = false;
  std::string_view z64 = Zip64Field(extra, &e.extra, &malformed);
  // A 32-bit field of 0xFFFFFFFF means the value is in the ZIP64 field, which stores content size,
  // compressed size and offset in this order, so the tests must keep it. When the offset alone is
  // 0xFFFFFFFF, its value is the first 8 bytes.
  if ((e.uncompressedSize == 0xFFFFFFFF && !Widen(z64, &e.uncompressedSize)) ||
      (e.compressedSize == 0xFFFFFFFF && !Widen(z64, &e.compressedSize)) ||
      (e.localOffset == 0xFFFFFFFF && !Widen(z64, &e.localOffset)))
    return DamagedAt(at, "bad ZIP64 field");
  // After the calls above z64 stands at the disk number, which is 4 bytes there and replaces a
  // 16-bit 0xFFFF.
  if (disk != 0 && !(disk == 0xFFFF && z64.size() >= 4 && Le32(z64.data()) == 0))
    return Unsupported("multi-disk zip");
  if (e.name.empty() || e.name.find('\0') != std::string::npos)
    return DamagedAt(at, "bad entry name");
  // Bit 0 marks an encrypted entry, bit 6 strong encryption.
  if (e.flags & 0x41) return Unsupported("encrypted zip entry");
  if (e.uncompressedSize > kMaxEntrySize || e.compressedSize > fileSize_)
    return Error::At(ErrorCode::TooLarge, at, "zip entry too large");
  entries_.push_back(std::move(e));
  *used = total;
  return {};
}

Outcome ZipArchive::CheckLocal(ZipEntry& e) {
  char h[kLocalHeaderSize];
  if (e.localOffset >= directoryOffset_ || !ReadAt(e.localOffset, h, sizeof h) ||
      Le32(h) != kLocalSig)
    return DamagedAt(e.localOffset, "bad local header");
  // The local extra field may differ in length from the central one, so where the data starts has
  // to be worked out from the local lengths.
  const std::size_t nameLen = Le16(h + 26), extraLen = Le16(h + 28);
  std::string nameExtra(nameLen + extraLen, '\0');
  if (!ReadAt(e.localOffset + kLocalHeaderSize, nameExtra.data(), nameExtra.size()))
    return DamagedAt(e.localOffset, "bad local header");
  // Flag bit 3 must agree as it decides where sizes and CRC stand: in the local header when clear,
  // in a descriptor after the data when set.
  if (std::string_view(nameExtra).substr(0, nameLen) != e.name || Le16(h + 8) != e.method ||
      (Le16(h + 6) & 0x08) != (e.flags & 0x08))
    return DamagedAt(e.localOffset, "local header differs from central directory");
  e.dataOffset = e.localOffset + kLocalHeaderSize + nameLen + extraLen;
  // Testing dataOffset first keeps the subtraction from wrapping. It also makes `directoryOffset_
  // - at` further down zero or more.
  if (e.dataOffset > directoryOffset_ || e.compressedSize > directoryOffset_ - e.dataOffset)
    return DamagedAt(e.localOffset, "entry data runs past the directory");
  bool malformed = false;
  std::string_view z64 =
      Zip64Field(std::string_view(nameExtra).substr(nameLen), nullptr, &malformed);
  // Taken before Widen shortens z64. A ZIP64 field in the local header makes the descriptor's
  // sizes 8 bytes wide.
  const bool wide = !z64.empty();
  if (!(e.flags & 0x08)) {
    std::uint64_t usize = Le32(h + 22), csize = Le32(h + 18);
    if ((usize == 0xFFFFFFFF && !Widen(z64, &usize)) ||
        (csize == 0xFFFFFFFF && !Widen(z64, &csize)))
      return DamagedAt(e.localOffset, "bad ZIP64 field in local header");
    if (Le32(h + 14) != e.crc || usize != e.uncompressedSize || csize != e.compressedSize)
      return DamagedAt(e.localOffset, "local header differs from central directory");
    e.descriptorSize = 0;
    return {};
  }
  // A data descriptor follows the data: optional signature, CRC, two sizes (8 bytes each
  // for ZIP64 entries).
  char d[24] = {};
  const std::uint64_t at = e.dataOffset + e.compressedSize;
  const std::size_t avail =
      static_cast<std::size_t>(std::min<std::uint64_t>(24, directoryOffset_ - at));
  if (!ReadAt(at, d, avail)) return ReadError();
  const std::size_t sizeBytes = wide ? 8 : 4;
  // Tries the form with signature first, then the one without: 16 or 12 bytes with narrow sizes,
  // 24 or 20 with wide ones. The second pass also runs when the first four bytes equal the
  // signature, as they may be a CRC of that value.
  for (std::size_t sig : {4u, 0u}) {
    if (sig == 4 && Le32(d) != kDescriptorSig) continue;
    const std::size_t len = sig + 4 + 2 * sizeBytes;
    if (len > avail) continue;
    const char* p = d + sig;
    const std::uint64_t csize = wide ? Le64(p + 4) : Le32(p + 4);
    const std::uint64_t usize = wide ? Le64(p + 12) : Le32(p + 8);
    if (Le32(p) == e.crc && csize == e.compressedSize && usize == e.uncompressedSize) {
      e.descriptorSize = len;
      return {};
    }
  }
  return DamagedAt(e.localOffset, "data descriptor differs from central directory");
}

// Owns the zlib state. `ready` is set after a successful inflateInit2, so the destructor does not
// end a stream that never started. zlib's state points back to its z_stream, so the struct has to
// stay at one address.
struct ZipEntryReader::Inflater {
  z_stream stream{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

// A constructor has no result to give, so a refused entry is noted in failure_ and the first Next
// returns Error.
ZipEntryReader::ZipEntryReader(const ZipArchive& archive, const ZipEntry& entry,
                               const InflateStart* from)
    : archive_(archive), entry_(entry) {
  crc_ = 0;
  if (entry.method == 8) {
    inflater_ = std::make_unique<Inflater>();
    // Negative window bits select raw deflate, without zlib header or trailer, as zip entries hold
    // it.
    inflater_->ready = inflateInit2(&inflater_->stream, -MAX_WBITS) == Z_OK;
    if (!inflater_->ready) Fail("zlib cannot start");
    if (from && inflater_->ready) StartAt(*from);
  } else if (from) {
    Fail("only a deflated entry is read from a block start");
  } else if (entry.method != 0) {
    Fail("unsupported zip compression method");
  } else if (entry.compressedSize != entry.uncompressedSize) {
    Fail("stored zip entry sizes differ");
  }
}

ZipEntryReader::~ZipEntryReader() = default;

void ZipEntryReader::StartAt(const InflateStart& from) {
  const std::uint64_t byte = from.block.bit / 8;
  const int used = static_cast<int>(from.block.bit % 8);
  // The window must be exactly what precedes the block, up to 32 KiB: for offset 1000 it has to be
  // 1000 bytes, for offset 100000 it is 32768.
  if (byte >= entry_.compressedSize || from.block.offset > entry_.uncompressedSize ||
      from.window.size() != std::min(from.block.offset, kDeflateWindow))
    return void(Fail("block start outside the entry"));
  z_stream& z = inflater_->stream;
  // The window is what the blocks from here on may copy from; the bits of the block's
  // first byte before the block belong to the one before it.
  if (!from.window.empty() &&
      inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(from.window.data()),
                           static_cast<uInt>(from.window.size())) != Z_OK)
    return void(Fail("zlib refuses the window"));
  readCompressed_ = byte;
  // A block may start within a byte. For bit 8003, `byte` is 1000 and `used` is 3: the byte is
  // shifted right by 3, its 5 remaining bits go to inflatePrime, and reading goes on at byte 1001.
  if (used != 0) {
    unsigned char first = 0;
    if (!archive_.ReadAt(entry_.dataOffset + byte, &first, 1)) return void(Fail("read error"));
    if (inflatePrime(&z, 8 - used, first >> used) != Z_OK)
      return void(Fail("zlib refuses the block start"));
    readCompressed_ = byte + 1;
  }
  // Start values as if everything before the block had been read, so the size and CRC tests at the
  // end hold for the whole entry.
  produced_ = from.block.offset;
  crc_ = from.block.crcBefore;
}

ZipEntryReader::Status ZipEntryReader::Fail(const char* why) {
  if (!failure_) failure_ = Error::At(ErrorCode::Damaged, entry_.localOffset, why);
  return Status::Error;
}

ZipEntryReader::Status ZipEntryReader::Next(std::string_view* chunk) {
  // Failures are final and are tested before done_, because finish() sets done_ even when its size
  // or CRC check fails.
  if (failure_) return Status::Error;
  if (done_) return Status::End;
  const auto finish = [&]() {
    done_ = true;
    if (produced_ != entry_.uncompressedSize) return Fail("zip entry size mismatch");
    if (crc_ != entry_.crc) return Fail("zip entry CRC mismatch");
    return Status::End;
  };
  // Replaces in_ as a whole, so it must not be called before the former input has been used up.
  const auto refill = [&]() {
    const std::uint64_t left = entry_.compressedSize - readCompressed_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    in_.resize(n);
    if (n > 0 && !archive_.ReadAt(entry_.dataOffset + readCompressed_, in_.data(), n)) return false;
    readCompressed_ += n;
    return true;
  };

  if (entry_.method == 0) {
    if (readCompressed_ == entry_.compressedSize) return finish();
    if (!refill()) return Fail("read error");
    out_.swap(in_);
  } else {
    z_stream& z = inflater_->stream;
    // No more room than the entry can still fill (plus one byte, to catch an entry that
    // inflates past its declared size): a small part costs no large buffer to clear.
    out_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunk, entry_.uncompressedSize - produced_ + 1)));
    z.next_out = reinterpret_cast<Bytef*>(out_.data());
    z.avail_out = static_cast<uInt>(out_.size());
    // Runs until there is some output or the stream ends, so a Data chunk is never empty. After
    // the end was seen, the next call skips the loop and reaches finish().
    while (z.avail_out == out_.size() && !streamEnded_) {
      const bool moreInput = readCompressed_ < entry_.compressedSize;
      if (z.avail_in == 0) {
        // With Z_BLOCK, inflate stops at the final block's end and may have taken all
        // input before it says the stream ended.
        if (!moreInput && !recorder_) return Fail("zip entry data ends early");
        if (moreInput) {
          if (!refill()) return Fail("read error");
          z.next_in = reinterpret_cast<Bytef*>(in_.data());
          z.avail_in = static_cast<uInt>(in_.size());
        }
      }
      // Z_BLOCK makes inflate return at block boundaries, where the recorder can note a start.
      const int rc = inflate(&z, recorder_ ? Z_BLOCK : Z_NO_FLUSH);
      if (recorder_) {
        recorder_->AfterInflate(z, rc);
        if (z.avail_out == out_.size())
          recorder_->Covered(produced_, crc_);  // a start before any output
      }
      if (rc == Z_STREAM_END) {
        streamEnded_ = true;
        // Nothing may follow the deflate stream inside the entry.
        if (z.avail_in != 0 || readCompressed_ != entry_.compressedSize)
          return Fail("data after the deflate stream");
      } else if (rc == Z_BUF_ERROR) {
        // No progress: fine when more input is to come, or when a Z_BLOCK call only
        // reached a block's end from bits already held; else the data ends too soon.
        const bool awaitingInput = z.avail_in == 0 && readCompressed_ < entry_.compressedSize;
        if (!awaitingInput && !(recorder_ && AtBlockEnd(z))) {
          return Fail(z.avail_in == 0 ? "zip entry data ends early"
                                      : "zip entry deflate data broken");
        }
      } else if (rc != Z_OK) {
        return Fail("zip entry deflate data broken");
      }
    }
    out_.resize(out_.size() - z.avail_out);
    if (out_.empty() && streamEnded_) return finish();
  }
  produced_ += out_.size();
  // Catches content beyond the declared size before it is handed out: an entry of 100 bytes gets
  // room for 101, so one byte too many makes produced_ 101.
  if (produced_ > entry_.uncompressedSize) return Fail("zip entry size mismatch");
  crc_ = Crc32(crc_, out_.data(), out_.size());
  if (recorder_) recorder_->Covered(produced_, crc_);
  *chunk = out_;
  return Status::Data;
}

Expected<std::string> ReadWholeEntry(const ZipArchive& archive, const ZipEntry& entry,
                                     std::uint64_t limit) {
  // The declared size is enough to compare, because the reader refuses data beyond it, so `out`
  // cannot outgrow `limit`.
  if (entry.uncompressedSize > limit)
    return Error::At(ErrorCode::TooLarge, entry.localOffset, "package part too large");
  ZipEntryReader reader(archive, entry);
  std::string out;
  // The declared size is not trusted until the data bears it out.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.uncompressedSize, 1u << 20)));
  std::string_view chunk;
  while (true) {
    switch (reader.Next(&chunk)) {
      case ZipEntryReader::Status::Data:
        out.append(chunk);
        break;
      case ZipEntryReader::Status::End:
        return out;
      case ZipEntryReader::Status::Error:
        return reader.Failure();
    }
  }
}

}  // namespace tessaly::workbook::xlsx
