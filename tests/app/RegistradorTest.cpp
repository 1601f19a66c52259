// The recording apart from the window: the tables, the band queue and a cheque recorded with no page.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Registrador.h"
#include "cadastro/BandaJulgada.h"
#include "data/Dataset.h"
#include "lib/Errors.h"
#include "tests/support/TextosDaJanela.h"

namespace {

// Only the band and the value vary between calls; date and drawer are fixed, so two cheques of one
// band differ in nothing but the value. The line is copied from the judged band, which keeps the
// two in agreement.
PaginaValidacao::Cheque ChequeDaBanda(const QString& banda, double valor) {
    PaginaValidacao::Cheque c;
    c.banda = morvane::cadastro::JulgaBanda(banda.toStdString(), nullptr);
    c.linha = c.banda.linha;
    c.valor = valor;
    c.deposito = QDate(2024, 3, 1);
    c.depositoMostrado = c.deposito.toString(QStringLiteral("dd/MM/yyyy"));
    c.emitente = QStringLiteral("Ana");
    return c;
}

TEST(Registrador, RecordsACheque) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    Registrador r;
    r.DefinirPasta(pasta.path());
    r.AbrirRegras();
    EXPECT_TRUE(r.TabelaBancos().active());
    EXPECT_TRUE(r.AbrirRegistro());
    // Opening twice is no error: the second call returns false and the register stays usable for
    // the recordings below.
    EXPECT_FALSE(r.AbrirRegistro()) << "open already";
    std::vector<uint32_t> gravadas;
    r.AoGravar([&](uint32_t linha) { gravadas.push_back(linha); });
    int esperas = 0, falhas = 0;
    // Runs the body it is handed and counts the call, so two recordings must give two waits.
    const auto comEspera = [&](const std::function<void()>& corpo) {
        ++esperas;
        corpo();
    };
    for (double valor : {10.0, 20.0})
        r.Gravar([&] { return ChequeDaBanda(BandaValida, valor); }, comEspera, [&] { ++falhas; });
    // The same band goes in with 10 and then 20: the second recording overwrites row 1 instead of
    // adding a row, so the value column reads 20 and the listener hears row 1 twice.
    EXPECT_EQ(r.TabelaCheques().recordCount(), 1u) << "one band, one row";
    EXPECT_EQ(r.TabelaCheques().rowTexts(1).at(9), "20");
    EXPECT_EQ(gravadas, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(esperas, 2);
    EXPECT_EQ(falhas, 0);

    // A closed register: the clerk's message, the attempt heard as failed, nothing asked of the page.
    r.FecharRegistro();
    // Stays false only if the closed register is noticed before the cheque is asked for.
    bool pediu = false;
    try {
        r.Gravar(
            [&] {
                pediu = true;
                return ChequeDaBanda(BandaValida, 1);
            },
            comEspera, [&] { ++falhas; });
        ADD_FAILURE() << "recorded into a closed register";
    } catch (const morvane::Error& e) {
        EXPECT_NE(std::string(e.what()).find("não está aberto: o cheque não foi gravado"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(pediu);
    EXPECT_EQ(falhas, 1);
    r.Fechar();
    EXPECT_FALSE(r.TabelaBancos().active());
}

// The queue needs neither a folder nor open tables. The two bands carry opposite flags, so a
// swapped order or a lost flag shows.
TEST(Registrador, BandsWaitInTheOrderRead) {
    Registrador r;
    EXPECT_FALSE(r.TemNaFila());
    r.PorNaFila({QStringLiteral("a"), false});
    r.PorNaFila({QStringLiteral("b"), true});
    const Registrador::BandaNaFila primeira = r.TirarDaFila();
    EXPECT_EQ(primeira.banda, QStringLiteral("a"));
    EXPECT_FALSE(primeira.outraPagina);
    EXPECT_TRUE(r.TirarDaFila().outraPagina);
    EXPECT_FALSE(r.TemNaFila());
}

} // namespace
