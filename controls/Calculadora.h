#pragma once
// A pocket calculator that drops down under a value edit: digits, comma, the four
// operations worked left to right as on a desk calculator, "=" and "C". Enter (or "OK")
// hands the result back; Esc closes it without a result.
#include <QFrame>
#include <QLocale>

class QLineEdit;

namespace morvane {

class Calculadora : public QFrame {
    Q_OBJECT
public:
    explicit Calculadora(QWidget* parent = nullptr);

    // Starts from this value, as if it had just been typed.
    void Iniciar(double valor);
    // One key of the calculator: "0".."9", ",", "+", "-", "*", "/", "=", "C".
    void Tecla(QChar tecla);
    double Resultado() const { return acumulado_; }
    QString Visor() const;

signals:
    void aceito(double valor);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Aplicar();
    void Mostrar(const QString& texto);

    QLocale local_;
    QLineEdit* visor_;
    double acumulado_ = 0;
    QChar operacao_;
    QString entrada_;
    bool erro_ = false;
};

} // namespace morvane
