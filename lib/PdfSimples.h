#pragma once
// A small PDF writer for reports: pages of positioned text in the standard Helvetica fonts (every
// reader has them, nothing is embedded) and horizontal rules, A4 portrait. Text goes out in
// WinAnsiEncoding, so Portuguese accents print; a character outside it prints as "?".
#include <string>
#include <string_view>
#include <vector>

#include "lib/PaginaImpressa.h"

namespace morvane {

// The whole file's bytes.
std::string DocumentoPdf(const std::vector<PaginaImpressa>& paginas, std::string_view titulo);

// The width in points of UTF-8 text set in Helvetica (or Helvetica-Bold) at `corpo` points, from
// the fonts' published metrics: where right-aligned text starts.
double LarguraHelvetica(Peso peso, std::string_view texto, double corpo);

} // namespace morvane
