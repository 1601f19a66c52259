#pragma once
// What a test needs to drive the real window as the clerk does: the window shown and active
// on a data folder, its controls found by name, typing, Enter, picking an option, and the
// upper line as the eight fields show it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "app/Captura.h"

class JanelaNaTela : public ::testing::Test {
protected:
    void TearDown() override { janela_.reset(); }

    // A new window on `pasta` (the previous one, if any, goes away first), shown and active.
    template <class Janela = TfCaptura, class... Args>
    TfCaptura& AbrirEm(const QString& pasta, Args&&... args) {
        janela_.reset();
        janela_ = std::make_unique<Janela>(pasta, std::forward<Args>(args)...);
        janela_->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
        return *janela_;
    }

    template <class T = QWidget> T* W(const char* nome) {
        T* w = janela_->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    QString Texto(const char* nome) { return W<QLineEdit>(nome)->text(); }
    static QString Foco() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(nenhum)");
    }
    static void Enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    // Types text into the focused control; characters beyond ASCII arrive as a keyboard
    // layout would deliver them, as text without a key of their own.
    static void Digitar(const QString& texto) {
        for (QChar c : texto) {
            if (c.unicode() < 128)
                QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    // The clerk picks an item of an option list.
    void Escolher(const char* lista, int indice) {
        QComboBox* cb = W<QComboBox>(lista);
        cb->setCurrentIndex(indice);
        emit cb->activated(indice);
    }
    // The upper line as the eight fields show it, separated by blanks.
    QString Linha() {
        QStringList partes;
        for (const char* nome : {"eCompe", "eBanco", "eAgencia", "eC1", "eConta", "eC2", "eCheque", "eC3"})
            partes << Texto(nome);
        return partes.join(u' ');
    }

    std::unique_ptr<TfCaptura> janela_;
};
