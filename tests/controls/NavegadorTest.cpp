#include <QAbstractButton>
#include <QMetaEnum>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/QtGTest.h"
#include "tests/support/TableFixture.h"

#include "app/NavegavelDoDataset.h"
#include "controls/Navegador.h"

// Failure messages name the button.
inline void PrintTo(Navegador::Botao b, std::ostream* saida) {
    *saida << QMetaEnum::fromType<Navegador::Botao>().valueToKey(static_cast<int>(b));
}

namespace {

using namespace morvane::data;
using namespace morvane::data::testing;
using Botao = Navegador::Botao;

constexpr Botao kTodos[] = {Botao::Primeiro, Botao::Anterior, Botao::Proximo, Botao::Ultimo,
                            Botao::Inserir,  Botao::Apagar,   Botao::Editar,  Botao::Salvar,
                            Botao::Cancelar, Botao::Atualizar};

QString nomeDe(Botao b) {
    return QString::fromLatin1(QMetaEnum::fromType<Botao>().valueToKey(static_cast<int>(b)));
}

// The enabled buttons, left to right, by name.
QString ligados(const Navegador& nav) {
    QStringList nomes;
    for (Botao b : kTodos)
        if (nav.botao(b)->isEnabled()) nomes << nomeDe(b);
    return nomes.join(u' ');
}

// The deletion flag of a row as the file holds it, read without the dataset layer.
char marcaDeApagado(const std::string& arquivo, uint32_t recno) {
    std::ifstream in(arquivo, std::ios::binary);
    unsigned char cabecalho[12];
    in.read(reinterpret_cast<char*>(cabecalho), sizeof cabecalho);
    const unsigned tamanhoCabecalho = cabecalho[8] | cabecalho[9] << 8;
    const unsigned tamanhoLinha = cabecalho[10] | cabecalho[11] << 8;
    in.seekg(tamanhoCabecalho + std::streamoff(recno - 1) * tamanhoLinha);
    char marca = '?';
    in.get(marca);
    return marca;
}

// Three cheques whose deposit order is not their row order: rows 2, 1, 3 in the DEPOSITO order the
// register opens with, so the first row of the order is not the first row of the file.
class NavegadorTest : public TableFixture {
protected:
    uint32_t primeira = 0, meio = 0, ultima = 0;

    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
        meio = add(*cheques, {"A", 10, year_month_day{2026y / March / 10}, "MEIO"});
        primeira = add(*cheques, {"B", 20, year_month_day{2026y / March / 1}, "PRIMEIRA"});
        ultima = add(*cheques, {"C", 30, year_month_day{2026y / March / 20}, "ULTIMA"});
        cheques->first();
        ASSERT_EQ(cheques->recNo(), primeira);
    }

    // Errors and questions a navigator raised, recorded instead of shown (a modal box would wait
    // forever); a test that expects some takes them, any left over fails it.
    QStringList falhas;
    QStringList perguntas;
    bool resposta = false;

    void TearDown() override { EXPECT_EQ(falhas, QStringList()); }

    void liga(Navegador& nav, Dataset* tabela) {
        nav.setFalha([this](const std::exception& e) { falhas << QString::fromUtf8(e.what()); });
        nav.setConfirma([this](const QString& texto) {
            perguntas << texto;
            return resposta;
        });
        nav.setTabela(tabela ? std::make_unique<morvane::NavegavelDoDataset>(*tabela) : nullptr);
    }

    // The same three rows again in fresh files, the register open on its first row.
    void recomeca() {
        cheques->close();
        bancos->close();
        cheques->setOpenMode(OpenMode::ReadWrite);
        for (const char* arquivo : {"Cheques.dbf", "Cheques.mdx", "Bancos.dbf"})
            std::filesystem::remove(dir.file(arquivo));
        SetUp();
    }

    // Another program's view of the same files.
    std::unique_ptr<Dataset> outroPrograma() {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        t->open();
        return t;
    }

    void clica(Navegador& nav, Botao b) {
        QAbstractButton* botao = nav.botao(b);
        ASSERT_TRUE(botao->isEnabled()) << nomeDe(b).toStdString();
        QTest::mouseClick(botao, Qt::LeftButton);
    }
};

TEST_F(NavegadorTest, ButtonsFollowTheTableStateAndPosition) {
    const QString moves = QStringLiteral("Primeiro Anterior Proximo Ultimo");
    const struct {
        const char* caso;
        bool bancos; // the empty bank-rules table instead of the register
        std::function<void(Dataset&)> prepara;
        QString esperados;
    } casos[] = {
        {"closed", false, [](Dataset& t) { t.close(); }, ""},
        {"empty table", true, [](Dataset& t) { t.open(); }, "Inserir Editar Atualizar"},
        {"first row of the order, not of the file", false, [](Dataset& t) { t.first(); },
         "Proximo Ultimo Inserir Apagar Editar Atualizar"},
        {"back at the first row by Prior", false,
         [](Dataset& t) {
             t.next();
             t.prior();
         },
         "Proximo Ultimo Inserir Apagar Editar Atualizar"},
        {"middle row", false, [](Dataset& t) { t.next(); }, moves + " Inserir Apagar Editar Atualizar"},
        {"last row", false, [](Dataset& t) { t.last(); },
         "Primeiro Anterior Inserir Apagar Editar Atualizar"},
        {"last row reached by Next", false,
         [](Dataset& t) {
             t.next();
             t.next();
         },
         "Primeiro Anterior Inserir Apagar Editar Atualizar"},
        {"the last row deleted: the one before is last", false,
         [](Dataset& t) {
             t.last();
             t.deleteRecord();
         },
         "Primeiro Anterior Inserir Apagar Editar Atualizar"},
        {"only row", true,
         [](Dataset& t) {
             t.open();
             t.insert();
             t.fieldByName("BANCO").setAsString("001");
             t.post();
         },
         "Inserir Apagar Editar Atualizar"},
        {"editing the middle row", false,
         [](Dataset& t) {
             t.next();
             t.edit();
         },
         moves + " Inserir Apagar Salvar Cancelar Atualizar"},
        {"editing the first row", false, [](Dataset& t) { t.edit(); },
         "Proximo Ultimo Inserir Apagar Salvar Cancelar Atualizar"},
        {"inserting", false, [](Dataset& t) { t.insert(); },
         moves + " Inserir Apagar Salvar Cancelar Atualizar"},
        {"insert cancelled", false,
         [](Dataset& t) {
             t.last();
             t.insert();
             t.cancel();
         },
         "Primeiro Anterior Inserir Apagar Editar Atualizar"},
        {"read-only, middle row", false,
         [](Dataset& t) {
             t.close();
             t.setOpenMode(OpenMode::ReadOnly);
             t.open();
             t.next();
         },
         moves},
        {"closed after moving", false,
         [](Dataset& t) {
             t.next();
             t.close();
         },
         ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        recomeca();
        Dataset& tabela = c.bancos ? *bancos : *cheques;
        Navegador nav;
        liga(nav, &tabela);
        c.prepara(tabela); // the navigator hears of it as it happens
        EXPECT_EQ(ligados(nav), c.esperados);
        // A navigator bound afterwards sees the same.
        Navegador depois;
        liga(depois, &tabela);
        EXPECT_EQ(ligados(depois), c.esperados);
    }
}

TEST_F(NavegadorTest, WithoutATableOrAfterLettingGoEverythingIsDisabled) {
    Navegador nav;
    EXPECT_EQ(ligados(nav), "");
    nav.setTabela(std::make_unique<morvane::NavegavelDoDataset>(*cheques));
    EXPECT_NE(ligados(nav), "");
    nav.setTabela(nullptr);
    EXPECT_EQ(ligados(nav), "");
    cheques->next(); // no longer heard
    EXPECT_EQ(ligados(nav), "");
}

TEST_F(NavegadorTest, MoveButtonsWalkTheCurrentOrder) {
    const struct {
        Botao botao;
        bool deOndeUltima; // start on the last row instead of the first
        uint32_t destino;
    } casos[] = {
        {Botao::Proximo, false, meio},
        {Botao::Ultimo, false, ultima},
        {Botao::Anterior, true, meio},
        {Botao::Primeiro, true, primeira},
    };
    Navegador nav;
    liga(nav, cheques.get());
    for (const auto& c : casos) {
        SCOPED_TRACE(nomeDe(c.botao).toStdString());
        c.deOndeUltima ? cheques->last() : cheques->first();
        clica(nav, c.botao);
        EXPECT_EQ(cheques->recNo(), c.destino);
    }
}

TEST_F(NavegadorTest, EditPostCancelAndInsertChangeTheRow) {
    Navegador nav;
    liga(nav, cheques.get());
    Field& emitente = cheques->fieldByName("EMITENTE");

    clica(nav, Botao::Editar);
    EXPECT_EQ(cheques->state(), DatasetState::Edit);
    emitente.setAsString("SALVO");
    clica(nav, Botao::Salvar);
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    EXPECT_EQ(outroPrograma()->rowTexts(primeira).back(), "SALVO");

    clica(nav, Botao::Editar);
    emitente.setAsString("DESCARTADO");
    clica(nav, Botao::Cancelar);
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    EXPECT_EQ(emitente.asString(), "SALVO");
    EXPECT_EQ(outroPrograma()->rowTexts(primeira).back(), "SALVO");

    clica(nav, Botao::Inserir);
    EXPECT_EQ(cheques->state(), DatasetState::Insert);
    fill(*cheques, {"D", 40, year_month_day{2026y / March / 30}, "NOVA"});
    clica(nav, Botao::Salvar);
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    EXPECT_EQ(cheques->recNo(), 4u);
    EXPECT_EQ(walk(*cheques, "EMITENTE"), (std::vector<std::string>{"SALVO", "MEIO", "ULTIMA", "NOVA"}));
}

TEST_F(NavegadorTest, RefreshShowsWhatAnotherProgramWrote) {
    Navegador nav;
    liga(nav, cheques.get());
    auto outro = outroPrograma();
    ASSERT_TRUE(outro->moveToRecNo(primeira));
    outro->edit();
    outro->fieldByName("EMITENTE").setAsString("MUDADO LA");
    outro->post();
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "PRIMEIRA");
    clica(nav, Botao::Atualizar);
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "MUDADO LA");
}

TEST_F(NavegadorTest, DeleteAsksFirstAndMarksTheRowInTheFile) {
    Navegador nav;
    liga(nav, cheques.get());
    cheques->next();

    clica(nav, Botao::Apagar); // Cancel
    EXPECT_EQ(perguntas, QStringList{"Delete record?"});
    EXPECT_EQ(cheques->recNo(), meio);
    EXPECT_EQ(marcaDeApagado(cheques->fileName(), meio), ' ');

    resposta = true;
    clica(nav, Botao::Apagar); // OK
    EXPECT_EQ(perguntas.size(), 2);
    EXPECT_EQ(marcaDeApagado(cheques->fileName(), meio), '*');
    EXPECT_NE(cheques->recNo(), meio);
    EXPECT_EQ(walk(*cheques, "EMITENTE"), (std::vector<std::string>{"PRIMEIRA", "ULTIMA"}));
}

TEST_F(NavegadorTest, LockedRowGoesToTheErrorHookAndStaysOutOfEditing) {
    Navegador nav;
    liga(nav, cheques.get());
    auto outro = outroPrograma();
    ASSERT_TRUE(outro->moveToRecNo(primeira));
    outro->edit(); // holds the row's lock

    clica(nav, Botao::Editar);
    EXPECT_EQ(std::exchange(falhas, {}), QStringList{"Record locked."});
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    EXPECT_EQ(ligados(nav), "Proximo Ultimo Inserir Apagar Editar Atualizar");
}

TEST_F(NavegadorTest, AntesDeAgirComesBeforeTheAction) {
    Navegador nav;
    liga(nav, cheques.get());
    std::vector<std::pair<Botao, uint32_t>> ouvidos; // the button and the current row as it was heard
    QObject::connect(&nav, &Navegador::antesDeAgir, [&](Botao b) {
        ouvidos.emplace_back(b, cheques->recNo());
        // What a grid does here: the open editor's text into the field.
        if (b == Botao::Salvar) cheques->fieldByName("EMITENTE").setAsString("DO EDITOR");
    });

    clica(nav, Botao::Proximo);
    clica(nav, Botao::Editar);
    clica(nav, Botao::Salvar);
    EXPECT_EQ(ouvidos, (std::vector<std::pair<Botao, uint32_t>>{
                           {Botao::Proximo, primeira}, {Botao::Editar, meio}, {Botao::Salvar, meio}}));
    EXPECT_EQ(outroPrograma()->rowTexts(meio).back(), "DO EDITOR");
}

// A grid whose editor holds text the field refuses stops the action: the error is shown and the
// row stays in editing.
TEST_F(NavegadorTest, ErrorBeforeActingStopsTheAction) {
    Navegador nav;
    liga(nav, cheques.get());
    QObject::connect(&nav, &Navegador::antesDeAgir, [](Botao) {
        throw morvane::Error("'abc' is not a valid floating point value for field 'VALOR'");
    });
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("PENDENTE");

    clica(nav, Botao::Salvar);
    EXPECT_EQ(std::exchange(falhas, {}),
              QStringList{"'abc' is not a valid floating point value for field 'VALOR'"});
    EXPECT_EQ(cheques->state(), DatasetState::Edit);
    EXPECT_EQ(outroPrograma()->rowTexts(primeira).back(), "PRIMEIRA");
}

TEST(Navegador, TenHintedPictureButtonsLeftToRightWithoutFocus) {
    const char* dicas[] = {"Primeiro Registro", "Registro Anterior",  "Próximo Registro", "Último Registro",
                           "Novo Registro",     "Apagar Registro",    "Editar Registro",  "Salvar Registro",
                           "Cancelar Registro", "Atualizar Registros"};
    Navegador nav;
    nav.resize(383, 25);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    EXPECT_EQ(nav.height(), 25);
    int esquerda = -1;
    for (size_t i = 0; i < std::size(kTodos); ++i) {
        QAbstractButton* b = nav.botao(kTodos[i]);
        SCOPED_TRACE(dicas[i]);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(dicas[i]));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->height(), 25);
        EXPECT_GT(b->x(), esquerda);
        esquerda = b->x();
        // The picture comes from the library's resources: a missing one draws nothing.
        const QImage figura = b->icon().pixmap(QSize(16, 16)).toImage();
        ASSERT_FALSE(figura.isNull());
        bool algoDesenhado = false;
        for (int y = 0; y < figura.height() && !algoDesenhado; ++y)
            for (int x = 0; x < figura.width() && !algoDesenhado; ++x)
                algoDesenhado = qAlpha(figura.pixel(x, y)) > 0;
        EXPECT_TRUE(algoDesenhado);
    }
    EXPECT_GE(nav.botao(Botao::Atualizar)->geometry().right(), 383 - 5); // the row fills the width
}

} // namespace
