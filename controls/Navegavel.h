#pragma once
// What a navigator (Navegador.h) drives: a table with a current row in some order, changed one row
// at a time. The widgets know no table engine; the window adapts its tables to this
// (app/NavegavelDoDataset.h).
#include <cstdint>
#include <functional>

class Navegavel {
public:
    enum class Estado { Fechada, Navegando, Editando, Inserindo };

    virtual ~Navegavel() = default;

    virtual Estado estado() const = 0;
    virtual bool somenteLeitura() const = 0; // while open: no row can be changed
    virtual uint32_t linhaAtual() const = 0; // 0 when there is none, or while a row is inserted
    // Whether the order holds a row before (after) the current one: one step of the order each, not
    // a walk. May throw when the order cannot be read.
    virtual bool temAntes() = 0;
    virtual bool temDepois() = 0;

    // What the buttons do; each may throw, with the message the clerk is shown.
    virtual void primeira() = 0;
    virtual void anterior() = 0;
    virtual void proxima() = 0;
    virtual void ultima() = 0;
    virtual void insere() = 0;
    virtual void apaga() = 0;
    virtual void edita() = 0;
    virtual void grava() = 0;
    virtual void cancela() = 0;
    virtual void atualiza() = 0;

    // `mudou` runs whenever the state, the current row or the rows may have changed (not for a field
    // typed into). Returns the number that esquece takes.
    virtual int escuta(std::function<void()> mudou) = 0;
    virtual void esquece(int inscricao) = 0;
};
