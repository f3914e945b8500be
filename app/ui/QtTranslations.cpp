/*
 * Swaps the one Qt catalogue held by the application: the previous translator goes first, then the
 * one for the language is loaded.
 */
#include "app/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvo {

bool installQtTranslations(int languageId) {
  static QTranslator* installed = nullptr;
  // Removed before the language is looked at, so a change to English also drops the old catalogue.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // The same choice as pickText: 0 Spanish, 2 English, anything else Chinese.
  if (languageId == 2) return false;
  const char* catalogue = languageId == 0 ? "qtbase_es" : "qtbase_zh_CN";
  auto* t = new QTranslator;
  if (!t->load(QString::fromLatin1(catalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(t)) {
    // A translator that fails to load or install never reaches `installed`.
    delete t;
    return false;
  }
  installed = t;
  return true;
}

}  // namespace tarvo
