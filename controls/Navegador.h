#pragma once
// The row of ten buttons over a table page (first, prior, next, last, new, delete, edit, save,
// cancel, refresh), enabled after the dataset's state and position, acting on it when pressed.
#include <QWidget>

#include <array>
#include <exception>
#include <functional>

class QAbstractButton;

namespace morvane::data {
class Dataset;
struct DatasetNotice;
} // namespace morvane::data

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

    // nullptr: all disabled.
    void setDataset(morvane::data::Dataset* ds);
    morvane::data::Dataset* dataset() const { return ds_; }

    QAbstractButton* botao(Botao b) const;

    // Asked "Delete record?" before deleting; true deletes. Default: a box with OK and Cancel.
    void setConfirma(std::function<bool(const QString&)> confirma);
    // Shown an error the dataset raised. Default: the standard error box.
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
    void escuta(const morvane::data::DatasetNotice& aviso);

    std::array<QAbstractButton*, kBotoes> botoes_{};
    morvane::data::Dataset* ds_ = nullptr;
    int inscricao_ = 0;
    std::function<bool(const QString&)> confirma_;
    std::function<void(const std::exception&)> falha_;
};
