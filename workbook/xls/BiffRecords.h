#pragma once
// The record sequence of a BIFF8 Workbook stream: type, length, data.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

namespace rt {
inline constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042,
                               kDateMode = 0x0022, kBoundSheet = 0x0085, kSst = 0x00FC,
                               kContinue = 0x003C, kExtSst = 0x00FF, kFormat = 0x041E, kXf = 0x00E0,
                               kIndex = 0x020B, kDbCell = 0x00D7, kRow = 0x0208,
                               kDimensions = 0x0200, kDefColWidth = 0x0055, kColInfo = 0x007D,
                               kDefaultRowHeight = 0x0225, kBlank = 0x0201, kMulBlank = 0x00BE,
                               kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204,
                               kLabelSst = 0x00FD, kRString = 0x00D6, kBoolErr = 0x0205,
                               kFormula = 0x0006, kString = 0x0207, kShrFmla = 0x04BC,
                               kArray = 0x0221, kTable = 0x0236, kUncalced = 0x005E,
                               kWsBool = 0x0081, kMergedCells = 0x00E5;
}  // namespace rt

// The most data bytes one record may hold.
inline constexpr std::size_t kMaxRecordData = 8224;
// The offset of a record that was not in the stream read.
inline constexpr std::uint32_t kNewRecord = 0xFFFFFFFF;

// The data of one record: a pointer and a 16-bit length (records hold at most
// kMaxRecordData bytes), packed so that a Record takes 16 bytes; a large sheet has
// hundreds of thousands of them.
class __attribute__((packed)) RecordData {
 public:
  RecordData() = default;
  RecordData(std::string_view data)  // NOLINT: used as a string_view
      : bytes_(data.data()), size_(static_cast<std::uint16_t>(data.size())) {}
  // A view of `data`, which must outlive the record.
  RecordData(const std::string& data) : RecordData(std::string_view(data)) {}  // NOLINT
  operator std::string_view() const { return {bytes_, size_}; }                // NOLINT
  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::string_view substr(std::size_t at, std::size_t count = std::string_view::npos) const {
    return std::string_view(*this).substr(at, count);
  }
  friend bool operator==(const RecordData& a, std::string_view b) {
    return std::string_view(a) == b;
  }

 private:
  const char* bytes_ = nullptr;
  std::uint16_t size_ = 0;
};

struct Record {
  Record() = default;
  Record(std::uint16_t type_, std::string_view data_, std::uint32_t offset_ = kNewRecord)
      : data(data_), type(type_), offset(offset_) {}
  RecordData data;  // into the stream read, or into the workbook's own buffers
  std::uint16_t type = 0;
  std::uint32_t offset = kNewRecord;  // where it began in the stream read
};
static_assert(sizeof(Record) == 16);

struct RecordStream {
  std::vector<Record> records;
  std::string_view tail;  // zero bytes after the last record (producers pad the stream)
};

inline constexpr std::size_t kUnknownCount = std::string::npos;
// Splits a stream into records; nullopt when a record runs past the end or is longer
// than the format allows, or when `expected` is given and the stream holds another
// number of records (a stream written from a list of that many).
std::optional<RecordStream> ParseRecords(std::string_view stream,
                                         std::size_t expected = kUnknownCount);

// The position of every record when the stream is written out, and the total size.
std::vector<std::uint32_t> RecordPositions(const std::vector<Record>& records);
std::string SerialiseRecords(const RecordStream& stream);
// Gives every record its position in the stream the list is written as, its data staying
// where it lies: after a save the list describes the stream written, which the sheet map
// and the checks look records up in by offset.
void PlaceRecords(std::vector<Record>& records);
// The same stream as pieces to copy one after the other: runs of records whose header and
// data still lie together in `original` (the stream read) are one piece each, wherever
// the list now places them; a new or changed record is a piece of its own, its header kept
// in `headers`. A one-cell edit leaves a few dozen pieces where the stream has hundreds of
// thousands of records.
std::vector<std::string_view> StreamPieces(const RecordStream& stream, std::string_view original,
                                           std::deque<std::string>& headers);
// Whether `pieces`, one after the other, are exactly the stream of `stream`: each record's
// header and data in turn, then the tail.
bool PiecesSpell(const RecordStream& stream, const std::vector<std::string_view>& pieces);

// The index of the EOF that closes the substream opened by the BOF at `bof`, stepping
// over nested BOF...EOF blocks; npos when it is missing. With `rows`, the ROW records of
// the substream's own level are counted into it (what a scan of it may reserve room for).
std::size_t SubstreamEnd(const std::vector<Record>& records, std::size_t bof,
                         std::size_t* rows = nullptr);

}  // namespace tessaly::workbook::xls
