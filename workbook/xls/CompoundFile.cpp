#include "workbook/xls/CompoundFile.h"

#include <algorithm>
#include <functional>

#include "text/AsciiCase.h"
#include "workbook/core/LittleEndian.h"

namespace tessaly::workbook::xls {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::size_t kMiniCutoff = 4096;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kWriteSectorSize = 512;
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

Error Damaged(const char* reason) { return Error::Make(ErrorCode::Damaged, reason); }

// The file seen as sectors of one size, the last one possibly cut short.
class SectorSpace {
 public:
  SectorSpace(ByteSource& source, std::size_t sectorSize)
      : source_(source), sectorSize_(sectorSize),
        count_(source.Size() > sectorSize ? (source.Size() - 1) / sectorSize : 0) {}
  std::size_t Count() const { return count_; }
  std::size_t SectorSize() const { return sectorSize_; }
  std::uint64_t FileSize() const { return source_.Size(); }
  // The bytes of `n` sectors from `first` that lie inside the file (first + n <= Count());
  // valid until the next call, shorter when the file cannot be read.
  std::string_view Sectors(std::size_t first, std::size_t n) {
    const std::uint64_t start = static_cast<std::uint64_t>(first + 1) * sectorSize_;
    return source_.Bytes(start, static_cast<std::size_t>(std::min<std::uint64_t>(n * sectorSize_, source_.Size() - start)));
  }
  std::string_view Sector(std::size_t n) { return Sectors(n, 1); }

 private:
  ByteSource& source_;
  std::size_t sectorSize_;
  std::size_t count_;
};

// Follows a chain through `table` from `start`. A chain may not leave `limit` sectors
// and may not be longer than `limit` (then it loops).
bool FollowChain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                 std::size_t limit, std::vector<std::uint32_t>& chain) {
  chain.clear();
  std::uint32_t sector = start;
  while (sector != kEndOfChain) {
    if (sector >= limit || sector >= table.size() || chain.size() >= limit) return false;
    chain.push_back(sector);
    sector = table[sector];
  }
  return true;
}

// Hands the first `size` bytes of a chain to `sink`, consecutive sectors in one piece of
// at most kRunBytes; false when the chain is too short, runs past the end of the file or
// the sink refuses.
constexpr std::size_t kRunBytes = std::size_t{1} << 20;
bool ReadChain(SectorSpace& space, const std::vector<std::uint32_t>& chain, std::uint64_t size,
               const std::function<bool(std::string_view)>& sink) {
  const std::size_t unit = space.SectorSize();
  if (size > static_cast<std::uint64_t>(chain.size()) * unit) return false;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < chain.size() && done < size;) {
    std::size_t n = 1;
    while (i + n < chain.size() && chain[i + n] == chain[i] + n && (n + 1) * unit <= kRunBytes &&
           done + n * unit < size) {
      ++n;
    }
    const std::string_view part = space.Sectors(chain[i], n);
    const std::size_t need = static_cast<std::size_t>(std::min<std::uint64_t>(part.size(), size - done));
    if (need < std::min<std::uint64_t>(n * unit, size - done) || !sink(part.substr(0, need))) return false;
    done += need;
    i += n;
  }
  return done == size;
}

bool ReadChainInto(SectorSpace& space, const std::vector<std::uint32_t>& chain, std::uint64_t size, std::string& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  return ReadChain(space, chain, size, [&](std::string_view part) {
    out.append(part);
    return true;
  });
}

void AppendSectorIds(std::string_view sector, std::size_t count, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < count && HasBytes(sector, 4 * i, 4); ++i) out.push_back(Le32(sector, 4 * i));
}

Outcome ReadFatSectorIds(std::string_view header, SectorSpace& space, std::uint32_t fatCount,
                         std::vector<std::uint32_t>& ids) {
  if (fatCount > space.Count()) return Damaged("FAT larger than the file");
  for (std::size_t i = 0; i < kHeaderDifatEntries && ids.size() < fatCount; ++i)
    ids.push_back(Le32(header, 76 + 4 * i));
  std::uint32_t difat = Le32(header, 68);
  const std::uint32_t difatCount = Le32(header, 72);
  const std::size_t perSector = space.SectorSize() / 4 - 1;
  std::size_t seen = 0;
  while (ids.size() < fatCount) {
    if (difat >= space.Count() || seen >= difatCount || seen >= space.Count())
      return Damaged("DIFAT chain broken");
    const std::string_view sector = space.Sector(difat);
    if (sector.size() < space.SectorSize()) return Damaged("DIFAT sector cut short");
    for (std::size_t i = 0; i < perSector && ids.size() < fatCount; ++i) ids.push_back(Le32(sector, 4 * i));
    difat = Le32(sector, 4 * perSector);
    ++seen;
  }
  return {};
}

bool ParseEntry(std::string_view raw, bool version4, DirectoryEntry& entry, std::uint64_t& size,
                std::uint32_t& start) {
  std::copy(raw.begin(), raw.end(), entry.raw.begin());
  entry.type = static_cast<std::uint8_t>(raw[66]);
  if (entry.type == 0) return true;
  const std::uint16_t nameBytes = Le16(raw, 64);
  if (nameBytes > 64 || nameBytes % 2 != 0) return false;
  for (std::size_t i = 0; i + 2 < nameBytes; i += 2) entry.name.push_back(static_cast<char16_t>(Le16(raw, i)));
  entry.left = Le32(raw, 68);
  entry.right = Le32(raw, 72);
  entry.child = Le32(raw, 76);
  start = Le32(raw, 116);
  size = version4 ? Le64(raw, 120) : Le32(raw, 120);
  return entry.type == 1 || entry.type == 2 || entry.type == 5;
}

bool LinkValid(std::uint32_t link, std::size_t count) { return link == kNoStream || link < count; }

bool SameName(std::u16string_view a, std::u16string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

std::size_t SectorsFor(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

}  // namespace

Expected<CompoundFile> ReadCompoundFile(ByteSource& source, const CompoundFile* expected) {
  const std::string header(source.Size() >= 512 ? source.Bytes(0, 512) : std::string_view());
  if (header.size() < 512 || std::string_view(header).substr(0, 8) != std::string_view(kSignature, 8)) {
    return Error::Make(ErrorCode::NotWorkbook, "not a compound file");
  }
  const std::uint16_t major = Le16(header, 26);
  const std::uint16_t shift = Le16(header, 30);
  if (Le16(header, 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
      Le16(header, 32) != 6 || Le32(header, 56) != kMiniCutoff) {
    return Error::Make(ErrorCode::Unsupported, "unsupported compound file header");
  }
  const bool version4 = major == 4;
  SectorSpace space(source, std::size_t{1} << shift);

  std::vector<std::uint32_t> fatIds;
  if (Outcome read = ReadFatSectorIds(header, space, Le32(header, 44), fatIds); !read) return read.error();
  std::vector<std::uint32_t> fat;
  for (std::uint32_t id : fatIds) {
    if (id >= space.Count()) {
      return Damaged("FAT sector outside the file");
    }
    AppendSectorIds(space.Sector(id), space.SectorSize() / 4, fat);
  }

  std::vector<std::uint32_t> chain;
  std::string directory;
  if (!FollowChain(fat, Le32(header, 48), space.Count(), chain) || chain.empty() ||
      !ReadChainInto(space, chain, chain.size() * space.SectorSize(), directory)) {
    return Damaged("directory chain broken");
  }

  CompoundFile file;
  std::copy_n(header.data() + 8, 16, file.headerClsid.begin());
  const std::size_t entryCount = directory.size() / kEntrySize;
  std::vector<std::uint64_t> sizes(entryCount);
  std::vector<std::uint32_t> starts(entryCount);
  file.entries.resize(entryCount);
  for (std::size_t i = 0; i < entryCount; ++i) {
    DirectoryEntry& entry = file.entries[i];
    if (!ParseEntry(std::string_view(directory).substr(i * kEntrySize, kEntrySize), version4, entry,
                    sizes[i], starts[i]) ||
        !LinkValid(entry.left, entryCount) || !LinkValid(entry.right, entryCount) ||
        !LinkValid(entry.child, entryCount) || sizes[i] > source.Size()) {
      return Damaged("bad directory entry");
    }
  }
  if (file.entries[0].type != 5) {
    return Damaged("no root entry");
  }
  if (expected && (expected->entries.size() > entryCount || expected->headerClsid != file.headerClsid)) {
    return Damaged("directory lost entries");
  }

  // Mini sectors are addressed inside the mini stream, which has no header sector.
  std::string miniPadded(kMiniSectorSize, '\0');
  if (sizes[0] > 0 && (!FollowChain(fat, starts[0], space.Count(), chain) ||
                       !ReadChain(space, chain, sizes[0], [&](std::string_view part) {
                         miniPadded.append(part);
                         return true;
                       }))) {
    return Damaged("mini stream chain broken");
  }
  const std::size_t miniStreamSize = miniPadded.size() - kMiniSectorSize;
  std::vector<std::uint32_t> miniFat;
  if (Le32(header, 64) > 0) {
    std::string miniFatBytes;
    if (!FollowChain(fat, Le32(header, 60), space.Count(), chain) ||
        !ReadChainInto(space, chain, chain.size() * space.SectorSize(), miniFatBytes)) {
      return Damaged("mini FAT chain broken");
    }
    AppendSectorIds(miniFatBytes, miniFatBytes.size() / 4, miniFat);
  }
  MemorySource miniSource(miniPadded);
  SectorSpace miniSpace(miniSource, kMiniSectorSize);

  // Streams share no sectors, so together they fit in the file; overlapping chains
  // could otherwise make a small file claim any amount of memory.
  if (expected && !std::equal(expected->entries[0].raw.begin(), expected->entries[0].raw.begin() + 116,
                              file.entries[0].raw.begin())) {
    return Damaged("stream or directory entry differs");
  }
  std::uint64_t regularTotal = 0, miniTotal = 0;
  for (std::size_t i = 1; i < entryCount; ++i) {
    DirectoryEntry& entry = file.entries[i];
    if (expected && i < expected->entries.size()) {
      const DirectoryEntry& want = expected->entries[i];
      if (!std::equal(want.raw.begin(), want.raw.begin() + 116, entry.raw.begin()) ||
          (entry.type == 2 && sizes[i] != want.data.size())) {
        return Damaged("stream or directory entry differs");
      }
    }
    if (entry.type != 2 || sizes[i] == 0) continue;
    (sizes[i] < kMiniCutoff ? miniTotal : regularTotal) += sizes[i];
    if (regularTotal > source.Size() || miniTotal > miniStreamSize) {
      return Damaged("streams overlap");
    }
    // Either keep the stream, or compare it piece by piece with what it should hold.
    std::size_t compared = 0;
    const std::function<bool(std::string_view)> sink = [&](std::string_view part) {
      if (!expected || i >= expected->entries.size()) {
        entry.data.append(part);
        return true;
      }
      const bool same = std::string_view(expected->entries[i].data).substr(compared, part.size()) == part;
      compared += part.size();
      return same;
    };
    const bool mini = sizes[i] < kMiniCutoff;
    SectorSpace& sectors = mini ? miniSpace : space;
    bool ok = FollowChain(mini ? miniFat : fat, starts[i], sectors.Count(), chain) &&
              sizes[i] <= static_cast<std::uint64_t>(chain.size()) * sectors.SectorSize();
    if (ok && !expected) entry.data.reserve(static_cast<std::size_t>(sizes[i]));  // the chain holds that much
    ok = ok && ReadChain(sectors, chain, sizes[i], sink);
    if (!ok) {
      return Damaged(expected ? "stream or directory entry differs" : "stream chain broken");
    }
  }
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
    for (std::size_t i = 1; i < sectors; ++i) fat.push_back(static_cast<std::uint32_t>(fat.size() + 1));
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

bool EmitPadded(const ByteSink& sink, std::string_view data, std::size_t unit) {
  static const std::string zeros(kWriteSectorSize, '\0');
  const std::size_t pad = (unit - data.size() % unit) % unit;
  return (data.empty() || sink(data)) && (pad == 0 || sink(std::string_view(zeros).substr(0, pad)));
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
    const std::string& data = entry.data;
    std::uint32_t start = kEndOfChain;
    if (!data.empty() && data.size() < kMiniCutoff) {
      start = static_cast<std::uint32_t>(miniFat.size());
      const std::size_t count = SectorsFor(data.size(), kMiniSectorSize);
      for (std::size_t k = 1; k < count; ++k) miniFat.push_back(static_cast<std::uint32_t>(miniFat.size() + 1));
      miniFat.push_back(kEndOfChain);
      miniStream.append(data);
      miniStream.append((kMiniSectorSize - data.size() % kMiniSectorSize) % kMiniSectorSize, '\0');
    } else if (!data.empty()) {
      start = alloc.Chain(SectorsFor(data.size(), kWriteSectorSize));
      regular.push_back(i);
    }
    SetStartAndSize(entries[i], start, data.size());
  }
  SetStartAndSize(entries[0], alloc.Chain(SectorsFor(miniStream.size(), kWriteSectorSize)), miniStream.size());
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
    difatSectors = fatSectors > kHeaderDifatEntries ? SectorsFor(fatSectors - kHeaderDifatEntries, perDifat) : 0;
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
    Put32(sector, 4 * perDifat, d + 1 < difatSectors ? difatStart + static_cast<std::uint32_t>(d + 1) : kEndOfChain);
    difatBytes.append(sector);
  }

  std::string header(kWriteSectorSize, '\0');
  std::copy_n(kSignature, 8, header.begin());
  std::copy(file.headerClsid.begin(), file.headerClsid.end(), header.begin() + 8);
  Put16(header, 24, 0x003E);
  Put16(header, 26, 3);
  Put16(header, 28, 0xFFFE);
  Put16(header, 30, 9);
  Put16(header, 32, 6);
  Put32(header, 44, static_cast<std::uint32_t>(fatSectors));
  Put32(header, 48, directoryStart);
  Put32(header, 56, kMiniCutoff);
  Put32(header, 60, miniFatStart);
  Put32(header, 64, static_cast<std::uint32_t>(miniFatSectors));
  Put32(header, 68, difatSectors ? difatStart : kEndOfChain);
  Put32(header, 72, static_cast<std::uint32_t>(difatSectors));
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    Put32(header, 76 + 4 * i, i < fatSectors ? fatIds[i] : kFreeSector);

  std::string directory;
  for (const auto& raw : entries) directory.append(raw.data(), raw.size());
  if (!sink(header)) return false;
  for (std::size_t i : regular) {
    if (!EmitPadded(sink, file.entries[i].data, kWriteSectorSize)) return false;
  }
  return EmitPadded(sink, miniStream, kWriteSectorSize) && sink(directory) &&
         (miniFatBytes.empty() || sink(miniFatBytes)) && sink(fatBytes) && (difatBytes.empty() || sink(difatBytes));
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
