/*
 * Splits a BIFF stream into records that point into its bytes, and turns a record list, edited or
 * not, back into a stream. ParseRecords builds the list; SerialiseRecords copies it into one
 * string, while StreamPieces gives views to copy in order, which PiecesSpell compares with the
 * list. No record data is owned here, so the stream read and the buffers of changed records must
 * outlive the list and its pieces.
 */
#include "workbook/xls/BiffRecords.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/LargePages.h"
#include "workbook/xls/PieceCursor.h"

namespace tessaly::workbook::xls {

namespace {
// The number of records before the end or the zero bytes that pad the stream.
std::size_t CountRecords(std::string_view stream) {
  // Used just to reserve room: stopping early at a zero header with data after it costs the parse
  // a reallocation, not a record.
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
  PopulateInParts(result.records.data(), result.records.capacity() * sizeof(Record));
  const std::size_t end = stream.size();
  std::size_t pos = 0;
  while (pos < end) {
    // Only a record whose first four bytes are zero can start the padding.
    const bool header = end - pos >= 4;
    // Testing the four bytes first spares a scan of the rest at every record. One to three bytes
    // left over are padding if zero and a failure otherwise.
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
  // One entry more than there are records: data sizes 0 and 10 give 0, 4 and 18, the last being
  // the total without the tail.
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

void PlaceRecords(std::vector<Record>& records) {
  std::uint32_t pos = 0;
  for (Record& record : records) {
    record.offset = pos;
    pos += 4 + static_cast<std::uint32_t>(record.data.size());
  }
}

namespace {
// Where the record lies in `original`, header and data, or npos: its data is a view of
// `original` right after four bytes that are its header.
std::size_t PlaceInOriginal(const Record& record, std::string_view original) {
  // The place comes from the data's address, since PlaceRecords may have rewritten record.offset.
  // Integers are compared because the data may lie in another buffer, where the order of pointers
  // is unspecified.
  const auto data = reinterpret_cast<std::uintptr_t>(record.data.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(original.data());
  if (data < begin + 4 || data - begin > original.size()) return std::string_view::npos;
  const std::size_t at = data - begin - 4;
  // The four bytes before the data must still be this record's header; a changed type or a
  // shortened view fails here.
  const bool same = HasBytes(original, at, 4 + record.data.size()) &&
                    Le16(original, at) == record.type &&
                    Le16(original, at + 2) == record.data.size();
  return same ? at : std::string_view::npos;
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
    if (const std::size_t at = PlaceInOriginal(record, original); at != std::string_view::npos) {
      // A record at 0 with 10 data bytes and one at 14 share a run; if the next lies at 30, the
      // run is flushed and another begins.
      if (runEnd == runStart || at != runEnd) {
        flush();
        runStart = at;
      }
      runEnd = at + 4 + record.data.size();
      continue;
    }
    flush();
    std::string header;
    Append16(header, record.type);
    Append16(header, static_cast<std::uint16_t>(record.data.size()));
    // A deque keeps its elements in place as it grows, so the views of earlier headers in `pieces`
    // stay valid.
    headers.push_back(std::move(header));
    pieces.push_back(headers.back());
    if (record.data.size() > 0) pieces.push_back(record.data);
  }
  flush();
  if (!stream.tail.empty()) pieces.push_back(stream.tail);
  return pieces;
}

bool PiecesSpell(const RecordStream& stream, const std::vector<std::string_view>& pieces) {
  PieceCursor cursor(pieces);
  for (const Record& record : stream.records) {
    // Low byte first, as in the stream: a ROW with 16 data bytes gives 08 02 10 00.
    const char header[4] = {
        static_cast<char>(record.type & 0xFF), static_cast<char>(record.type >> 8),
        static_cast<char>(record.data.size() & 0xFF), static_cast<char>(record.data.size() >> 8)};
    if (!cursor.Take({header, 4}) || !cursor.Take(record.data)) return false;
  }
  return cursor.Take(stream.tail) && cursor.AtEnd();
}

std::size_t SubstreamEnd(const std::vector<Record>& records, std::size_t bof, std::size_t* rows) {
  if (bof >= records.size() || records[bof].type != rt::kBof) return std::string::npos;
  // The BOF at `bof` makes the depth 1 before an EOF is met, so the decrement cannot wrap. BOF,
  // ROW, BOF, ROW, EOF, EOF gives index 5 and one row. `rows` is added to, not reset, even when
  // the result is npos.
  std::size_t depth = 0;
  for (std::size_t i = bof; i < records.size(); ++i) {
    if (records[i].type == rt::kBof) {
      ++depth;
    } else if (records[i].type == rt::kEof) {
      if (--depth == 0) return i;
    } else if (rows && depth == 1 && records[i].type == rt::kRow) {
      ++*rows;
    }
  }
  return std::string::npos;
}

}  // namespace tessaly::workbook::xls
