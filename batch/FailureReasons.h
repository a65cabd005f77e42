#pragma once
// Why a workbook of a run failed, in short English words, for the hosts that show more
// than the result line (the command-line program's JSON). The lines stay as they are.

#include <string>

#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

// The session's reason for its last failed open, write or save, or `fallback` when it
// gave none.
std::string SessionReason(const workbook::WorkbookSession& session, const char* fallback);

// Why a workbook did not open: the session's reason, or a general one.
std::string OpenFailureReason(const workbook::WorkbookSession& session);
// Why an opened workbook gave no target cells.
inline constexpr const char* kNoSuchSheetReason = "the workbook has no such sheet";

// Why a changed workbook may not be saved: it lost every write permission bit, or another
// program holds it open.
std::string MayNotChangeReason(const std::string& path);

// Why the scan could not list a folder of the tree.
std::string UnlistedFolderReason(const std::string& folder);

}  // namespace tessaly::batch
