// The banks page driven by the keyboard as a clerk drives it: adding a row with Down and dropping it
// with Up, typing a rule and moving away, deleting with Ctrl+Delete, the values the fields refuse,
// Enter and Escape in a cell, a row another program holds locked. The file is read back byte by
// byte, by a reader of its own.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/GradeDados.h"
#include "app/PaginaBancos.h"
#include "cadastro/RegrasBanco.h"
#include "cadastro/Tables.h"
#include "cmc7/LinhaSuperior.h"
#include "controls/Navegador.h"
#include "data/Dataset.h"
#include "lib/Errors.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"

namespace {

using morvane::data::Dataset;
using morvane::data::DatasetState;
namespace bancos = morvane::cadastro::bancos;

// One row of a .dbf as its bytes say: the deletion flag and each field's text (blanks around it
// removed: numbers stand right-aligned), read without the dataset layer.
struct LinhaDoArquivo {
    bool apagada = false;
    std::map<std::string, std::string> campos;
};

std::vector<LinhaDoArquivo> LeArquivo(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    const auto u16 = [&](int p) { return uint8_t(b[p]) | uint8_t(b[p + 1]) << 8; };
    const uint32_t linhas =
        uint8_t(b[4]) | uint8_t(b[5]) << 8 | uint8_t(b[6]) << 16 | uint32_t(uint8_t(b[7])) << 24;
    const int cabecalho = u16(8), tamanho = u16(10);
    struct Campo {
        std::string nome;
        int inicio, largura;
    };
    std::vector<Campo> campos;
    for (int p = 32, inicio = 1; p < cabecalho && b[p] != 0x0D; p += 32) {
        const int largura = uint8_t(b[p + 16]);
        campos.push_back({std::string(b.constData() + p, strnlen(b.constData() + p, 11)), inicio, largura});
        inicio += largura;
    }
    std::vector<LinhaDoArquivo> saida;
    for (uint32_t r = 0; r < linhas; ++r) {
        const char* linha = b.constData() + cabecalho + r * tamanho;
        LinhaDoArquivo l;
        l.apagada = linha[0] == '*';
        for (const Campo& c : campos) {
            std::string t(linha + c.inicio, c.largura);
            t.erase(t.find_last_not_of(' ') + 1);
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            l.campos[c.nome] = t;
        }
        saida.push_back(l);
    }
    return saida;
}

class GradeBancosTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        tb_ = morvane::cadastro::makeBancosTable();
        tb_->setFilePath(Pasta());
    }
    void TearDown() override {
        janela_.reset();
        tb_->close();
    }

    std::string Pasta() const { return pasta_.path().toStdString() + '/'; }
    QString Arquivo() const { return pasta_.filePath(QStringLiteral("Bancos.dbf")); }

    // The table with these bank codes, and the page on it in a window with one other control.
    void Abre(std::initializer_list<const char*> codigos) {
        tb_->open();
        for (const char* c : codigos) {
            tb_->insert();
            tb_->fieldByName(bancos::BANCO).setAsString(c);
            tb_->fieldByName(bancos::TAMANHO).setAsInteger(10);
            tb_->post();
        }
        tb_->first();
        janela_ = std::make_unique<QWidget>();
        auto* coluna = new QVBoxLayout(janela_.get());
        pagina_ = new PaginaBancos(*tb_, janela_.get());
        coluna->addWidget(pagina_);
        outro_ = new QLineEdit(janela_.get());
        outro_->setObjectName(QStringLiteral("outro"));
        coluna->addWidget(outro_);
        janela_->resize(420, 380);
        janela_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
        Grade()->setFocus();
        Grade()->setCurrentIndex(Grade()->model()->index(0, 0));
    }

    GradeDados* Grade() const { return pagina_->DBGrid1; }
    int Linhas() const { return Grade()->model()->rowCount(); }
    int LinhaAtual() const { return Grade()->currentIndex().row(); }
    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(tecla), mods);
    }
    // Each key to the control that has the focus when it is pressed, as a keyboard sends it.
    void Digita(const char* texto) {
        for (const char* c = texto; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    void Celula(int linha, int coluna) { Grade()->setCurrentIndex(Grade()->model()->index(linha, coluna)); }
    bool FocoNaGrade() const {
        QWidget* w = QApplication::focusWidget();
        return w && (w == Grade() || Grade()->isAncestorOf(w));
    }

    QTemporaryDir pasta_;
    std::unique_ptr<Dataset> tb_;
    std::unique_ptr<QWidget> janela_;
    PaginaBancos* pagina_ = nullptr;
    QLineEdit* outro_ = nullptr;
    MensageiroFalso caixas_;
};

TEST_F(GradeBancosTest, PageShowsTheFiveTitledColumns) {
    Abre({"001"});
    QStringList titulos;
    for (int c = 0; c < Grade()->model()->columnCount(); ++c)
        titulos << Grade()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos, (QStringList{"Banco", "Nome", "Razão", "Tamanho", "Calcular"}));
    EXPECT_EQ(Grade()->columnWidth(2), 50);
    EXPECT_EQ(Grade()->columnWidth(3), 50);
    EXPECT_EQ(pagina_->GroupBox1->title(),
              QStringLiteral("Bancos com número de Conta diferente na linha superior "));
    EXPECT_EQ(Grade()->model()->data(Grade()->model()->index(0, 3)).toString(), QStringLiteral("10"));
}

TEST_F(GradeBancosTest, DownOnTheLastRowAddsOneThatUpDropsWhileEmpty) {
    Abre({"001", "237"});
    Tecla(Qt::Key_Down);
    EXPECT_EQ(LinhaAtual(), 1);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    Tecla(Qt::Key_Down);
    EXPECT_EQ(Linhas(), 3);
    EXPECT_EQ(LinhaAtual(), 2);
    EXPECT_EQ(tb_->state(), DatasetState::Insert);
    EXPECT_EQ(Grade()->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    Tecla(Qt::Key_Down); // still empty: nothing more
    EXPECT_EQ(Linhas(), 3);
    Tecla(Qt::Key_Up);
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(LinhaAtual(), 1);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_EQ(LeArquivo(Arquivo()).size(), 2u);

    // Insert starts a new row at the current line; Escape drops it.
    Tecla(Qt::Key_Insert);
    EXPECT_EQ(Linhas(), 3);
    EXPECT_EQ(LinhaAtual(), 1);
    EXPECT_EQ(Grade()->modelo()->linhaNova(), 1);
    EXPECT_EQ(Grade()->model()->data(Grade()->model()->index(2, 0)).toString(), QStringLiteral("237"));
    Tecla(Qt::Key_Escape);
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(LinhaAtual(), 1);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);

    // Leaving the grid drops an untouched new row too.
    Tecla(Qt::Key_Down);
    EXPECT_EQ(Linhas(), 3);
    outro_->setFocus();
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GradeBancosTest, TypingACodeAndMovingAwayWritesTheRow) {
    Abre({"237"});
    Tecla(Qt::Key_Down);
    ASSERT_EQ(tb_->state(), DatasetState::Insert);
    Digita("001"); // any character starts editing the cell
    EXPECT_TRUE(Grade()->editorAberto());
    Tecla(Qt::Key_Up);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_FALSE(Grade()->editorAberto());
    const auto linhas = LeArquivo(Arquivo());
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].campos.at("BANCO"), "001");
    EXPECT_FALSE(linhas[1].apagada);
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(LinhaAtual(), 0);

    // Up from the first row, with nowhere to go, writes the row all the same.
    Celula(0, 1);
    Digita("Itau");
    Tecla(Qt::Key_Up);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_EQ(LeArquivo(Arquivo())[0].campos.at("NOME"), "Itau");
    EXPECT_TRUE(caixas_.caixas.empty());
}

// The navigator's "+" starts the new row in its first column, so the code typed next goes into
// "Banco" whatever column the clerk was in.
TEST_F(GradeBancosTest, NavigatorsNewRowStartsInTheFirstColumn) {
    Abre({"237"});
    Celula(0, 1);
    pagina_->DBNavigator1->botao(Navegador::Botao::Inserir)->click();
    ASSERT_EQ(tb_->state(), DatasetState::Insert);
    EXPECT_EQ(LinhaAtual(), Grade()->modelo()->linhaNova());
    EXPECT_EQ(Grade()->currentIndex().column(), 0);
    EXPECT_TRUE(FocoNaGrade());
    Digita("001");
    Tecla(Qt::Key_Return);
    EXPECT_EQ(tb_->fieldByName(bancos::BANCO).asString(), "001");
    EXPECT_EQ(tb_->fieldByName(bancos::NOME).asString(), "");
    tb_->post();
    const auto linhas = LeArquivo(Arquivo());
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].campos.at("BANCO"), "001");
    EXPECT_TRUE(caixas_.caixas.empty());
}

// The rule's own messages name the values as the columns are titled.
TEST_F(GradeBancosTest, RuleMessagesNameTheColumnsByTheirTitles) {
    const struct {
        int coluna;
        const char* digitado;
        CaixaPedida::Tipo tipo;
        const char* texto;
    } casos[] = {
        {2, "7a", CaixaPedida::Erro, "Razão deve ter só dígitos: 7a."},
        {4, "x", CaixaPedida::Pergunta,
         "Calcular deve ser S (calcula o dígito da conta) ou N: x\n\nGravar assim mesmo?"},
    };
    Abre({"237"});
    caixas_.resposta = false;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        caixas_.caixas.clear();
        Celula(0, c.coluna);
        Digita(c.digitado);
        Tecla(Qt::Key_Return);
        pagina_->DBNavigator1->botao(Navegador::Botao::Salvar)->click();
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].tipo, c.tipo);
        EXPECT_EQ(caixas_.caixas[0].texto, QString::fromUtf8(c.texto));
        tb_->cancel();
    }
}

TEST_F(GradeBancosTest, CtrlDeleteAsksAndDeletesOnlyOnOk) {
    Abre({"001", "237", "341"});
    Celula(1, 0);
    caixas_.resposta = false;
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Pergunta);
    EXPECT_EQ(caixas_.caixas[0].texto, QStringLiteral("Delete record?"));
    EXPECT_EQ(Linhas(), 3);
    EXPECT_FALSE(LeArquivo(Arquivo())[1].apagada);

    caixas_.resposta = true;
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(caixas_.caixas.size(), 2u);
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(Grade()->model()->data(Grade()->model()->index(1, 0)).toString(), QStringLiteral("341"));
    const auto linhas = LeArquivo(Arquivo());
    ASSERT_EQ(linhas.size(), 3u) << "deleted rows stay in the file";
    EXPECT_TRUE(linhas[1].apagada);
    EXPECT_EQ(linhas[1].campos.at("BANCO"), "237");
    EXPECT_FALSE(linhas[0].apagada || linhas[2].apagada);
}

TEST_F(GradeBancosTest, TamanhoRefusesWhatTheFieldCannotHold) {
    struct Caso {
        const char* digitado;
        const char* erro;
    } casos[] = {
        {"40000", "40000 is not a valid value for field 'TAMANHO'. The allowed range is -32768 to 32767."},
        {"-40000", "-40000 is not a valid value for field 'TAMANHO'. The allowed range is -32768 to 32767."},
        {"1-2", "'1-2' is not a valid integer value for field 'TAMANHO'"},
        {"12345", "O valor 12345 não cabe no campo Tamanho (de -999 a 9999)."},
    };
    Abre({"001"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        caixas_.caixas.clear();
        Celula(0, 3);
        Digita(c.digitado);
        Tecla(Qt::Key_Return);
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
        EXPECT_EQ(caixas_.caixas[0].texto, QString::fromUtf8(c.erro));
        // The editor stays on the refused text and the row in editing; the file is untouched.
        EXPECT_TRUE(Grade()->editorAberto());
        EXPECT_EQ(tb_->state(), DatasetState::Edit);
        EXPECT_EQ(LeArquivo(Arquivo())[0].campos.at("TAMANHO"), "10");
        Tecla(Qt::Key_Escape); // the cell
        Tecla(Qt::Key_Escape); // the row
        EXPECT_FALSE(Grade()->editorAberto());
        EXPECT_EQ(tb_->state(), DatasetState::Browse);
    }
    // Letters never reach a number cell.
    Celula(0, 3);
    Digita("a7b");
    Tecla(Qt::Key_Return);
    tb_->post();
    EXPECT_EQ(LeArquivo(Arquivo())[0].campos.at("TAMANHO"), "7");
}

// A real error box is modal and takes the focus from the editor while it is open; the delegate then
// commits and closes the editor again from inside the box. The refusal still decides: the editor
// stays open on the refused text.
TEST_F(GradeBancosTest, ARefusalsBoxTakingTheFocusLeavesTheEditorOpenOnTheText) {
    Abre({"001"});
    caixas_.enquantoMostra = [this] {
        outro_->setFocus();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (int vez = 0; vez < 2; ++vez) { // the second Enter meets the editor the first one left
        SCOPED_TRACE(vez);
        caixas_.caixas.clear();
        if (vez == 0) {
            Celula(0, 3);
            Digita("40000");
        } else {
            Grade()->editor()->setFocus();
        }
        Tecla(Qt::Key_Return);
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        ASSERT_TRUE(Grade()->editorAberto());
        EXPECT_EQ(qobject_cast<QLineEdit*>(Grade()->editor())->text(), QStringLiteral("40000"));
        EXPECT_EQ(tb_->state(), DatasetState::Edit);
    }
    caixas_.enquantoMostra = nullptr;
    Grade()->editor()->setFocus();
    Tecla(Qt::Key_Escape);
    Tecla(Qt::Key_Escape);
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_EQ(LeArquivo(Arquivo())[0].campos.at("TAMANHO"), "10");
}

TEST_F(GradeBancosTest, CalcularTakesAnyCharacterButOnlyCapitalSAsksForTheDigit) {
    struct Caso {
        const char* dv;
        size_t largura;
    } casos[] = {{"s", 10}, {"S", 11}, {"N", 10}};
    const std::string banda = "001234510180001235500000123455";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.dv);
        janela_.reset();
        tb_->close();
        QFile::remove(Arquivo());
        Abre({"001"});
        Celula(0, 4);
        Digita(c.dv);
        EXPECT_NE(qobject_cast<QComboBox*>(Grade()->editor()), nullptr) << "a drop-down of S and N";
        Tecla(Qt::Key_Return);
        EXPECT_FALSE(Grade()->editorAberto());
        tb_->post();
        EXPECT_EQ(LeArquivo(Arquivo())[0].campos.at("DV"), c.dv);
        EXPECT_EQ(morvane::ContaCorrigida(banda, morvane::cadastro::RegrasDe(*tb_)).size(), c.largura);
        // Stored all the same, but whoever typed "s" is asked first: it asks for no digit.
        ASSERT_EQ(caixas_.caixas.size(), c.dv == std::string("s") ? 1u : 0u);
        if (!caixas_.caixas.empty()) {
            EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Pergunta);
            // Named as the column is titled.
            EXPECT_EQ(caixas_.caixas[0].texto,
                      QStringLiteral(
                          "Calcular deve ser S (calcula o dígito da conta) ou N: s\n\nGravar assim mesmo?"));
        }
        caixas_.caixas.clear();
    }
}

// The page judges a rule as morvane-cli bancos does: an error keeps the row in editing and unwritten,
// a warning asks, and Cancel keeps the row in editing too.
TEST_F(GradeBancosTest, RuleChecksOfTheCommandLineApplyBeforeTheRowIsWritten) {
    Abre({"237"});
    Tecla(Qt::Key_Down);
    Digita("1");
    Tecla(Qt::Key_Up);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_TRUE(caixas_.caixas[0].texto.startsWith(QStringLiteral("O código do banco deve ter três dígitos")))
        << caixas_.caixas[0].texto.toStdString();
    EXPECT_EQ(tb_->state(), DatasetState::Insert);
    EXPECT_EQ(LinhaAtual(), 1) << "the grid stays on the refused row";
    EXPECT_EQ(Grade()->selectionModel()->selectedIndexes(), QModelIndexList{Grade()->currentIndex()});
    EXPECT_EQ(LeArquivo(Arquivo()).size(), 1u);

    tb_->fieldByName(bancos::BANCO).setAsString("237");
    caixas_.caixas.clear();
    caixas_.resposta = false;
    EXPECT_THROW(tb_->post(), morvane::SilentAbort);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Pergunta);
    EXPECT_TRUE(caixas_.caixas[0].texto.contains(QStringLiteral("237")))
        << caixas_.caixas[0].texto.toStdString();
    EXPECT_EQ(tb_->state(), DatasetState::Insert);
    EXPECT_EQ(LeArquivo(Arquivo()).size(), 1u);

    caixas_.resposta = true;
    tb_->post();
    EXPECT_EQ(LeArquivo(Arquivo()).size(), 2u);
}

TEST_F(GradeBancosTest, EnterTogglesTheEditorAndEscapeUndoesTheCellThenTheRow) {
    Abre({"001"});
    Celula(0, 1);
    Tecla(Qt::Key_Return);
    EXPECT_TRUE(Grade()->editorAberto());
    EXPECT_TRUE(FocoNaGrade());
    EXPECT_EQ(QApplication::focusWidget(), Grade()->editor());
    EXPECT_EQ(tb_->state(), DatasetState::Browse) << "opening the editor changes nothing yet";
    Tecla(Qt::Key_Return);
    EXPECT_FALSE(Grade()->editorAberto());
    EXPECT_TRUE(FocoNaGrade());

    // Typed and taken with Tab: the field holds it, the next cell's editor is open.
    Digita("Banco do Brasil");
    Tecla(Qt::Key_Tab);
    EXPECT_EQ(tb_->fieldByName(bancos::NOME).asString(), "Banco do Brasil");
    EXPECT_EQ(Grade()->currentIndex().column(), 2);
    Tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Grade()->currentIndex().column(), 1);
    Tecla(Qt::Key_Tab);
    EXPECT_EQ(Grade()->currentIndex().column(), 2);
    Digita("77");
    Tecla(Qt::Key_Escape); // the typing in this cell
    EXPECT_FALSE(Grade()->editorAberto());
    EXPECT_TRUE(tb_->fieldByName(bancos::RAZAO).asString().empty());
    EXPECT_EQ(tb_->state(), DatasetState::Edit);
    EXPECT_EQ(Grade()->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
    Tecla(Qt::Key_Escape); // the row
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_TRUE(tb_->fieldByName(bancos::NOME).asString().empty());
    EXPECT_TRUE(LeArquivo(Arquivo())[0].campos.at("NOME").empty());
    EXPECT_TRUE(FocoNaGrade());
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GradeBancosTest, RowLockedByAnotherProgramIsNotEdited) {
    Abre({"001", "237"});
    const std::string pasta = Pasta();
    morvane::data::testing::ChildProcess outro([pasta](morvane::data::testing::ChildProcess& eu) {
        auto tb = morvane::cadastro::makeBancosTable();
        tb->setFilePath(pasta);
        tb->open();
        tb->last();
        tb->edit(); // holds the lock of row 2
        eu.signal();
        eu.waitForParent();
    });
    ASSERT_TRUE(outro.waitForChild());
    Celula(1, 1);
    Digita("x");
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].texto, QStringLiteral("Record locked."));
    EXPECT_EQ(tb_->state(), DatasetState::Browse);
    EXPECT_FALSE(Grade()->editorAberto());
    EXPECT_EQ(Grade()->model()->data(Grade()->model()->index(1, 1)).toString(), QString());
    EXPECT_EQ(outro.finish(), 0);

    // Free again: the same typing changes the row.
    caixas_.caixas.clear();
    Digita("x");
    EXPECT_EQ(tb_->state(), DatasetState::Edit);
    EXPECT_TRUE(caixas_.caixas.empty());
}

} // namespace
