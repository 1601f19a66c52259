#pragma once
// The deposit slip as a PDF document, for a program without a window (the command line): no Qt in
// this header, so its callers are built without Qt's flags.
#include <string>

#include "cadastro/Bordero.h"

namespace morvane::impressao {

// The whole file's bytes: the slip's pages (BorderoImpresso.h) drawn by PintaPaginas, the font
// embedded. Qt sets text only under a QGuiApplication: when the process has none, one is made for
// the call on the offscreen platform, whatever the environment names, as a command that shows no
// window must work where there is no display (a terminal, a scheduled job, CI). Throws Error when
// the pages cannot be drawn.
std::string PdfDoBordero(const cadastro::Bordero& bordero, const std::string& nomeDaPasta);

} // namespace morvane::impressao
