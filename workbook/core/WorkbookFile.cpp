#include "workbook/core/WorkbookFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/FileOps.h"
#include "platform/InputFile.h"

namespace tessaly::workbook {

Outcome WorkbookFile::SaveAs(const std::string& path) {
  platform::OutputFile out;
  if (const int error = out.CreateNew(path); error != 0)
    return Error::Make(ErrorCode::Io,
                       std::string("cannot create the file: ") + std::strerror(error));
  Outcome saved;
  try {  // running out of memory half-way must not leave a partial file behind
    saved = SaveTo(out);
  } catch (const std::bad_alloc&) {
    saved = Error::Make(ErrorCode::TooLarge, "out of memory");
  } catch (...) {
    saved = Error::Make(ErrorCode::Io, "save failed unexpectedly");
  }
  if (saved) {
    if (const int error = out.Sync(); error != 0)
      saved =
          Error::Make(ErrorCode::Io, std::string("cannot sync the file: ") + std::strerror(error));
  }
  if (saved) {
    if (const int error = out.Close(); error != 0)
      saved =
          Error::Make(ErrorCode::Io, std::string("cannot close the file: ") + std::strerror(error));
  }
  if (!saved) {
    if (out.IsOpen()) (void)out.Close();
    platform::RemoveFile(path);
  }
  return saved;
}

// An engine that keeps no stored cells can never have a cell put back, so nothing it
// writes could be undone: it refuses both.
Expected<std::string> WorkbookFile::StoredCell(int /*sheet*/, CellRef /*cell*/) {
  return Error::Make(ErrorCode::Unsupported, "stored cells not kept by this engine");
}

Outcome WorkbookFile::RestoreCell(int /*sheet*/, CellRef /*cell*/, std::string_view /*stored*/) {
  return Error::Make(ErrorCode::Unsupported, "stored cells not kept by this engine");
}

Expected<std::shared_ptr<const platform::InputFile>> OpenWorkbookInput(const std::string& path) {
  // stat first, so that a device is never opened at all; InputFile's non-blocking open
  // and fstat cover a path swapped for a FIFO in between.
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0)
    return Error::Make(ErrorCode::Io, std::string("cannot open the file: ") +
                                          std::strerror(path.empty() ? ENOENT : errno));
  if (!S_ISREG(info.st_mode)) return Error::Make(ErrorCode::NotWorkbook, "not a regular file");
  std::shared_ptr<platform::InputFile> file;
  if (const int error = platform::InputFile::Open(path, file); error != 0) {
    if (error == EINVAL) return Error::Make(ErrorCode::NotWorkbook, "not a regular file");
    return Error::Make(ErrorCode::Io, std::string("cannot open the file: ") + std::strerror(error));
  }
  return std::shared_ptr<const platform::InputFile>(std::move(file));
}

}  // namespace tessaly::workbook
