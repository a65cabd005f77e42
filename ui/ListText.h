#pragma once
// The two lists of the main window receive lines that end with CR LF; they show them as
// lines. These helpers turn list texts into shown lines and back.

#include <QString>
#include <string>

class QPlainTextEdit;

namespace tessaly::ui {

// CR LF becomes one line break; a lone CR or LF inside a line is shown as its symbol so
// that line n of both lists still belongs to the same workbook.
QString ShownListText(const QString& text);
// A text whose lines end with CR LF, CR or LF (the clipboard's, the help text) as lines.
QString TextAsLines(QString text);
// Appends the text at the end of the list and shows the end.
void AppendToList(QPlainTextEdit& list, const std::string& text);
// The list's text with CR LF line ends, as the commands expect it.
std::string ListTextWithCrLf(const QPlainTextEdit& list);

}  // namespace tessaly::ui
