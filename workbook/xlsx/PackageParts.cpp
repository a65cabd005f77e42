/*
 * Reads and edits the small parts of a package in two ways. The parse functions load the whole
 * text into a pugixml tree through ParseSmall and copy out the values they need, so their results
 * outlive the tree. The edit functions instead walk the tokens of XmlTokenizer and copy the bytes
 * of each one they leave alone, so the rest of the part keeps its exact form. Both ways refuse a
 * DTD and report a part they cannot handle as nullopt.
 */
#include "workbook/xlsx/PackageParts.h"

#include <charconv>
#include <functional>
#include <pugixml.hpp>

#include "text/AsciiCase.h"
#include "workbook/core/ValueText.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

// The view points into `qualified`: "x:sheet" gives "sheet", and a name without a colon comes back
// whole.
std::string_view LocalName(const char* qualified) {
  std::string_view name(qualified);
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Parses a small part and gives its root element when it has the local name `root`; a
// DTD (the door to entity expansion) makes the part an error.
pugi::xml_node ParseSmall(std::string_view xml, pugi::xml_document& doc, std::string_view root) {
  // By default pugixml drops a doctype without leaving a node, so parse_doctype is needed for the
  // loop below to see one.
  const pugi::xml_parse_result result = doc.load_buffer(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!result) return {};
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) return {};
  // The result is a handle into `doc`, so the caller must keep `doc` alive while using it. An
  // empty node stands for every kind of failure.
  const pugi::xml_node element = doc.document_element();
  return element && LocalName(element.name()) == root ? element : pugi::xml_node();
}

// The first attribute with this local name, whatever its prefix. Namespace declarations are passed
// over, as `xmlns:id` would otherwise pass for `id`. When there is none, the empty attribute
// returned has the value "", so callers read it without a test.
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name(a.name());
    if (!name.starts_with("xmlns") && LocalName(a.name()) == local) return a;
  }
  return {};
}

// The first child element with this local name. An empty node goes in and comes out without harm
// and has no children, so lookups can be chained through an element that is absent.
pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

bool IsTrue(std::string_view v) { return v == "1" || v == "true"; }

// The whole text must be the number: "14" passes, while "", " 14" and "14x" fail. After "14x"
// `*out` already holds 14, so a caller that goes on after a failure must set its own value.
bool ParseInt(std::string_view s, int* out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Drops each top-level-or-nested element for which `match` holds (with its content).
std::optional<std::string> RemoveElements(std::string_view xml,
                                          const std::function<bool(const XmlToken&)>& match) {
  XmlTokenizer tok;
  tok.Append(xml);
  tok.Finish();
  std::string out;
  XmlToken t;
  // Counts the open elements being dropped, the matched one included. For a matched `<a><b/></a>`
  // it goes to 1 at `<a>`, stays there at `<b/>`, and returns to 0 at `</a>`, which is dropped
  // too.
  int skipDepth = 0;
  while (true) {
    const XmlTokenizer::Status st = tok.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    if (skipDepth > 0) {
      if (t.kind == XmlToken::Kind::StartTag) ++skipDepth;
      if (t.kind == XmlToken::Kind::EndTag) --skipDepth;
      continue;
    }
    // A matched empty tag has no end tag to wait for, so it is dropped alone and the depth stays
    // 0.
    if (t.IsOpen() && match(t)) {
      if (t.kind == XmlToken::Kind::StartTag) skipDepth = 1;
      continue;
    }
    out += t.bytes;
  }
  // The input ended inside a dropped element, so what was copied is not a whole part. Finding no
  // match at all is no failure: the text then comes back as it was.
  if (skipDepth != 0) return std::nullopt;
  return out;
}

}  // namespace

// The slash stays with the folder, so a part at the root gets "_rels/" with nothing before it.
std::string RelationshipsPartFor(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

// Keeps the path as a stack of segments, started from the source's folder unless the target is
// absolute. From "xl/worksheets/sheet1.xml", "../tables/table1.xml" starts with xl and worksheets,
// drops worksheets at "..", and ends as "xl/tables/table1.xml".
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::vector<std::string> segments;
  std::string_view path = target;
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  } else {
    std::string_view dir = sourcePart;
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash);
    while (!dir.empty()) {
      const std::size_t s = dir.find('/');
      segments.emplace_back(dir.substr(0, s));
      if (s == std::string_view::npos) break;
      dir.remove_prefix(s + 1);
    }
  }
  while (!path.empty()) {
    const std::size_t s = path.find('/');
    const std::string_view seg = path.substr(0, s);
    if (seg == "..") {
      // Checked before the pop, as pop_back on an empty vector is undefined.
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.emplace_back(seg);
    }
    if (s == std::string_view::npos) break;
    path.remove_prefix(s + 1);
  }
  std::string out;
  for (const std::string& seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  // A target such as "/" resolves to the root itself, which names no part.
  if (out.empty()) return std::nullopt;
  return out;
}

bool RelationshipTypeIs(std::string_view type, std::string_view kind) {
  const std::size_t slash = type.rfind('/');
  return slash != std::string_view::npos && type.substr(slash + 1) == kind;
}

std::optional<std::vector<Relationship>> ParseRelationships(std::string_view xml,
                                                            std::string_view sourcePart) {
  pugi::xml_document doc;
  const pugi::xml_node root = ParseSmall(xml, doc, "Relationships");
  if (!root) return std::nullopt;
  std::vector<Relationship> out;
  for (pugi::xml_node n : root.children()) {
    if (n.type() != pugi::node_element || LocalName(n.name()) != "Relationship") continue;
    Relationship r;
    r.id = Attr(n, "Id").value();
    r.type = Attr(n, "Type").value();
    r.external = std::string_view(Attr(n, "TargetMode").value()) == "External";
    // An external target is not a part name, so `target` stays empty for it. An internal one that
    // cannot be resolved is kept with an empty `target` too, and does not fail the whole part.
    if (!r.external) {
      const auto target = ResolveTarget(sourcePart, Attr(n, "Target").value());
      if (target) r.target = *target;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<WorkbookPart> ParseWorkbookPart(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_node root = ParseSmall(xml, doc, "workbook");
  if (!root) return std::nullopt;
  WorkbookPart wb;
  // Without a workbookPr or its attribute the value is "", which reads as false.
  wb.date1904 = IsTrue(Attr(Child(root, "workbookPr"), "date1904").value());
  for (pugi::xml_node s : Child(root, "sheets").children()) {
    if (s.type() != pugi::node_element || LocalName(s.name()) != "sheet") continue;
    SheetEntry e;
    e.name = Attr(s, "name").value();
    // The relationship id is the prefixed `id` attribute (r:id).
    for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view name(a.name());
      if (name.find(':') != std::string_view::npos && !name.starts_with("xmlns") &&
          LocalName(a.name()) == "id")
        e.relationshipId = a.value();
    }
    // A sheet without such an attribute is still listed, with an empty relationshipId, so the tab
    // order has no gaps.
    wb.sheets.push_back(std::move(e));
  }
  return wb;
}

std::optional<Styles> ParseStyles(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_node root = ParseSmall(xml, doc, "styleSheet");
  if (!root) return std::nullopt;
  Styles styles;
  for (pugi::xml_node f : Child(root, "numFmts").children()) {
    // A numFmt whose id is not a number is passed over; when an id comes twice, the later code
    // replaces the earlier.
    int id = 0;
    if (f.type() == pugi::node_element && LocalName(f.name()) == "numFmt" &&
        ParseInt(Attr(f, "numFmtId").value(), &id))
      styles.customCodes[id] = Attr(f, "formatCode").value();
  }
  for (pugi::xml_node xf : Child(root, "cellXfs").children()) {
    if (xf.type() != pugi::node_element || LocalName(xf.name()) != "xf") continue;
    int id = 0;
    // Each xf adds one entry even when its id is missing or unreadable, because styles are looked
    // up by position: leaving one out would shift all those after it. The id is set back to 0 as
    // ParseInt may have stored a partial number.
    if (!ParseInt(Attr(xf, "numFmtId").value(), &id)) id = 0;
    styles.cellFormatIds.push_back(id);
  }
  return styles;
}

// The format of a cellXfs entry: its custom code when it has one, else its built-in id.
std::pair<int, const std::string*> Styles::FormatOf(int styleIndex) const {
  // An index outside the table is treated as format id 0 without a custom code. The sign is tested
  // first, since a negative index would turn into a huge one in the cast.
  if (styleIndex < 0 || static_cast<std::size_t>(styleIndex) >= cellFormatIds.size())
    return {0, nullptr};
  const int id = cellFormatIds[static_cast<std::size_t>(styleIndex)];
  const auto custom = customCodes.find(id);
  // The pointer leads into `customCodes`, so it holds only while this Styles and that entry stay
  // in place.
  return {id, custom == customCodes.end() ? nullptr : &custom->second};
}

bool Styles::IsDate(int styleIndex) const {
  const auto [id, code] = FormatOf(styleIndex);
  // A custom code wins over the meaning of its id: a style with id 14 and a numFmt 14 of "0.00" is
  // judged by "0.00", not as built-in 14.
  return code ? IsDateFormatCode(*code) : IsBuiltinDateFormat(id);
}

bool Styles::IsText(int styleIndex) const {
  const auto [id, code] = FormatOf(styleIndex);
  return code ? IsTextFormatCode(*code) : id == 49;
}

std::optional<TablePart> ParseTablePart(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_node root = ParseSmall(xml, doc, "table");
  if (!root) return std::nullopt;
  TablePart table;
  table.name = Attr(root, "name").value();
  table.displayName = Attr(root, "displayName").value();
  table.ref = Attr(root, "ref").value();
  // An absent count keeps the default of 1, but one that is present and not a whole number fails
  // the part.
  if (const pugi::xml_attribute rows = Attr(root, "headerRowCount");
      rows && !ParseInt(rows.value(), &table.headerRows))
    return std::nullopt;
  // A column without a name is added as an empty string, so those after it keep their 0-based
  // positions.
  for (pugi::xml_node c : Child(root, "tableColumns").children())
    if (c.type() == pugi::node_element && LocalName(c.name()) == "tableColumn")
      table.columns.emplace_back(Attr(c, "name").value());
  return table;
}

std::optional<std::string> WithTableColumnName(std::string_view xml, std::size_t column,
                                               std::string_view name) {
  // Escaped as cell text is (the header cell holds the same text), and for a quoted value.
  const auto escaped = EscapeCellText(name);
  if (!escaped) return std::nullopt;
  std::string value;
  // A quote left in the value would end the attribute early: `a"b` becomes `a&quot;b`.
  for (char c : *escaped) value += c == '"' ? std::string("&quot;") : std::string(1, c);
  XmlTokenizer tok;
  tok.Append(xml);
  tok.Finish();
  std::string out;
  XmlToken t;
  std::size_t seen = 0;
  bool renamed = false;
  while (true) {
    const XmlTokenizer::Status st = tok.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    // The order of the tests matters: `seen` goes up only at tableColumn tags. For column 1 the
    // first such tag compares 0 and is copied, the second compares 1 and is renamed.
    if (t.IsOpen() && t.LocalName() == "tableColumn" && seen++ == column) {
      // Only the tag is rewritten; the column's content and end tag are copied by later turns of
      // the loop.
      out += WithAttribute(t, "name", "name", value);
      renamed = true;
      continue;
    }
    out += t.bytes;
  }
  if (!renamed) return std::nullopt;
  return out;
}

// The Id is compared after its entities are decoded, and with its case. A value that cannot be
// decoded matches nothing, so that relationship stays.
std::optional<std::string> RemoveRelationship(std::string_view xml, std::string_view id) {
  return RemoveElements(xml, [&](const XmlToken& t) {
    if (t.LocalName() != "Relationship") return false;
    const auto value = FindAttribute(t, "Id");
    return value && DecodeXmlEntities(*value) == std::string(id);
  });
}

std::optional<std::string> RemoveContentTypeOverride(std::string_view xml, std::string_view part) {
  // PartName begins with a slash and part names here do not, so one is added; ASCII case is
  // ignored on both sides. "xl/calcChain.xml" is looked for as "/xl/calcchain.xml".
  const std::string wanted = "/" + text::LowerAscii(part);
  return RemoveElements(xml, [&](const XmlToken& t) {
    if (t.LocalName() != "Override") return false;
    const auto value = FindAttribute(t, "PartName");
    if (!value) return false;
    const auto decoded = DecodeXmlEntities(*value);
    return decoded && text::LowerAscii(*decoded) == wanted;
  });
}

}  // namespace tessaly::workbook::xlsx
