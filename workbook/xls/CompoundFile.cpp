#include "workbook/xls/CompoundFile.h"

#include <algorithm>
#include <functional>
#include <span>

#include "text/AsciiCase.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CompoundHeader.h"
#include "workbook/xls/GatheredWrite.h"
#include "workbook/xls/InParts.h"
#include "workbook/xls/LargePages.h"
#include "workbook/xls/PieceCursor.h"

namespace tessaly::workbook::xls {
namespace {

constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kWriteSectorSize = 512;

Error Damaged(const char* reason) { return Error::Make(ErrorCode::Damaged, reason); }

// The file seen as sectors of one size, the last one possibly cut short.
class SectorSpace {
 public:
  SectorSpace(ByteSource& source, std::size_t sectorSize)
      : source_(source),
        sectorSize_(sectorSize),
        count_(source.Size() > sectorSize ? (source.Size() - 1) / sectorSize : 0) {}
  std::size_t Count() const { return count_; }
  std::size_t SectorSize() const { return sectorSize_; }
  std::uint64_t FileSize() const { return source_.Size(); }
  // The bytes of `n` sectors from `first` that lie inside the file (first + n <= Count());
  // valid until the next call, shorter when the file cannot be read.
  std::string_view Sectors(std::size_t first, std::size_t n) {
    const std::uint64_t start = static_cast<std::uint64_t>(first + 1) * sectorSize_;
    return source_.Bytes(start, static_cast<std::size_t>(std::min<std::uint64_t>(
                                    n * sectorSize_, source_.Size() - start)));
  }
  std::string_view Sector(std::size_t n) { return Sectors(n, 1); }
  bool ConcurrentCopies() const { return source_.ConcurrentCopies(); }
  // Hands `count` bytes from the start of sector `first` (first < Count()) to `sink`, in
  // the parts the source holds them in; false when they run past the end of the file,
  // cannot be read or the sink refuses.
  bool Parts(std::size_t first, std::size_t count,
             const std::function<bool(std::string_view)>& sink) {
    const std::uint64_t start = static_cast<std::uint64_t>(first + 1) * sectorSize_;
    return count <= source_.Size() - start && source_.Parts(start, count, sink);
  }
  // Copies `count` bytes from the start of sector `first` (first < Count()) into `out`;
  // false when they run past the end of the file or cannot be read.
  bool CopyFrom(std::size_t first, std::size_t count, char* out) {
    const std::uint64_t start = static_cast<std::uint64_t>(first + 1) * sectorSize_;
    return count <= source_.Size() - start && source_.CopyTo(start, count, out);
  }

 private:
  ByteSource& source_;
  std::size_t sectorSize_;
  std::size_t count_;
};

// Follows a chain through `table` from `start`. A chain may not leave `limit` sectors
// and may not be longer than `limit` (then it loops).
bool FollowChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit,
                 std::vector<std::uint32_t>& chain) {
  chain.clear();
  std::uint32_t sector = start;
  while (sector != kEndOfChain) {
    if (sector >= limit || sector >= table.size() || chain.size() >= limit) return false;
    chain.push_back(sector);
    sector = table[sector];
  }
  return true;
}

// Calls `run(first, n, done, count)` for each run of consecutive sectors that holds the
// first `size` bytes of a chain: the `count` bytes of the stream from `done` on, which
// lie in the `n` sectors from `first`; at most kRunBytes a run. False when the chain is
// too short or a run fails.
constexpr std::size_t kRunBytes = std::size_t{1} << 20;
template <typename Run>
bool ForEachRun(std::span<const std::uint32_t> chain, std::size_t unit, std::uint64_t size,
                const Run& run) {
  if (size > static_cast<std::uint64_t>(chain.size()) * unit) return false;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < chain.size() && done < size;) {
    std::size_t n = 1;
    while (i + n < chain.size() && chain[i + n] == chain[i] + n && (n + 1) * unit <= kRunBytes &&
           done + n * unit < size) {
      ++n;
    }
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n * unit, size - done));
    if (!run(chain[i], n, done, count)) return false;
    done += count;
    i += n;
  }
  return done == size;
}

// Hands the first `size` bytes of a chain to `sink`, consecutive sectors in one read;
// false when the chain is too short, runs past the end of the file or the sink refuses.
bool ReadChain(SectorSpace& space, const std::vector<std::uint32_t>& chain, std::uint64_t size,
               const std::function<bool(std::string_view)>& sink) {
  return ForEachRun(chain, space.SectorSize(), size,
                    [&](std::uint32_t first, std::size_t, std::uint64_t, std::size_t count) {
                      return space.Parts(first, count, sink);
                    });
}

// The same bytes read straight into `out`, which has room for them: a large stream is
// not copied once more from a read buffer.
bool CopyChain(SectorSpace& space, std::span<const std::uint32_t> chain, std::uint64_t size,
               char* out) {
  return ForEachRun(chain, space.SectorSize(), size,
                    [&](std::uint32_t first, std::size_t, std::uint64_t done, std::size_t count) {
                      return space.CopyFrom(first, count, out + done);
                    });
}

// CopyChain for a large stream, read in a few parts side by side when the source allows:
// each part a whole number of read runs, from its own stretch of the chain.
bool CopyChainInParts(SectorSpace& space, const std::vector<std::uint32_t>& chain,
                      std::uint64_t size, char* out) {
  const std::size_t unit = space.SectorSize();
  if (size > static_cast<std::uint64_t>(chain.size()) * unit) return false;
  const std::size_t parts = space.ConcurrentCopies() ? PartsFor(size) : 1;
  if (parts == 1) return CopyChain(space, chain, size, out);
  return InParts(
      static_cast<std::size_t>(size), parts, kRunBytes, [&](std::size_t begin, std::size_t end) {
        const std::size_t first = begin / unit;
        const std::size_t sectors = (end - begin + unit - 1) / unit;
        return CopyChain(space, std::span(chain).subspan(first, sectors), end - begin, out + begin);
      });
}

bool ReadChainInto(SectorSpace& space, const std::vector<std::uint32_t>& chain, std::uint64_t size,
                   std::string& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  return ReadChain(space, chain, size, [&](std::string_view part) {
    out.append(part);
    return true;
  });
}

void AppendSectorIds(std::string_view sector, std::size_t count, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < count && HasBytes(sector, 4 * i, 4); ++i)
    out.push_back(Le32(sector, 4 * i));
}

// The FAT's own sector numbers: the first ones in the header, the rest in the DIFAT chain.
Expected<std::vector<std::uint32_t>> ReadFatSectorIds(const CompoundHeader& header,
                                                      SectorSpace& space) {
  if (header.fatSectors > space.Count()) return Damaged("FAT larger than the file");
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < kHeaderDifatEntries && ids.size() < header.fatSectors; ++i)
    ids.push_back(header.difat[i]);
  std::uint32_t difat = header.difatStart;
  const std::size_t perSector = space.SectorSize() / 4 - 1;
  std::size_t seen = 0;
  while (ids.size() < header.fatSectors) {
    if (difat >= space.Count() || seen >= header.difatSectors || seen >= space.Count())
      return Damaged("DIFAT chain broken");
    const std::string_view sector = space.Sector(difat);
    if (sector.size() < space.SectorSize()) return Damaged("DIFAT sector cut short");
    for (std::size_t i = 0; i < perSector && ids.size() < header.fatSectors; ++i)
      ids.push_back(Le32(sector, 4 * i));
    difat = Le32(sector, 4 * perSector);
    ++seen;
  }
  return ids;
}

// The FAT's sectors usually follow each other: a run of them is one read, not one a sector.
Expected<std::vector<std::uint32_t>> ReadFat(const CompoundHeader& header, SectorSpace& space) {
  const auto ids = ReadFatSectorIds(header, space);
  if (!ids) return ids.error();
  const std::size_t unit = space.SectorSize();
  std::vector<std::uint32_t> fat;
  fat.reserve(ids->size() * (unit / 4));
  for (std::size_t i = 0; i < ids->size();) {
    const std::uint32_t first = (*ids)[i];
    if (first >= space.Count()) return Damaged("FAT sector outside the file");
    std::size_t n = 1;
    while (i + n < ids->size() && (*ids)[i + n] == first + n && first + n < space.Count() &&
           (n + 1) * unit <= kRunBytes) {
      ++n;
    }
    const std::string_view run = space.Sectors(first, n);
    for (std::size_t k = 0; k < n; ++k)
      AppendSectorIds(run.substr(std::min(k * unit, run.size()), unit), unit / 4, fat);
    i += n;
  }
  return fat;
}

// Where a stream's sectors start and how many bytes it holds, as its entry says.
struct StreamPlace {
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

bool ParseEntry(std::string_view raw, bool version4, DirectoryEntry& entry, StreamPlace& place) {
  std::copy(raw.begin(), raw.end(), entry.raw.begin());
  entry.type = static_cast<std::uint8_t>(raw[66]);
  if (entry.type == 0) return true;
  const std::uint16_t nameBytes = Le16(raw, 64);
  if (nameBytes > 64 || nameBytes % 2 != 0) return false;
  for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
    entry.name.push_back(static_cast<char16_t>(Le16(raw, i)));
  entry.left = Le32(raw, 68);
  entry.right = Le32(raw, 72);
  entry.child = Le32(raw, 76);
  place.start = Le32(raw, 116);
  place.size = version4 ? Le64(raw, 120) : Le32(raw, 120);
  return entry.type == 1 || entry.type == 2 || entry.type == 5;
}

bool LinkValid(std::uint32_t link, std::size_t count) { return link == kNoStream || link < count; }

// The directory as read: the entries, and where each one's stream lies.
struct Directory {
  std::vector<DirectoryEntry> entries;
  std::vector<StreamPlace> places;
};

Expected<Directory> ReadDirectory(const CompoundHeader& header, SectorSpace& space,
                                  const std::vector<std::uint32_t>& fat) {
  std::vector<std::uint32_t> chain;
  std::string bytes;
  if (!FollowChain(fat, header.directoryStart, space.Count(), chain) || chain.empty() ||
      !ReadChainInto(space, chain, chain.size() * space.SectorSize(), bytes)) {
    return Damaged("directory chain broken");
  }
  const std::size_t count = bytes.size() / kEntrySize;
  Directory directory;
  directory.entries.resize(count);
  directory.places.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    DirectoryEntry& entry = directory.entries[i];
    if (!ParseEntry(std::string_view(bytes).substr(i * kEntrySize, kEntrySize), header.Version4(),
                    entry, directory.places[i]) ||
        !LinkValid(entry.left, count) || !LinkValid(entry.right, count) ||
        !LinkValid(entry.child, count) || directory.places[i].size > space.FileSize()) {
      return Damaged("bad directory entry");
    }
  }
  if (directory.entries[0].type != 5) return Damaged("no root entry");
  return directory;
}

// The mini stream (the root entry's chain) and the mini FAT that addresses it.
struct MiniSectors {
  std::string padded = std::string(kMiniSectorSize, '\0');  // mini sectors have no header sector
  std::vector<std::uint32_t> fat;
  std::size_t StreamSize() const { return padded.size() - kMiniSectorSize; }
};

Expected<MiniSectors> ReadMiniSectors(const CompoundHeader& header, SectorSpace& space,
                                      const std::vector<std::uint32_t>& fat, StreamPlace root) {
  MiniSectors mini;
  std::vector<std::uint32_t> chain;
  if (root.size > 0 && (!FollowChain(fat, root.start, space.Count(), chain) ||
                        !ReadChain(space, chain, root.size, [&](std::string_view part) {
                          mini.padded.append(part);
                          return true;
                        }))) {
    return Damaged("mini stream chain broken");
  }
  if (header.miniFatSectors > 0) {
    std::string bytes;
    if (!FollowChain(fat, header.miniFatStart, space.Count(), chain) ||
        !ReadChainInto(space, chain, chain.size() * space.SectorSize(), bytes)) {
      return Damaged("mini FAT chain broken");
    }
    AppendSectorIds(bytes, bytes.size() / 4, mini.fat);
  }
  return mini;
}

// The sectors streams are read from: the file's and the mini stream's, each with its
// table and what the streams read so far took of it. Streams share no sectors, so
// together they fit in the file; overlapping chains could otherwise make a small file
// claim any amount of memory.
class StreamSectors {
 public:
  StreamSectors(SectorSpace& regular, const std::vector<std::uint32_t>& fat,
                const MiniSectors& mini)
      : regular_(regular),
        fat_(fat),
        miniSource_(mini.padded),
        miniSpace_(miniSource_, kMiniSectorSize),
        miniFat_(mini.fat),
        regularLeft_(regular.FileSize()),
        miniLeft_(mini.StreamSize()) {}

  enum class Read { Done, Overlap, Broken };
  // Hands the stream's bytes to `sink`; Broken when its chain breaks off, is too short
  // or the sink refuses.
  Read Stream(StreamPlace place, const std::function<bool(std::string_view)>& sink) {
    SectorSpace* sectors = nullptr;
    if (const Read found = Find(place, sectors); found != Read::Done) return found;
    return ReadChain(*sectors, chain_, place.size, sink) ? Read::Done : Read::Broken;
  }
  // The stream's bytes into the entry, read into place: into its data, or into a buffer of
  // its own that its one piece views.
  Read Keep(StreamPlace place, StreamStorage storage, DirectoryEntry& entry) {
    SectorSpace* sectors = nullptr;
    if (const Read found = Find(place, sectors); found != Read::Done) return found;
    const auto size = static_cast<std::size_t>(place.size);  // the chain holds that much
    char* out = nullptr;
    if (storage == StreamStorage::Buffers) {
      entry.buffer = std::make_unique_for_overwrite<char[]>(size);
      entry.pieces = {std::string_view(entry.buffer.get(), size)};
      out = entry.buffer.get();
      PreferLargePages(out, size);
    } else {
      entry.data.reserve(size);
      PreferLargePages(entry.data.data(), entry.data.capacity());
      entry.data.resize(size);
      out = entry.data.data();
    }
    return CopyChainInParts(*sectors, chain_, place.size, out) ? Read::Done : Read::Broken;
  }

 private:
  // The stream's chain into chain_, and the sectors it lies in.
  Read Find(StreamPlace place, SectorSpace*& sectors) {
    const bool mini = place.size < kMiniCutoff;
    std::uint64_t& left = mini ? miniLeft_ : regularLeft_;
    if (place.size > left) return Read::Overlap;
    left -= place.size;
    sectors = mini ? &miniSpace_ : &regular_;
    if (!FollowChain(mini ? miniFat_ : fat_, place.start, sectors->Count(), chain_) ||
        place.size > static_cast<std::uint64_t>(chain_.size()) * sectors->SectorSize()) {
      return Read::Broken;
    }
    return Read::Done;
  }

  SectorSpace& regular_;
  const std::vector<std::uint32_t>& fat_;
  MemorySource miniSource_;
  SectorSpace miniSpace_;
  const std::vector<std::uint32_t>& miniFat_;
  std::uint64_t regularLeft_, miniLeft_;
  std::vector<std::uint32_t> chain_;
};

bool HoldsBytes(const DirectoryEntry& entry, StreamPlace place) {
  return entry.type == 2 && place.size > 0;
}

// Reads every stream into its entry.
Outcome KeepStreams(Directory& directory, StreamSectors& sectors, StreamStorage storage) {
  for (std::size_t i = 1; i < directory.entries.size(); ++i) {
    DirectoryEntry& entry = directory.entries[i];
    if (!HoldsBytes(entry, directory.places[i])) continue;
    switch (sectors.Keep(directory.places[i], storage, entry)) {
      case StreamSectors::Read::Done:
        break;
      case StreamSectors::Read::Overlap:
        return Damaged("streams overlap");
      case StreamSectors::Read::Broken:
        return Damaged("stream chain broken");
    }
  }
  return {};
}

bool SameEntryFields(const DirectoryEntry& a, const DirectoryEntry& b) {
  return std::equal(a.raw.begin(), a.raw.begin() + 116,
                    b.raw.begin());  // all but start sector and size
}

// Checks a written file against what was written: every entry of `expected` is there
// with the same fields and size, every stream holds the same bytes, compared piece by
// piece. Entries beyond those of `expected` (the padding of the last directory sector)
// are read into `directory`.
Outcome CompareStreams(Directory& directory, const CompoundFile& expected, StreamSectors& sectors) {
  const Error differs = Damaged("stream or directory entry differs");
  if (!SameEntryFields(expected.entries[0], directory.entries[0])) return differs;
  for (std::size_t i = 1; i < directory.entries.size(); ++i) {
    DirectoryEntry& entry = directory.entries[i];
    const StreamPlace place = directory.places[i];
    const DirectoryEntry* want = i < expected.entries.size() ? &expected.entries[i] : nullptr;
    if (want && (!SameEntryFields(*want, entry) || (entry.type == 2 && place.size != want->Size())))
      return differs;
    if (!HoldsBytes(entry, place)) continue;
    const std::vector<std::string_view> pieces =
        want ? want->Pieces() : std::vector<std::string_view>();
    PieceCursor meant(pieces);
    const auto compare = [&](std::string_view part) {
      if (want) return meant.Take(part);
      entry.data.append(part);
      return true;
    };
    switch (sectors.Stream(place, compare)) {
      case StreamSectors::Read::Done:
        break;
      case StreamSectors::Read::Overlap:
        return Damaged("streams overlap");
      case StreamSectors::Read::Broken:
        return differs;
    }
  }
  return {};
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return text::EqualsIgnoringAsciiCase(a, b);
}

std::size_t SectorsFor(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

}  // namespace

std::vector<std::string_view> DirectoryEntry::Pieces() const {
  if (!pieces.empty()) return pieces;
  if (data.empty()) return {};
  return {data};
}

std::uint64_t DirectoryEntry::Size() const {
  if (pieces.empty()) return data.size();
  std::uint64_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return size;
}

Expected<CompoundFile> ReadCompoundFile(ByteSource& source, const CompoundFile* expected,
                                        StreamStorage storage) {
  const auto header = CompoundHeader::Parse(source.Size() >= kCompoundHeaderSize
                                                ? source.Bytes(0, kCompoundHeaderSize)
                                                : std::string_view());
  if (!header) return header.error();
  SectorSpace space(source, header->SectorSize());
  const auto fat = ReadFat(*header, space);
  if (!fat) return fat.error();
  auto directory = ReadDirectory(*header, space, *fat);
  if (!directory) return directory.error();
  if (expected && (expected->entries.size() > directory->entries.size() ||
                   expected->headerClsid != header->clsid))
    return Damaged("directory lost entries");
  const auto mini = ReadMiniSectors(*header, space, *fat, directory->places[0]);
  if (!mini) return mini.error();
  StreamSectors sectors(space, *fat, *mini);
  const Outcome read = expected ? CompareStreams(*directory, *expected, sectors)
                                : KeepStreams(*directory, sectors, storage);
  if (!read) return read.error();
  CompoundFile file;
  file.headerClsid = header->clsid;
  file.entries = std::move(directory->entries);
  return file;
}

Expected<CompoundFile> ReadCompoundFile(std::string_view bytes) {
  MemorySource source(bytes);
  return ReadCompoundFile(source, nullptr);
}

int FindRootStream(const CompoundFile& file, std::u16string_view name) {
  if (file.entries.empty()) return -1;
  std::vector<std::uint32_t> pending{file.entries[0].child};
  std::size_t visited = 0;
  while (!pending.empty()) {
    const std::uint32_t index = pending.back();
    pending.pop_back();
    if (index == kNoStream || index >= file.entries.size()) continue;
    if (++visited > file.entries.size()) return -1;  // the sibling tree loops
    const DirectoryEntry& entry = file.entries[index];
    if (entry.type == 2 && SameName(entry.name, name)) return static_cast<int>(index);
    pending.push_back(entry.left);
    pending.push_back(entry.right);
  }
  return -1;
}

namespace {

// Sector allocation of the file being written.
struct Allocation {
  std::vector<std::uint32_t> fat;
  std::uint32_t Chain(std::size_t sectors) {
    if (sectors == 0) return kEndOfChain;
    const auto first = static_cast<std::uint32_t>(fat.size());
    for (std::size_t i = 1; i < sectors; ++i)
      fat.push_back(static_cast<std::uint32_t>(fat.size() + 1));
    fat.push_back(kEndOfChain);
    return first;
  }
};

void SetStartAndSize(std::array<char, 128>& raw, std::uint32_t start, std::uint64_t size) {
  std::string field(12, '\0');
  Put32(field, 0, start);
  Put64(field, 4, size);
  std::copy(field.begin(), field.end(), raw.begin() + 116);
}

// A stream of many pieces (an edited one) has its short pieces gathered: it goes out in
// a few parts, as a stream of one piece does.
bool EmitPadded(const ByteSink& sink, const std::vector<std::string_view>& pieces,
                std::size_t unit) {
  static const std::string zeros(kWriteSectorSize, '\0');
  std::size_t size = 0;
  if (pieces.size() == 1) {
    if (!pieces[0].empty() && !sink(pieces[0])) return false;
    size = pieces[0].size();
  } else {
    GatheredWrite gathered(sink);
    for (std::string_view piece : pieces) {
      if (!piece.empty() && !gathered.Add(piece)) return false;
      size += piece.size();
    }
    if (!gathered.Finish()) return false;
  }
  const std::size_t pad = (unit - size % unit) % unit;
  return pad == 0 || sink(std::string_view(zeros).substr(0, pad));
}

}  // namespace

bool WriteCompoundFile(const CompoundFile& file, const ByteSink& sink) {
  std::vector<std::array<char, 128>> entries;
  for (const DirectoryEntry& entry : file.entries) entries.push_back(entry.raw);
  while (entries.size() % (kWriteSectorSize / kEntrySize) != 0) {
    std::array<char, 128> unused{};
    std::fill(unused.begin() + 68, unused.begin() + 80, '\xFF');
    entries.push_back(unused);
  }

  // Streams under the cutoff go to the mini stream, the others to their own sectors, in
  // entry order; then the mini stream, the directory, the mini FAT, the FAT, the DIFAT.
  Allocation alloc;
  std::string miniStream;
  std::vector<std::uint32_t> miniFat;
  std::vector<std::size_t> regular;  // entries written to their own sectors, in order
  for (std::size_t i = 1; i < file.entries.size(); ++i) {
    const DirectoryEntry& entry = file.entries[i];
    if (entry.type != 2) continue;
    const auto size = static_cast<std::size_t>(entry.Size());
    std::uint32_t start = kEndOfChain;
    if (size > 0 && size < kMiniCutoff) {
      start = static_cast<std::uint32_t>(miniFat.size());
      const std::size_t count = SectorsFor(size, kMiniSectorSize);
      for (std::size_t k = 1; k < count; ++k)
        miniFat.push_back(static_cast<std::uint32_t>(miniFat.size() + 1));
      miniFat.push_back(kEndOfChain);
      for (std::string_view piece : entry.Pieces()) miniStream.append(piece);
      miniStream.append((kMiniSectorSize - size % kMiniSectorSize) % kMiniSectorSize, '\0');
    } else if (size > 0) {
      start = alloc.Chain(SectorsFor(size, kWriteSectorSize));
      regular.push_back(i);
    }
    SetStartAndSize(entries[i], start, size);
  }
  SetStartAndSize(entries[0], alloc.Chain(SectorsFor(miniStream.size(), kWriteSectorSize)),
                  miniStream.size());
  const std::uint32_t directoryStart = alloc.Chain(entries.size() * kEntrySize / kWriteSectorSize);

  std::string miniFatBytes;
  for (std::uint32_t next : miniFat) Append32(miniFatBytes, next);
  const std::size_t miniFatSectors = SectorsFor(miniFatBytes.size(), kWriteSectorSize);
  const std::uint32_t miniFatStart = alloc.Chain(miniFatSectors);
  miniFatBytes.resize(miniFatSectors * kWriteSectorSize, '\xFF');

  // The FAT covers every sector, its own and the DIFAT's included.
  const std::size_t perFat = kWriteSectorSize / 4;
  const std::size_t perDifat = perFat - 1;
  std::size_t fatSectors = 0, difatSectors = 0;
  while (fatSectors * perFat < alloc.fat.size() + fatSectors + difatSectors) {
    ++fatSectors;
    difatSectors = fatSectors > kHeaderDifatEntries
                       ? SectorsFor(fatSectors - kHeaderDifatEntries, perDifat)
                       : 0;
  }
  const auto fatStart = static_cast<std::uint32_t>(alloc.fat.size());
  alloc.fat.insert(alloc.fat.end(), fatSectors, kFatSector);
  const auto difatStart = static_cast<std::uint32_t>(alloc.fat.size());
  alloc.fat.insert(alloc.fat.end(), difatSectors, kDifatSector);
  alloc.fat.resize(fatSectors * perFat, kFreeSector);
  std::string fatBytes;
  fatBytes.reserve(alloc.fat.size() * 4);
  for (std::uint32_t next : alloc.fat) Append32(fatBytes, next);

  std::vector<std::uint32_t> fatIds(fatSectors);
  for (std::size_t i = 0; i < fatSectors; ++i) fatIds[i] = fatStart + static_cast<std::uint32_t>(i);
  std::string difatBytes;
  for (std::size_t d = 0; d < difatSectors; ++d) {
    std::string sector(kWriteSectorSize, '\xFF');
    for (std::size_t k = 0; k < perDifat; ++k) {
      const std::size_t id = kHeaderDifatEntries + d * perDifat + k;
      if (id < fatSectors) Put32(sector, 4 * k, fatIds[id]);
    }
    Put32(sector, 4 * perDifat,
          d + 1 < difatSectors ? difatStart + static_cast<std::uint32_t>(d + 1) : kEndOfChain);
    difatBytes.append(sector);
  }

  CompoundHeader header;
  header.clsid = file.headerClsid;
  header.fatSectors = static_cast<std::uint32_t>(fatSectors);
  header.directoryStart = directoryStart;
  header.miniFatStart = miniFatStart;
  header.miniFatSectors = static_cast<std::uint32_t>(miniFatSectors);
  header.difatStart = difatSectors ? difatStart : kEndOfChain;
  header.difatSectors = static_cast<std::uint32_t>(difatSectors);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    header.difat[i] = i < fatSectors ? fatIds[i] : kFreeSector;

  std::string directory;
  for (const auto& raw : entries) directory.append(raw.data(), raw.size());
  if (!sink(header.Write())) return false;
  for (std::size_t i : regular) {
    if (!EmitPadded(sink, file.entries[i].Pieces(), kWriteSectorSize)) return false;
  }
  return EmitPadded(sink, {miniStream}, kWriteSectorSize) && sink(directory) &&
         (miniFatBytes.empty() || sink(miniFatBytes)) && sink(fatBytes) &&
         (difatBytes.empty() || sink(difatBytes));
}

std::string WriteCompoundFile(const CompoundFile& file) {
  std::string bytes;
  WriteCompoundFile(file, [&](std::string_view part) {
    bytes.append(part);
    return true;
  });
  return bytes;
}

}  // namespace tessaly::workbook::xls
