// The deposit slip as the window prints it: its pages drawn on a printer that writes a PDF, read back
// as text; and a day without cheques said instead of previewed.
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/ImpressaoDoBordero.h"
#include "cadastro/Bordero.h"
#include "cadastro/Tables.h"
#include "impressao/BorderoImpresso.h"
#include "impressao/PdfDoBordero.h"
#include "tests/support/MensageiroFalso.h"

using namespace morvane;

namespace {

std::string TextoDoPdf(const QString& arquivo) {
    std::string texto;
    FILE* p = popen(("pdftotext -layout '" + arquivo.toStdString() + "' - 2>&1").c_str(), "r");
    if (!p) return {};
    char bloco[4096];
    for (size_t n; (n = fread(bloco, 1, sizeof bloco, p)) > 0;)
        texto.append(bloco, n);
    return pclose(p) == 0 ? texto : "pdftotext falhou: " + texto;
}

class ImpressaoDoBordero : public ::testing::Test {
protected:
    QTemporaryDir pasta;
    std::unique_ptr<data::Dataset> cheques = cadastro::makeChequesTable();
    void SetUp() override {
        cheques->setFilePath(pasta.path().toStdString() + "/");
        cheques->open();
        for (int i = 0; i < 80; ++i) {
            cheques->insert();
            cheques->fieldByName("CMC7").setAsString("b" + std::to_string(i));
            cheques->fieldByName("BANCO").setAsString(i % 2 ? "237" : "001");
            cheques->fieldByName("CHEQUE").setAsString(std::to_string(300000 + i));
            cheques->fieldByName("VALOR").setAsFloat(1000.5);
            cheques->fieldByName("DEPOSITO").setAsDate(std::chrono::year(2024) / 3 / 15);
            cheques->fieldByName("EMITENTE").setAsString("Conceição nº " + std::to_string(i));
            cheques->post();
        }
    }
};

TEST_F(ImpressaoDoBordero, PrintedPagesHoldEveryChequeTheTotalsAndPageNumbers) {
    const auto paginas = impressao::PaginasDoBordero(
        cadastro::BorderoDoDia(*cheques, std::chrono::year(2024) / 3 / 15), "Loja");
    ASSERT_EQ(paginas.size(), 2u);
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    const QString arquivo = pasta.filePath(QStringLiteral("bordero.pdf"));
    impressora.setOutputFileName(arquivo);
    PintarPaginas(impressora, paginas, pasta.path().toStdString());
    const std::string texto = TextoDoPdf(arquivo);
    for (int i = 0; i < 80; ++i)
        EXPECT_NE(texto.find(std::to_string(300000 + i)), std::string::npos) << i << texto;
    EXPECT_NE(texto.find("Conceição nº 7"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Subtotal do banco 001: 40 cheques"), std::string::npos) << texto;
    EXPECT_NE(texto.find("R$ 40.020,00"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Total do dia 15/03/2024: 80 cheques em 2 bancos"), std::string::npos) << texto;
    EXPECT_NE(texto.find("R$ 80.040,00"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Página 1 de 2"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Página 2 de 2"), std::string::npos) << texto;
}

// The window prints what the command line writes: the same pages from the same painter, so a reader
// takes the same text from both.
TEST_F(ImpressaoDoBordero, TheWindowPrintsWhatTheCommandLineWrites) {
    cheques->first();
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("Sıla ƒ ■ ─ ░▒▓ ı");
    cheques->post();
    const auto bordero = cadastro::BorderoDoDia(*cheques, std::chrono::year(2024) / 3 / 15);
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    const QString daJanela = pasta.filePath(QStringLiteral("janela.pdf"));
    impressora.setOutputFileName(daJanela);
    PintarPaginas(impressora, impressao::PaginasDoBordero(bordero, "Loja"), pasta.path().toStdString());
    const QString daLinha = pasta.filePath(QStringLiteral("linha.pdf"));
    {
        std::ofstream f(daLinha.toStdString(), std::ios::binary);
        f << impressao::PdfDoBordero(bordero, "Loja");
    }
    const std::string texto = TextoDoPdf(daJanela);
    EXPECT_NE(texto.find("Sıla ƒ ■ ─ ░▒▓ ı"), std::string::npos) << texto;
    EXPECT_EQ(texto, TextoDoPdf(daLinha));
}

// A PDF file named in the print dialog may not take the place of a file of the data folder.
TEST_F(ImpressaoDoBordero, PrintingToAFileOfTheDataFolderIsRefused) {
    MensageiroFalso caixas;
    const auto tamanho =
        std::filesystem::file_size(pasta.filePath(QStringLiteral("Cheques.dbf")).toStdString());
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(pasta.filePath(QStringLiteral("sub/../Cheques.dbf")));
    QDir(pasta.path()).mkdir(QStringLiteral("sub"));
    PintarPaginas(impressora,
                  impressao::PaginasDoBordero(
                      cadastro::BorderoDoDia(*cheques, std::chrono::year(2024) / 3 / 15), "Loja"),
                  pasta.path().toStdString());
    ASSERT_EQ(caixas.caixas.size(), 1u);
    EXPECT_TRUE(caixas.caixas[0].texto.contains(QStringLiteral("é o arquivo Cheques.dbf da pasta dos dados")))
        << caixas.caixas[0].texto.toStdString();
    EXPECT_EQ(std::filesystem::file_size(pasta.filePath(QStringLiteral("Cheques.dbf")).toStdString()),
              tamanho);
}

TEST_F(ImpressaoDoBordero, ADayWithoutChequesIsSaidNotPreviewed) {
    MensageiroFalso caixas;
    EXPECT_EQ(MostrarBordero(nullptr, *cheques, QDate(2024, 3, 14)), 0);
    ASSERT_EQ(caixas.caixas.size(), 1u);
    EXPECT_EQ(caixas.caixas[0].texto,
              QStringLiteral("Nenhum cheque para depositar em 14/03/2024: não há borderô a imprimir."));
    cheques->close();
    EXPECT_EQ(MostrarBordero(nullptr, *cheques, QDate(2024, 3, 15)), 0);
    EXPECT_EQ(caixas.caixas.size(), 2u);
}

} // namespace
