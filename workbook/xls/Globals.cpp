/*
 * Builds a Globals from the records of a workbook stream and answers questions about cell formats
 * from it. One pass from the BOF to the matching end collects formats, XFs, sheets and the
 * position of the shared-string table; the strings follow in a separate step that walks them,
 * attaches them to a known layout or leaves them for WalkSharedStrings. Globals keeps indexes into
 * the record list, so that later call needs the same records in the same order.
 */
#include "workbook/xls/Globals.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/core/ValueText.h"
#include "workbook/xls/BiffStrings.h"

namespace tessaly::workbook::xls {
namespace {

// The reason, at the record's offset in the stream read (edited records have none).
Error RecordError(const Record& record, const char* why) {
  if (record.offset == kNewRecord) return Error::Make(ErrorCode::Damaged, why);
  return Error::At(ErrorCode::Damaged, record.offset, why);
}

bool ReadFormat(const Record& record, Globals& globals) {
  if (record.data.size() < 2) return false;
  // The code's string starts after the two-byte format id, which becomes the map key below; a
  // later record with the same id replaces the earlier code.
  ContinuedReader reader({record.data.substr(2)});
  std::u16string code;
  if (!ReadUnicodeString(reader, true, code)) return false;
  globals.formats[Le16(record.data, 0)] = Utf16ToUtf8(code);
  return true;
}

bool ReadSheet(const std::vector<Record>& records, std::size_t index, Globals& globals) {
  const std::string_view d = records[index].data;
  // The size test covers the four-byte position and the type byte at offset 5.
  if (d.size() < 8) return false;
  globals.sheets.push_back({index, Le32(d, 0), static_cast<std::uint8_t>(d[5])});
  return true;
}

// The SST record at `index` and its CONTINUE records.
std::vector<std::string_view> SstParts(const std::vector<Record>& records, std::size_t index) {
  std::vector<std::string_view> parts{records[index].data};
  std::size_t next = index + 1;
  // Stops at the first record of another type, so an SST followed by two CONTINUE records gives
  // three parts, and one without any gives one.
  while (next < records.size() && records[next].type == rt::kContinue)
    parts.push_back(records[next++].data);
  return parts;
}

// How the shared strings are read: walked, attached to a layout that is copied (`copied`)
// or taken over (`taken`), or left for WalkSharedStrings (`walk` false).
struct SstReading {
  const SharedStrings* copied = nullptr;
  SharedStrings* taken = nullptr;
  bool walk = true;
};

bool ReadSst(const std::vector<Record>& records, std::size_t index, SstReading how,
             Globals& globals) {
  std::vector<std::string_view> parts = SstParts(records, index);
  globals.sst = index;
  globals.sstParts = parts.size();
  // A layout to take over wins over one to copy, and either wins over walking; each caller sets at
  // most one of the three.
  if (how.taken) {
    globals.strings = AttachSst(std::move(parts), std::move(*how.taken));
  } else if (how.copied) {
    globals.strings = AttachSst(std::move(parts), *how.copied);
  } else if (how.walk) {
    globals.strings = ParseSst(std::move(parts));
  } else {
    // Success with strings still empty: the index and part count set above are all this mode
    // promises.
    return true;
  }
  return globals.strings.has_value();
}

// The shared strings are read last, once every other record is known good: a layout
// taken over is then taken only by globals that are given back.
Expected<Globals> ParseGlobalsWith(const std::vector<Record>& records, SstReading how) {
  // Four bytes are needed for the two 16-bit fields, version and substream type, compared below.
  if (records.empty() || records[0].type != rt::kBof || records[0].data.size() < 4) {
    return Error::Make(ErrorCode::Damaged, "no BOF record");
  }
  if (Le16(records[0].data, 0) == 0x0500)
    return Error::Make(ErrorCode::Unsupported, "BIFF5 workbook");
  if (Le16(records[0].data, 0) != 0x0600 || Le16(records[0].data, 2) != 0x0005)
    return Error::Make(ErrorCode::Unsupported, "not a BIFF8 workbook globals stream");
  Globals globals;
  // The end index bounds the loop, so records of the sheets that follow the globals are not taken
  // for globals records.
  globals.end = SubstreamEnd(records, 0);
  if (globals.end == std::string::npos) {
    return Error::Make(ErrorCode::Damaged, "globals without EOF");
  }
  std::size_t sst = std::string::npos;
  for (std::size_t i = 1; i < globals.end; ++i) {
    const Record& record = records[i];
    bool ok = true;
    switch (record.type) {
      case rt::kFilePass:
        return Error::Make(ErrorCode::Unsupported, "encrypted workbook");
      case rt::kDateMode:
        ok = record.data.size() >= 2;
        globals.date1904 = ok && Le16(record.data, 0) == 1;
        break;
      case rt::kFormat:
        ok = ReadFormat(record, globals);
        break;
      case rt::kXf:
        ok = record.data.size() >= 4;
        // The position in this list is the XF index cells refer to, so a short record fails the
        // parse rather than being skipped, which would shift every later XF.
        if (ok) globals.xfFormats.push_back(Le16(record.data, 2));
        break;
      case rt::kBoundSheet:
        ok = ReadSheet(records, i, globals);
        break;
      case rt::kSst:
        // A second SST is refused, and the error then points at that second record.
        ok = sst == std::string::npos;
        sst = i;
        break;
      case rt::kExtSst:
        globals.extSst = i;
        break;
      default:
        break;
    }
    if (!ok) return RecordError(record, "inconsistent globals record");
  }
  // A stream without an SST is accepted: the index stays npos and strings stays empty.
  if (sst != std::string::npos && !ReadSst(records, sst, how, globals))
    return RecordError(records[sst], "inconsistent globals record");
  return globals;
}

}  // namespace

Expected<Globals> ParseGlobals(const std::vector<Record>& records, const SharedStrings* sstLayout) {
  // With a null layout both pointers are null and walk keeps its default of true, so the strings
  // are parsed in full.
  return ParseGlobalsWith(records, {.copied = sstLayout});
}

Expected<Globals> ParseGlobals(const std::vector<Record>& records, SharedStrings&& sstLayout) {
  // Passing the address moves nothing yet; the layout is moved from in ReadSst, after the other
  // records have passed.
  return ParseGlobalsWith(records, {.taken = &sstLayout});
}

Expected<Globals> ParseGlobalsButStrings(const std::vector<Record>& records) {
  return ParseGlobalsWith(records, {.walk = false});
}

Expected<std::optional<SharedStrings>> WalkSharedStrings(const std::vector<Record>& records,
                                                         const Globals& globals) {
  // No table is a success holding an empty optional, distinct from the error returned for a table
  // that cannot be parsed.
  if (globals.sst == std::string::npos) return std::optional<SharedStrings>();
  std::optional<SharedStrings> strings = ParseSst(SstParts(records, globals.sst));
  if (!strings) return RecordError(records[globals.sst], "inconsistent globals record");
  return strings;
}

namespace {
int FormatId(const Globals& globals, std::uint16_t xf) {
  // An XF index beyond the list falls back to format 0, the General format, instead of failing.
  return xf < globals.xfFormats.size() ? globals.xfFormats[xf] : 0;
}
}  // namespace

bool XfIsDate(const Globals& globals, std::uint16_t xf) {
  const int id = FormatId(globals, xf);
  // A FORMAT record in the file takes precedence over the built-in meaning of its id. If XF 20 has
  // id 14 and the file defines a code for 14, that code decides; otherwise IsBuiltinDateFormat(14)
  // does.
  const auto custom = globals.formats.find(static_cast<std::uint16_t>(id));
  if (custom != globals.formats.end()) return IsDateFormatCode(custom->second);
  return IsBuiltinDateFormat(id);
}

bool XfIsText(const Globals& globals, std::uint16_t xf) {
  const int id = FormatId(globals, xf);
  const auto custom = globals.formats.find(static_cast<std::uint16_t>(id));
  if (custom != globals.formats.end()) return IsTextFormatCode(custom->second);
  // 49 is the built-in id of the Text format, whose code is @.
  return id == 49;
}

}  // namespace tessaly::workbook::xls
