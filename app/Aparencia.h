#pragma once
// The window's look, shared by its pages: the typeface, the colours, and the small builders of
// labels, lists and panels placed at fixed positions as the pages lay them out.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QStringList>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QWidget;

namespace morvane {

inline const QColor Marinho(0, 0, 128);
inline const QColor Vermelho(255, 0, 0);
inline const QColor Azul(0, 0, 255);

// The classic Windows dialog font where it exists, a plain sans face of similar width elsewhere.
QFont Fonte(int pixels, bool negrito = false);
void Pintar(QWidget* w, QPalette::ColorRole papel, const QColor& cor);
// A label sized to its text at (x, y).
QLabel* Rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y);
// A caption placed to the left of `controle` ends before it: moved left as far as its text, in the
// face in use, needs (a wider face than the designed one would otherwise run under the control).
void AntesDe(QLabel* rotulo, const QWidget* controle);
// A control of a fixed designed size widened to its whole text when the face in use needs more.
void AoMenosOTexto(QWidget* controle);
QComboBox* Lista(QWidget* pai, const char* nome, const QStringList& itens, int indice, QRect lugar);
QFrame* Painel(QWidget* pai, const char* nome);
// The group box's caption on its frame's top line, breaking it, rather than above the frame: the
// controls placed at fixed positions just below the caption then stand inside the frame.
void TituloNaMoldura(QGroupBox* grupo);
// The controls placed at fixed positions in `pagina` kept together at their designed `tamanho`,
// centred in the page however large the window grows; `rodape` (a status bar), when given, lies
// along the page's bottom edge below them. Call it once the page's controls are made.
void Centralizar(QWidget* pagina, QSize tamanho, QWidget* rodape = nullptr);
// A picture of the resources ("proximo", "sair", "ajuda", "configurar"), drawn from its SVG at
// whatever size and screen scale it is shown.
QIcon Figura(const char* nome);

} // namespace morvane
