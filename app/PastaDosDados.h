#pragma once
// The folder of the tables and of MORVANE.INI when the command line names none.
#include <QString>

namespace morvane {

// The program's own folder while it runs from where it was built or copied to. An installed
// program (its folder a "bin" folder, shared with other programs) or one whose folder may not be
// written keeps its files in the user's data folder instead: $XDG_DATA_HOME/Morvane, normally
// ~/.local/share/Morvane, created when missing.
QString PastaPadraoDosDados(const QString& pastaDoPrograma);

// The window's caption, followed by the data folder when the files are not beside the program,
// so whoever looks at the window knows where its register is.
QString TituloComPasta(const QString& titulo, const QString& pastaDosDados, const QString& pastaDoPrograma);

} // namespace morvane
