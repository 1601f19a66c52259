#pragma once
// The row of ten buttons over a table page (first, prior, next, last, new, delete, edit, save,
// cancel, refresh), enabled after the table's state and position, acting on it when pressed.
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>

#include "controls/Navegavel.h"

class QAbstractButton;

class Navegador : public QWidget {
    Q_OBJECT
public:
    enum class Botao {
        Primeiro,
        Anterior,
        Proximo,
        Ultimo,
        Inserir,
        Apagar,
        Editar,
        Salvar,
        Cancelar,
        Atualizar
    };
    Q_ENUM(Botao)

    explicit Navegador(QWidget* parent = nullptr);
    ~Navegador() override;

    // nullptr: all disabled. The navigator keeps it until the next one or its own end.
    void setTabela(std::unique_ptr<Navegavel> tabela);
    Navegavel* tabela() const { return tabela_.get(); }

    QAbstractButton* botao(Botao b) const;

    // Asked "Delete record?" before deleting; true deletes. Default: a box with OK and Cancel.
    void setConfirma(std::function<bool(const QString&)> confirma);
    // Shown an error the table raised. Default: the standard error box.
    void setFalha(std::function<void(const std::exception&)> falha);

signals:
    // Before the button acts, so a grid can put its open editor's text into the field.
    void antesDeAgir(Navegador::Botao b);
    // The button acted without an error.
    void agiu(Navegador::Botao b);

private:
    static constexpr int kBotoes = 10;

    void aperta(Botao b);
    void age(Botao b);
    void atualizaBotoes();

    std::array<QAbstractButton*, kBotoes> botoes_{};
    std::unique_ptr<Navegavel> tabela_;
    int inscricao_ = 0;
    std::function<bool(const QString&)> confirma_;
    std::function<void(const std::exception&)> falha_;
};
