#pragma once
// The busy (hourglass) cursor for the life of a scope: shown on creation, and taken back when the
// scope ends, also by an error.
#include <QApplication>
#include <QCursor>

namespace morvane {

class CursorOcupado {
public:
    CursorOcupado() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
};

} // namespace morvane
