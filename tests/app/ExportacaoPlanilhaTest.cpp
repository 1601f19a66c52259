// The register page's export as the window runs it: where the workbook goes, what the clerk is told
// with and without a program for .xlsx files, and that failures leave no file.
#include "app/ExportacaoPlanilha.h"
#include "cadastro/Tables.h"
#include "tests/support/CasaDoCaixa.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/QtTempFolder.h"
#include "tests/support/UrlRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh home folder, a separate data folder and an open cheques table with one
// posted row. The export runs with a null parent window, and its effects are read back from three
// places: the boxes in caixas, the URLs in abertos and the files on disk.
class ExportacaoPlanilha : public ::testing::Test {
protected:
    CasaDoCaixa casa; // the clerk's home, with its documents folder and desktop settings
    // Holds the table's own files and the named saves, so Documentos() lists just what an export
    // put in the documents folder.
    TempFolder dados;
    std::unique_ptr<morvane::data::Dataset> cheques = morvane::cadastro::makeChequesTable();
    MensageiroFalso caixas;
    UrlRecorder abertos{{QStringLiteral("file")}};

    void SetUp() override {
        cheques->setFilePath(dados.folder.path() + "/");
        cheques->open();
        cheques->insert();
        cheques->fieldByName("CMC7").setAsString("<00123451<0180001235>500000123455:");
        cheques->fieldByName("AGENCIA").setAsString("0012");
        // 12.5 has an exact binary form, so the cell can be compared as the text "12.5" without
        // rounding.
        cheques->fieldByName("VALOR").setAsFloat(12.5);
        cheques->post();
    }
    void RegistraPrograma() const { casa.RegistraPrograma(); }
    QStringList Documentos() const { return casa.Documentos(); }
};

TEST_F(ExportacaoPlanilha, TheButtonsWorkbookIsANewFileInTheDocumentsFolderHandedToTheDesktop) {
    RegistraPrograma();
    // The clock is read on both sides of the exports because the minute may turn between them:
    // with 10:59 before and 11:00 after, either stamp is accepted.
    const QString antes = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    ExportaExcel(nullptr, *cheques, false, QStringLiteral("cheques"));
    ExportaExcel(nullptr, *cheques, false, QStringLiteral("cheques"));
    const QString depois = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));

    EXPECT_TRUE(caixas.caixas.empty());
    const QStringList arquivos = Documentos();
    ASSERT_EQ(arquivos.size(), 2) << arquivos.join(' ').toStdString();
    ASSERT_EQ(abertos.abertos.size(), 2);
    // Two exports in one minute: the second does not overwrite the first.
    EXPECT_NE(abertos.abertos[0], abertos.abertos[1]);
    // Only the start of the name is compared, since two exports in the same minute need something
    // more to tell their names apart.
    for (const QUrl& url : abertos.abertos) {
        const QString nome = QFileInfo(url.toLocalFile()).fileName();
        EXPECT_TRUE(nome.startsWith(QStringLiteral("cheques-") + antes) ||
                    nome.startsWith(QStringLiteral("cheques-") + depois))
            << nome.toStdString();
        EXPECT_TRUE(arquivos.contains(nome)) << nome.toStdString();
    }
    const auto lida = morvane::testing::LePlanilha(abertos.abertos[0].toLocalFile().toStdString());
    ASSERT_TRUE(lida.lida) << lida.saida;
    // Row 1 holds the field names, so the first record is in row 2. AGENCIA must keep its leading
    // zeros; stored as a number, "0012" would come back as 12.
    EXPECT_EQ(lida["D2"].valor, "0012");
    EXPECT_EQ(lida["J2"].valor, "12.5");
}

TEST_F(ExportacaoPlanilha, WithNoProgramForXlsxTheClerkIsToldAndWhereTheFileIs) {
    // RegistraPrograma() is not called here, which is what sends the export down the path that
    // shows a box instead of opening the file.
    ExportaExcel(nullptr, *cheques, false, QStringLiteral("cheques"));
    EXPECT_TRUE(abertos.abertos.empty());
    const QStringList arquivos = Documentos();
    ASSERT_EQ(arquivos.size(), 1);
    ASSERT_EQ(caixas.caixas.size(), 1u);
    EXPECT_EQ(caixas.caixas[0].tipo, CaixaPedida::Informacao);
    EXPECT_TRUE(caixas.caixas[0].texto.startsWith(QStringLiteral("Versão do excel incompatível")));
    EXPECT_TRUE(caixas.caixas[0].texto.contains(
        QDir::toNativeSeparators(casa.file(QStringLiteral("Documentos/")) + arquivos[0])))
        << caixas.caixas[0].texto.toStdString();
}

TEST_F(ExportacaoPlanilha, ANamedSaveAddsTheExtensionAndOpensNothing) {
    // With true, the last argument is the target path itself, not the start of a dated name:
    // "registro" becomes "registro.xlsx" in the data folder.
    ExportaExcel(nullptr, *cheques, true, dados.file(QStringLiteral("registro")));
    EXPECT_TRUE(caixas.caixas.empty());
    EXPECT_TRUE(abertos.abertos.empty());
    const auto lida = morvane::testing::LePlanilha(dados.folder.file("registro.xlsx"));
    ASSERT_TRUE(lida.lida) << lida.saida;
    EXPECT_EQ(lida["A1"].valor, "CMC7");
}

TEST_F(ExportacaoPlanilha, FailuresGoToTheErrorBoxAndLeaveNoFile) {
    RegistraPrograma();
    // A folder already bearing the target name makes the save fail, whatever rights the user
    // running the test has.
    QDir(dados.path()).mkdir(QStringLiteral("pasta.xlsx"));
    ExportaExcel(nullptr, *cheques, true, dados.file(QStringLiteral("pasta.xlsx")));
    // Closed only after the first export, so that the first box can come from the folder alone and
    // the second from the closed table.
    cheques->close();
    ExportaExcel(nullptr, *cheques, false, QStringLiteral("cheques"));

    ASSERT_EQ(caixas.caixas.size(), 2u);
    EXPECT_EQ(caixas.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_TRUE(caixas.caixas[0].texto.contains(QStringLiteral("É uma pasta")))
        << caixas.caixas[0].texto.toStdString();
    EXPECT_EQ(caixas.caixas[1].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas.caixas[1].texto,
              QStringLiteral("tbCheques: Cannot perform this operation on a closed dataset."));
    EXPECT_TRUE(Documentos().isEmpty()) << Documentos().join(' ').toStdString();
    // The two table files and the folder made above are all that may remain; a partly written or
    // temporary workbook would show up as an extra name.
    EXPECT_EQ(dados.names(), (QStringList{QStringLiteral("Cheques.dbf"), QStringLiteral("Cheques.mdx"),
                                          QStringLiteral("pasta.xlsx")}));
    // A program is registered in this test, so an empty list means the failures stopped the
    // opening, not the lack of a program.
    EXPECT_TRUE(abertos.abertos.empty());
}

} // namespace
