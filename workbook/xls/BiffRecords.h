#pragma once
// The record sequence of a BIFF8 Workbook stream: type, length, data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

namespace rt {
inline constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042,
                               kDateMode = 0x0022, kBoundSheet = 0x0085, kSst = 0x00FC,
                               kContinue = 0x003C, kExtSst = 0x00FF, kFormat = 0x041E, kXf = 0x00E0,
                               kIndex = 0x020B, kDbCell = 0x00D7, kRow = 0x0208, kDimensions = 0x0200,
                               kDefColWidth = 0x0055, kColInfo = 0x007D, kDefaultRowHeight = 0x0225,
                               kBlank = 0x0201, kMulBlank = 0x00BE, kNumber = 0x0203, kRk = 0x027E,
                               kMulRk = 0x00BD, kLabel = 0x0204, kLabelSst = 0x00FD, kRString = 0x00D6,
                               kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207,
                               kShrFmla = 0x04BC, kArray = 0x0221, kTable = 0x0236;
}  // namespace rt

// The most data bytes one record may hold.
inline constexpr std::size_t kMaxRecordData = 8224;
// The offset of a record that was not in the stream read.
inline constexpr std::uint32_t kNewRecord = 0xFFFFFFFF;

struct Record {
  std::uint16_t type = 0;
  std::string_view data;  // into the stream read, or into the workbook's own buffers
  std::uint32_t offset = kNewRecord;  // where it began in the stream read
};

struct RecordStream {
  std::vector<Record> records;
  std::string_view tail;  // zero bytes after the last record (producers pad the stream)
};

// Splits a stream into records; nullopt when a record runs past the end or is longer
// than the format allows.
std::optional<RecordStream> ParseRecords(std::string_view stream);

// The position of every record when the stream is written out, and the total size.
std::vector<std::uint32_t> RecordPositions(const std::vector<Record>& records);
std::string SerialiseRecords(const RecordStream& stream);

// The index of the EOF that closes the substream opened by the BOF at `bof`, stepping
// over nested BOF...EOF blocks; npos when it is missing.
std::size_t SubstreamEnd(const std::vector<Record>& records, std::size_t bof);

}  // namespace tessaly::workbook::xls
