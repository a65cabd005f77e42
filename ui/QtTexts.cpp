/*
 * Loads Qt's qtbase_zh_CN catalogue from the directory Qt itself reports, and installs it only
 * once it has loaded.
 */
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tessaly::ui {

QTranslator* InstallChineseQtTexts(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Deleting it also detaches it from `app`.
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace tessaly::ui
