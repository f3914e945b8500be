#pragma once
// Qt's own texts (file dialogs, Yes/No/OK, context menus) in the configured language, from
// Qt's translation catalogues; the client's own texts go through pickText as before.

namespace tarvo {

// Call once, after the QApplication exists. True when a catalogue was installed; English needs
// none, and a missing catalogue leaves Qt's texts English.
bool installQtTranslations(int languageId);

}  // namespace tarvo
