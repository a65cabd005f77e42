#include "workbook/xls/BiffRecords.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/LargePages.h"

namespace tessaly::workbook::xls {

namespace {
// The number of records before the end or the zero bytes that pad the stream.
std::size_t CountRecords(std::string_view stream) {
  std::size_t count = 0;
  for (std::size_t pos = 0; HasBytes(stream, pos, 4) && Le32(stream, pos) != 0;
       pos += 4 + Le16(stream, pos + 2))
    ++count;
  return count;
}

bool OnlyZeros(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}
}  // namespace

std::optional<RecordStream> ParseRecords(std::string_view stream, std::size_t expected) {
  RecordStream result;
  // Allocated once at its size: counted first unless the caller knows it.
  result.records.reserve(expected != kUnknownCount ? expected : CountRecords(stream));
  PreferLargePages(result.records.data(), result.records.capacity() * sizeof(Record));
  const std::size_t end = stream.size();
  std::size_t pos = 0;
  while (pos < end) {
    // Only a record whose first four bytes are zero can start the padding.
    const bool header = end - pos >= 4;
    if ((!header || Le32(stream, pos) == 0) && OnlyZeros(stream.substr(pos))) {
      result.tail = stream.substr(pos);
      break;
    }
    if (!header) return std::nullopt;
    const std::uint16_t type = Le16(stream, pos);
    const std::uint16_t size = Le16(stream, pos + 2);
    if (size > kMaxRecordData || end - pos - 4 < size) return std::nullopt;
    result.records.emplace_back(type, std::string_view(stream.data() + pos + 4, size),
                                static_cast<std::uint32_t>(pos));
    pos += 4 + size;
  }
  if (expected != kUnknownCount && result.records.size() != expected) return std::nullopt;
  return result;
}

std::vector<std::uint32_t> RecordPositions(const std::vector<Record>& records) {
  std::vector<std::uint32_t> positions;
  positions.reserve(records.size() + 1);
  PreferLargePages(positions.data(), positions.capacity() * sizeof(std::uint32_t));
  std::uint32_t pos = 0;
  for (const Record& record : records) {
    positions.push_back(pos);
    pos += 4 + static_cast<std::uint32_t>(record.data.size());
  }
  positions.push_back(pos);
  return positions;
}

std::string SerialiseRecords(const RecordStream& stream) {
  std::size_t size = stream.tail.size();
  for (const Record& record : stream.records) size += 4 + record.data.size();
  std::string out;
  out.reserve(size);
  for (const Record& record : stream.records) {
    Append16(out, record.type);
    Append16(out, static_cast<std::uint16_t>(record.data.size()));
    out.append(record.data);
  }
  out.append(stream.tail);
  return out;
}

namespace {
// Whether the record still lies in `original` as it was read, header and data.
bool InOriginal(const Record& record, std::string_view original) {
  return record.offset != kNewRecord && HasBytes(original, record.offset, 4 + record.data.size()) &&
         record.data.data() == original.data() + record.offset + 4 &&
         Le16(original, record.offset) == record.type &&
         Le16(original, record.offset + 2) == record.data.size();
}
}  // namespace

std::vector<std::string_view> StreamPieces(const RecordStream& stream, std::string_view original,
                                           std::deque<std::string>& headers) {
  std::vector<std::string_view> pieces;
  std::size_t runStart = 0, runEnd = 0;  // the run of original bytes being collected
  const auto flush = [&] {
    if (runEnd > runStart) pieces.push_back(original.substr(runStart, runEnd - runStart));
    runStart = runEnd = 0;
  };
  for (const Record& record : stream.records) {
    if (InOriginal(record, original)) {
      if (runEnd == runStart || record.offset != runEnd) {
        flush();
        runStart = record.offset;
      }
      runEnd = record.offset + 4 + record.data.size();
      continue;
    }
    flush();
    std::string header;
    Append16(header, record.type);
    Append16(header, static_cast<std::uint16_t>(record.data.size()));
    headers.push_back(std::move(header));
    pieces.push_back(headers.back());
    if (record.data.size() > 0) pieces.push_back(record.data);
  }
  flush();
  if (!stream.tail.empty()) pieces.push_back(stream.tail);
  return pieces;
}

std::string JoinPieces(const std::vector<std::string_view>& pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  PreferLargePages(out.data(), out.capacity());
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

std::size_t SubstreamEnd(const std::vector<Record>& records, std::size_t bof) {
  if (bof >= records.size() || records[bof].type != rt::kBof) return std::string::npos;
  std::size_t depth = 0;
  for (std::size_t i = bof; i < records.size(); ++i) {
    if (records[i].type == rt::kBof) {
      ++depth;
    } else if (records[i].type == rt::kEof) {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

}  // namespace tessaly::workbook::xls
