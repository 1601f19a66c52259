#pragma once
// Qt's own texts (the buttons of its dialogs, the context menu of an edit field, the tips of the
// calendar) in Brazilian Portuguese, from the translations installed with Qt.
class QTranslator;

namespace morvane::ajuda {

// Installs Qt's Brazilian Portuguese translation in the application; returns it (owned by the
// application), or nullptr when the translation is not installed on this machine, in which case
// Qt's texts stay in English.
QTranslator* InstalarTraducaoDoQt();

} // namespace morvane::ajuda
