/*
 * Converts incoming text to the bare line feeds a text widget uses, and list text back to CR LF.
 */
#include "ui/ListText.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace tessaly::ui {

QString ShownListText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The pair is tested before a lone CR, so "a\rb\r\n" gives a, the CR symbol, b and one break.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      shown += u'\n';
      ++i;
    } else if (c == u'\r') {
      shown += QChar(0x240D);
    } else if (c == u'\n') {
      shown += QChar(0x240A);
    } else {
      shown += c;
    }
  }
  return shown;
}

QString TextAsLines(QString text) {
  // Pairs go first, or each would become two breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

void AppendToList(QPlainTextEdit& list, const std::string& text) {
  QTextCursor cursor(list.document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ShownListText(QString::fromStdString(text)));
  list.setTextCursor(cursor);
  list.ensureCursorVisible();
}

std::string ListTextWithCrLf(const QPlainTextEdit& list) {
  QString text = list.toPlainText();
  // Symbols shown for a lone CR or LF stay symbols here.
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text.toStdString();
}

}  // namespace tessaly::ui
