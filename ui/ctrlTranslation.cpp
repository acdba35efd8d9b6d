/*
 * Loads Qt's Polish texts; App owns the translator, which is deleted at once when loading fails.
 */
#include "ui/ctrlTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslation(QCoreApplication& App) {
  auto* translator = new QTranslator(&App);
  if (!translator->load("qtbase_pl", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
