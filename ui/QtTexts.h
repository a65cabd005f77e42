#pragma once
// Qt's own texts (the folder dialog, the OK button, an edit box's context menu) in Chinese,
// like every text of the program, whatever the user's locale.

class QCoreApplication;
class QTranslator;

namespace tessaly::ui {

// Installs Qt's Chinese translation on `app` and returns it (owned by `app`); null when it
// is not installed (Debian qt6-translations-l10n), and Qt's texts stay English.
QTranslator* InstallChineseQtTexts(QCoreApplication& app);

}  // namespace tessaly::ui
