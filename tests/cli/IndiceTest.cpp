// The register's index against other programs: verificar while another process appends, reindexar
// over a damaged or redefined index, an index that another dBase program left behind its rows, and a
// register another program made with other fields.
#include "tests/support/ChildProcess.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/LeitorXlsx.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/DbfFile.h"

using namespace morvane;
using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::ChildProcess;
using morvane::data::testing::readBytes;
using morvane::data::testing::writeBytes;

namespace {

const std::string kPrograma = MORVANE_BINARY_DIR "/cli/morvane-cli";
constexpr std::size_t kCabecalho = 449, kLinha = 160;

using Bytes = std::vector<unsigned char>;

uint32_t U32(const Bytes& b, std::size_t em) {
    return uint32_t(b[em]) | uint32_t(b[em + 1]) << 8 | uint32_t(b[em + 2]) << 16 | uint32_t(b[em + 3]) << 24;
}
void Poe32(Bytes& b, std::size_t em, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[em + std::size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
}

bool Contem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

class Indice : public ComandoEmTeste {
protected:
    // 300 rows: DEPOSITO with a root above its leaves.
    void SetUp() override {
        std::string csv = "CMC7,BANCO,VALOR,DEPOSITO,INCLUSAO\n";
        for (int i = 0; i < 300; ++i)
            csv.append("B")
                .append(std::to_string(i))
                .append(",001,")
                .append(std::to_string(i % 40))
                .append(",2024-01-")
                .append(std::to_string(10 + i % 20))
                .append(",2024-02-01\n");
        ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);
    }

    // The program itself, for what it writes on its own error output.
    Resultado Roda(const std::string& argumentos) {
        const std::string linha = "'" + kPrograma + "' --pasta '" + pasta.path() + "' " + argumentos +
                                  " < /dev/null > '" + Arquivo("out") + "' 2> '" + Arquivo("err") + "'";
        const int status = std::system(linha.c_str());
        const auto le = [](const std::string& caminho) {
            std::ifstream f(caminho, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        };
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, le(Arquivo("out")), le(Arquivo("err"))};
    }

    // Where DEPOSITO's root lies in the index file.
    std::size_t RaizDoDeposito(const Bytes& mdx) {
        return std::size_t(U32(mdx, std::size_t(U32(mdx, 544)) * 512)) * 512;
    }
};

// Whatever the other process does, verificar reads nothing outside what it sized, finds nothing wrong
// in a sound register and says when rows came in during the check (run it under AddressSanitizer).
TEST_F(Indice, VerificarWhileAnotherProcessAppends) {
    const std::string feito = Arquivo("feito");
    ChildProcess gravador([&](ChildProcess& self) {
        auto t = cadastro::makeChequesTable();
        t->setFilePath(pasta.path() + "/");
        t->open();
        self.signal();
        for (int i = 0; i < 4000; ++i) {
            t->insert();
            t->fieldByName("CMC7").setAsString(std::string("N").append(std::to_string(i)));
            t->fieldByName("VALOR").setAsFloat(i % 97);
            t->post();
        }
        t->close();
        std::ofstream(feito) << "x";
    });
    ASSERT_TRUE(gravador.waitForChild());
    int rodadas = 0;
    for (; rodadas < 300 && (rodadas < 5 || !std::filesystem::exists(feito)); ++rodadas) {
        const Resultado r = Executa({"verificar"});
        ASSERT_EQ(r.codigo, SaidaOk) << "rodada " << rodadas << "\n" << r.out << r.err;
        EXPECT_FALSE(Contem(r.out, "PROBLEMA")) << r.out;
        // "1 linha acrescentada" or "N linhas acrescentadas", when present, after the line of the
        // rows checked.
        const std::size_t acrescentadas = r.out.find(" acrescentada");
        if (acrescentadas != std::string::npos) {
            EXPECT_LT(r.out.find(" linhas ("), acrescentadas) << r.out;
        }
    }
    EXPECT_EQ(gravador.finish(), 0);
    const Resultado r = Executa({"verificar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    EXPECT_TRUE(Contem(r.out, "Cheques.dbf: 4300 linhas (0 excluídas)\n")) << r.out;
    EXPECT_FALSE(Contem(r.out, "acrescentada")) << r.out;
}

// A new index from the rows alone: no damage of the old one stops reindexar, and until then the
// other commands work on (listar computes the order, gravar builds the tags again first).
TEST_F(Indice, ReindexarMendsADamagedIndex) {
    const Bytes sao = readBytes(Arquivo("Cheques.mdx"));
    const struct {
        const char* dano;
        std::function<void(Bytes&)> aplica;
    } casos[] = {
        {"um nó que aponta para si mesmo",
         [&](Bytes& b) { Poe32(b, RaizDoDeposito(b) + 8, uint32_t(RaizDoDeposito(b) / 512)); }},
        {"uma contagem de chaves impossível", [&](Bytes& b) { Poe32(b, RaizDoDeposito(b), 99999); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dano);
        Bytes b = sao;
        c.aplica(b);
        writeBytes(Arquivo("Cheques.mdx"), b);
        Resultado r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaInvalida) << r.out;
        EXPECT_TRUE(Contem(r.out, "Cheques.mdx: PROBLEMA: etiqueta DEPOSITO: ")) << r.out;
        r = Executa({"listar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 301);

        r = Executa({"reindexar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(r.out, "etiquetas refeitas a partir de 300 linhas: DEPOSITO INCLUSAO BANCO VALOR\n");
        r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    }
    // The same damage met by a writer: it builds the tags again before it records.
    Bytes b = sao;
    Poe32(b, RaizDoDeposito(b), 99999);
    writeBytes(Arquivo("Cheques.mdx"), b);
    const Resultado r = Roda("gravar --banda '" + kBanda + "'");
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_TRUE(Contem(r.err, "morvane-cli: etiquetas do índice refeitas a partir das linhas (")) << r.err;
    EXPECT_EQ(Executa({"verificar"}).codigo, SaidaOk);
}

// Another program changed the expression of a tag: verificar says so, reindexar gives the tag the
// register's definition back.
TEST_F(Indice, ReindexarGivesBackTheRegistersDefinitions) {
    Bytes b = readBytes(Arquivo("Cheques.mdx"));
    const std::string outra = "DTOS(INCLUSAO)";
    std::copy(outra.begin(), outra.end(), b.begin() + long(U32(b, 544)) * 512 + 24); // DEPOSITO's expression
    writeBytes(Arquivo("Cheques.mdx"), b);
    Resultado r = Executa({"verificar"});
    EXPECT_EQ(r.codigo, SaidaInvalida) << r.out;
    EXPECT_TRUE(
        Contem(r.out, "Cheques.mdx: PROBLEMA: a etiqueta DEPOSITO tem a expressão DTOS(INCLUSAO); o registro "
                      "usa DTOS(DEPOSITO) (reindexar a refaz)\n"))
        << r.out;

    r = Executa({"reindexar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.out, "etiquetas refeitas a partir de 300 linhas: DEPOSITO INCLUSAO BANCO VALOR\n"
                     "etiqueta DEPOSITO (DTOS(INCLUSAO)) refeita com a definição do registro\n");
    r = Executa({"verificar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    const std::string lista = Lista("DEPOSITO");
    EXPECT_EQ(lista.substr(kCabecalhoDoRegistro.size(), 4), "B0,,");
    EXPECT_TRUE(Contem(lista.substr(lista.size() - 40), "2024-01-29")) << lista.substr(lista.size() - 40);
}

// Rows another program appended behind the index's back: the next command that opens the register
// for writing builds the tags again and says so on its error output, once.
TEST_F(Indice, GravarSaysItBuiltTheTagsAgain) {
    Bytes b = readBytes(Arquivo("Cheques.dbf"));
    ASSERT_EQ(b.size(), kCabecalho + 300 * kLinha + 1);
    Bytes linha(b.begin() + kCabecalho, b.begin() + kCabecalho + kLinha);
    linha[1] = 'Z';
    b.pop_back();
    b.insert(b.end(), linha.begin(), linha.end());
    b.push_back(0x1A);
    Poe32(b, 4, 301);
    writeBytes(Arquivo("Cheques.dbf"), b);

    Resultado r = Roda("gravar --banda '" + kBanda + "'");
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.err,
              "morvane-cli: etiquetas do índice refeitas a partir das linhas (a etiqueta DEPOSITO tem 300 "
              "chaves para 301 linhas)\n");
    r = Roda("gravar --banda '" + kBanda + "'");
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.err, "");
    r = Executa({"verificar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    EXPECT_TRUE(Contem(r.out, "Cheques.dbf: 302 linhas (0 excluídas)\n")) << r.out;
}

// The bands (column A) of a listing, in order.
std::vector<std::string> Bandas(const std::string& csv) {
    std::vector<std::string> bandas;
    std::istringstream linhas(csv);
    std::string linha;
    std::getline(linhas, linha); // the header
    while (std::getline(linhas, linha))
        bandas.push_back(linha.substr(0, linha.find(',')));
    return bandas;
}

// Another dBase program changes one row's deposit date and another's value in place, without keeping
// the index, on the day of the index's last write (so the opening sees no sign of it). The readers say
// so and list those rows where their values put them; recording those cheques again leaves each row
// once in every order, and the index sound.
TEST(RegistroDeOutroPrograma, LinhasMudadasSemOIndiceSaemUmaVezNoLugarDosValores) {
    morvane::data::testing::TempFolder pasta;
    const auto roda = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--pasta", pasta.path()});
        std::istringstream in;
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        return Resultado{codigo, out.str(), err.str()};
    };
    const std::string a = kBanda,
                      b = "<00123451<0180002230>500000123455:", c = "<00123452<0180002239>500000123455:";
    for (const auto& [banda, valor, deposito] :
         {std::tuple{a, "10", "2025-03-28"}, std::tuple{b, "20", "2025-04-10"},
          std::tuple{c, "30", "2025-05-01"}})
        ASSERT_EQ(roda({"gravar", "--banda", banda, "--valor", valor, "--deposito", deposito}).codigo,
                  SaidaOk);
    Bytes dbf = readBytes(pasta.file("Cheques.dbf"));
    const std::string data = "20300101", valor = "       40.00000000";
    std::copy(data.begin(), data.end(), dbf.begin() + kCabecalho + 84);            // row 1
    std::copy(valor.begin(), valor.end(), dbf.begin() + kCabecalho + kLinha + 66); // row 2
    writeBytes(pasta.file("Cheques.dbf"), dbf);

    const std::string avisoDoDeposito = "aviso: a linha 1 tem o depósito 01/01/2030 e a etiqueta DEPOSITO a "
                                        "guarda em 28/03/2025 (o índice não acompanhou uma alteração feita "
                                        "por outro programa); listada no lugar dos seus valores";
    const std::string avisoDoValor =
        "aviso: a linha 2 tem o valor 40.00 e a etiqueta VALOR a guarda em 20.00";
    const struct {
        std::vector<std::string> comando;
        std::vector<std::string> bandas;
        std::string aviso;
    } leituras[] = {
        {{"listar"}, {b, c, a}, avisoDoDeposito},
        {{"listar", "--ordem", "VALOR"}, {a, c, b}, avisoDoValor},
        {{"procurar", "00123"}, {b, c, a}, avisoDoDeposito},
        {{"procurar", "00123", "--ordem", "VALOR"}, {a, c, b}, avisoDoValor},
    };
    for (const auto& l : leituras) {
        SCOPED_TRACE(l.comando.back());
        const Resultado r = roda(l.comando);
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(Bandas(r.out), l.bandas);
        EXPECT_TRUE(Contem(r.err, l.aviso)) << r.err;
    }
    Resultado r = roda({"exportar", "--saida", pasta.file("antes.csv")});
    EXPECT_TRUE(Contem(r.err, avisoDoDeposito)) << r.err;
    std::ifstream antes(pasta.file("antes.csv"));
    EXPECT_EQ(Bandas(std::string(std::istreambuf_iterator<char>(antes), {})),
              (std::vector<std::string>{b, c, a}));

    // Recorded again with the clerk's values: the entry under the key the row had before goes.
    ASSERT_EQ(roda({"gravar", "--banda", a, "--valor", "10", "--deposito", "2025-03-28"}).codigo, SaidaOk);
    ASSERT_EQ(roda({"gravar", "--banda", b, "--valor", "20", "--deposito", "2025-04-10"}).codigo, SaidaOk);
    r = roda({"verificar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    EXPECT_TRUE(Contem(r.out, "resultado: sem problemas")) << r.out;
    for (const auto& [comando, bandas] :
         {std::pair{std::vector<std::string>{"listar"}, std::vector<std::string>{a, b, c}},
          std::pair{std::vector<std::string>{"listar", "--ordem", "VALOR"},
                    std::vector<std::string>{a, b, c}},
          std::pair{std::vector<std::string>{"procurar", "00123"}, std::vector<std::string>{a, b, c}}}) {
        r = roda(comando);
        EXPECT_EQ(Bandas(r.out), bandas) << comando.back();
        EXPECT_EQ(r.err, "");
    }
    ASSERT_EQ(roda({"exportar", "--saida", pasta.file("depois.xlsx")}).codigo, SaidaOk);
    const auto planilha = morvane::testing::LePlanilha(pasta.file("depois.xlsx"));
    ASSERT_TRUE(planilha.lida) << planilha.saida;
    EXPECT_EQ(planilha["A2"].valor, a);
    EXPECT_EQ(planilha["A4"].valor, c);
    EXPECT_FALSE(planilha.Tem("A5")) << "one row per cheque";
}

// A register another program made with a band field of 20 characters: every band would be stored cut
// and never found again. Refused, named, and nothing written.
TEST(RegistroDeOutroPrograma, CamposDiferentesRecusamAGravacao) {
    morvane::data::testing::TempFolder pasta;
    const auto definicao = cadastro::makeChequesTable();
    std::vector<morvane::data::DbfFieldDef> campos;
    for (const auto& def : definicao->fieldDefs()) {
        morvane::data::DbfFieldDef f;
        f.name = def.name;
        f.type = def.type == data::FieldType::Date ? 'D' : def.type == data::FieldType::Float ? 'N' : 'C';
        f.length = uint8_t(f.type == 'D' ? 8 : f.type == 'N' ? 18 : def.name == "CMC7" ? 20 : def.size);
        f.decimals = f.type == 'N' ? 8 : 0;
        campos.push_back(f);
    }
    morvane::data::DbfFile::create(pasta.file("Cheques.dbf"), campos, 0x25);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", pasta.path(), "gravar", "--banda", kBanda}, in, out, err), SaidaInvalida);
    EXPECT_EQ(err.str(), "O campo CMC7 do cadastro tem 20 caracteres; o Morvane precisa de 36\n");
    EXPECT_EQ(morvane::data::DbfFile::open(pasta.file("Cheques.dbf"))->rowCount(), 0u);
    out.str("");
    EXPECT_EQ(runCli({"--pasta", pasta.path(), "verificar"}, in, out, err), SaidaInvalida);
    EXPECT_TRUE(Contem(out.str(),
                       "Cheques.dbf: PROBLEMA: o campo CMC7 do cadastro tem 20 caracteres; o Morvane "
                       "precisa de 36\n"))
        << out.str();
}

} // namespace
