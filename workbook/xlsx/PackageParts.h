#pragma once
// The small parts of a workbook package that are parsed whole: relationships, the
// workbook part, styles. Element and attribute names are matched on their local
// names, so transitional and strict namespaces (and any prefix) read alike.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xlsx {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved part name, without leading '/'
  bool external = false;
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for the package ("").
std::string RelationshipsPartFor(std::string_view part);
// A target relative to the source part's folder, or absolute with a leading '/';
// `.` and `..` resolved. nullopt when it climbs above the package root.
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target);
// True when the relationship type's last path segment is `kind` ("worksheet"...).
bool RelationshipTypeIs(std::string_view type, std::string_view kind);

std::optional<std::vector<Relationship>> ParseRelationships(std::string_view xml,
                                                            std::string_view sourcePart);

struct SheetEntry {
  std::string name;
  std::string relationshipId;
};

struct WorkbookPart {
  std::vector<SheetEntry> sheets;  // tab order
  bool date1904 = false;
};
std::optional<WorkbookPart> ParseWorkbookPart(std::string_view xml);

struct Styles {
  std::vector<int> cellFormatIds;          // numFmtId of each cellXfs entry
  std::map<int, std::string> customCodes;  // numFmts
  bool IsDate(int styleIndex) const;
  bool IsText(int styleIndex) const;
  std::pair<int, const std::string*> FormatOf(int styleIndex) const;
};
std::optional<Styles> ParseStyles(std::string_view xml);

// A table part (`xl/tables/tableN.xml`): its names, its range, how many header rows it
// has (0 or 1) and its columns' names in order.
struct TablePart {
  std::string name, displayName;
  std::string ref;  // the range as written, such as "A2:C9"
  int headerRows = 1;
  std::vector<std::string> columns;  // as the attributes hold them, `_xHHHH_` escapes kept
};
std::optional<TablePart> ParseTablePart(std::string_view xml);
// The table part with the `column`-th (0-based) tableColumn named `name` (not escaped);
// the part's other bytes kept. nullopt when the part is not well-formed or lacks it.
std::optional<std::string> WithTableColumnName(std::string_view xml, std::size_t column,
                                               std::string_view name);

// Byte ranges of the elements to drop from a part: a `<Relationship>` with the given Id,
// or an `<Override>` whose PartName names the part; the part's other bytes are kept.
std::optional<std::string> RemoveRelationship(std::string_view xml, std::string_view id);
std::optional<std::string> RemoveContentTypeOverride(std::string_view xml, std::string_view part);

}  // namespace tessaly::workbook::xlsx
