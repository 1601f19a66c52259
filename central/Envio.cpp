#include "central/Envio.h"

#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Tables.h"
#include "central/Busca.h"
#include "central/Esquema.h"
#include "central/EstadoDoEnvio.h"
#include "data/FieldText.h"

#include <array>
#include <sys/stat.h>
#include <thread>

namespace morvane::central {
namespace {

// A PostgreSQL array literal built element by element: every element quoted, so no text is ever
// taken for anything but itself (it is one parameter's value, never SQL).
class Lista {
public:
    void poe(std::string_view valor) {
        texto_ += texto_.size() > 1 ? ",\"" : "\"";
        for (const char c : valor) {
            if (c == '"' || c == '\\') texto_ += '\\';
            texto_ += c;
        }
        texto_ += '"';
    }
    void poeNulo() { texto_ += texto_.size() > 1 ? ",NULL" : "NULL"; }
    void poeTalvez(const std::optional<std::string>& valor) {
        valor ? poe(std::string_view(*valor)) : poeNulo();
    }
    std::string fecha() const { return texto_ + "}"; }
    void limpa() {
        texto_.clear();
        texto_.push_back('{');
    }

private:
    std::string texto_ = "{";
};

// The columns of morvane.cheques a row fills, after the office, in the order of the statement.
enum Coluna {
    colLinha,
    colDigitos,
    colCmc7,
    colComp,
    colBanco,
    colAgencia,
    colC1,
    colConta,
    colC2,
    colCheque,
    colC3,
    colValor,
    colDeposito,
    colInclusao,
    colEmitente,
    colBusca,
    colHash,
    kColunas
};

constexpr const char* kEnvia = R"sql(
WITH apagadas AS (DELETE FROM morvane.cheques WHERE filial = $1 AND linha = ANY($2::integer[]))
INSERT INTO morvane.cheques AS c (filial, linha, digitos, cmc7, comp, banco, agencia, c1, conta, c2, cheque,
                                  c3, valor, deposito, inclusao, emitente, busca, hash)
SELECT $1, t.* FROM unnest($3::integer[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[],
                           $9::text[], $10::text[], $11::text[], $12::text[], $13::text[], $14::numeric[],
                           $15::date[], $16::date[], $17::text[], $18::text[], $19::bigint[]) AS t
ON CONFLICT (filial, linha) DO UPDATE SET
    digitos = excluded.digitos, cmc7 = excluded.cmc7, comp = excluded.comp, banco = excluded.banco,
    agencia = excluded.agencia, c1 = excluded.c1, conta = excluded.conta, c2 = excluded.c2,
    cheque = excluded.cheque, c3 = excluded.c3, valor = excluded.valor, deposito = excluded.deposito,
    inclusao = excluded.inclusao, emitente = excluded.emitente, busca = excluded.busca,
    hash = excluded.hash, enviado = now()
)sql";

// The columns of morvane.devolucoes a row of the returns fills, after the office.
enum ColunaDaDevolucao {
    devLinha,
    devDigitos,
    devCmc7,
    devBanco,
    devAgencia,
    devConta,
    devDeposito,
    devValor,
    devDevolucao,
    devMotivo,
    devSituacao,
    devResolvido,
    devObs,
    devHash,
    kColunasDaDevolucao
};

constexpr const char* kEnviaDevolucoes = R"sql(
WITH apagadas AS (DELETE FROM morvane.devolucoes WHERE filial = $1 AND linha = ANY($2::integer[]))
INSERT INTO morvane.devolucoes AS d (filial, linha, digitos, cmc7, banco, agencia, conta, deposito, valor,
                                     devolucao, motivo, situacao, resolvido, obs, hash)
SELECT $1, t.* FROM unnest($3::integer[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[],
                           $9::date[], $10::numeric[], $11::date[], $12::text[], $13::text[], $14::date[],
                           $15::text[], $16::bigint[]) AS t
ON CONFLICT (filial, linha) DO UPDATE SET
    digitos = excluded.digitos, cmc7 = excluded.cmc7, banco = excluded.banco, agencia = excluded.agencia,
    conta = excluded.conta, deposito = excluded.deposito, valor = excluded.valor,
    devolucao = excluded.devolucao, motivo = excluded.motivo, situacao = excluded.situacao,
    resolvido = excluded.resolvido, obs = excluded.obs, hash = excluded.hash, enviado = now()
)sql";

using Valores = std::vector<std::optional<std::string>>;
// Makes the values of a row of the table just opened, in the order of its statement.
using FazValores = std::function<Valores(const data::RowView&, uint64_t)>;

// One of the folder's tables as it is sent: the register, or the returns beside it.
struct TabelaEnviada {
    const char* dbf;    // its file in the folder
    const char* estado; // the record of what the central took (EstadoDoEnvio)
    const char* hashes; // what the central holds of an office's rows ($1): row, hash
    const char* envia;  // $1 the office, $2 the rows to delete, then one array per column
    size_t colunas;
    std::unique_ptr<data::Dataset> (*fabrica)();
    std::function<FazValores(data::Dataset&)> valores;
};

bool DecimalSimples(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    bool digito = false, ponto = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9')
            digito = true;
        else if (c == '.' && !ponto)
            ponto = true;
        else
            return false;
    }
    return digito;
}

std::optional<std::string> DataIso(const std::optional<std::chrono::year_month_day>& d) {
    if (!d || !d->ok()) return std::nullopt;
    const std::string k = data::dateKeyText(*d); // yyyymmdd
    if (k.size() != 8 || k.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return k.substr(0, 4) + "-" + k.substr(4, 2) + "-" + k.substr(6, 2);
}

// One transaction's worth of changes.
class Lote {
public:
    Lote(Conexao& conexao, EstadoDoEnvio& estado, const std::string& filial, const TabelaEnviada& tabela,
         ContagemDoEnvio& resumo)
        : conexao_(conexao), estado_(estado), filial_(filial), sql_(tabela.envia), resumo_(resumo),
          colunas_(tabela.colunas) {}

    size_t tamanho() const { return aceitas_.size(); }

    void apaga(uint32_t recno) {
        apagadas_.poe(std::string_view(std::to_string(recno)));
        aceitas_.push_back({recno, 0});
        ++apagadasNoLote_;
    }

    void poe(uint32_t recno, uint64_t hash, const Valores& valores) {
        for (size_t c = 0; c < colunas_.size(); ++c)
            colunas_[c].poeTalvez(valores[c]);
        (estado_.hash(recno) == 0 ? novasNoLote_ : mudadasNoLote_)++;
        aceitas_.push_back({recno, hash});
    }

    void envia() {
        if (aceitas_.empty()) return;
        std::vector<Parametro> p{filial_, apagadas_.fecha()};
        for (const Lista& l : colunas_)
            p.push_back(l.fecha());
        conexao_.executa(sql_, p);
        // Only now, the central having taken the whole batch, is it recorded as taken.
        estado_.guarda(aceitas_);
        resumo_.enviados += novasNoLote_;
        resumo_.mudados += mudadasNoLote_;
        resumo_.apagados += apagadasNoLote_;
        aceitas_.clear();
        apagadas_.limpa();
        for (Lista& l : colunas_)
            l.limpa();
        novasNoLote_ = mudadasNoLote_ = apagadasNoLote_ = 0;
    }

private:
    Conexao& conexao_;
    EstadoDoEnvio& estado_;
    const std::string& filial_;
    const char* sql_;
    ContagemDoEnvio& resumo_;
    Lista apagadas_;
    std::vector<Lista> colunas_;
    std::vector<std::pair<uint32_t, uint64_t>> aceitas_;
    int64_t novasNoLote_ = 0, mudadasNoLote_ = 0, apagadasNoLote_ = 0;
};

// The fields of the register a row is sent with.
struct CamposDaLinha {
    explicit CamposDaLinha(data::Dataset& r) {
        using namespace cadastro::cheques;
        const char* nomes[] = {CMC7,   COMP, BANCO, AGENCIA,  C1,       CONTA,   C2,
                               CHEQUE, C3,   VALOR, DEPOSITO, INCLUSAO, EMITENTE};
        for (size_t i = 0; i < campos.size(); ++i)
            campos[i] = &r.fieldByName(nomes[i]);
    }
    std::array<data::Field*, 13> campos{};

    Valores valores(const data::RowView& linha, uint64_t hash) const {
        Valores v(kColunas);
        v[colLinha] = std::to_string(linha.recNo());
        for (int c = colCmc7; c <= colC3; ++c)
            v[size_t(c)] = campos[size_t(c - colCmc7)]->asString(linha);
        v[colDigitos] = DigitosDaBanda(*v[colCmc7]);
        const std::string valor = campos[9]->asDecimalText(linha);
        if (DecimalSimples(valor)) v[colValor] = valor;
        v[colDeposito] = DataIso(campos[10]->asDate(linha));
        v[colInclusao] = DataIso(campos[11]->asDate(linha));
        v[colEmitente] = campos[12]->asString(linha);
        v[colBusca] = TextoDeBusca(*v[colDigitos], *v[colConta], *v[colCheque], *v[colEmitente]);
        v[colHash] = std::to_string(int64_t(hash));
        return v;
    }
};

std::string Caminho(const std::string& pasta, const char* nome) {
    return pasta.empty() || pasta.back() == '/' ? pasta + nome : pasta + "/" + nome;
}

// A row of the returns as Morvane reads it: a situation letter of another program's counts as open.
Valores ValoresDaDevolucao(data::Dataset& tb, const data::RowView& linha, uint64_t hash) {
    const cadastro::Devolucao d = cadastro::DevolucaoDaLinha(tb, linha);
    Valores v(kColunasDaDevolucao);
    v[devLinha] = std::to_string(linha.recNo());
    v[devDigitos] = DigitosDaBanda(d.cmc7);
    v[devCmc7] = d.cmc7;
    v[devBanco] = d.banco;
    v[devAgencia] = d.agencia;
    v[devConta] = d.conta;
    v[devDeposito] = DataIso(d.deposito);
    if (const std::string valor = tb.fieldByName(cadastro::devolucoes::VALOR).asDecimalText(linha);
        DecimalSimples(valor))
        v[devValor] = valor;
    v[devDevolucao] = DataIso(d.devolucao);
    v[devMotivo] = d.motivo;
    v[devSituacao] = std::string(1, char(d.situacao));
    v[devResolvido] = DataIso(d.resolvido);
    v[devObs] = d.obs;
    v[devHash] = std::to_string(int64_t(hash));
    return v;
}

const TabelaEnviada& Registro() {
    static const TabelaEnviada t{cadastro::cheques::kTableName,
                                 kArquivoDoEstado,
                                 "SELECT linha, hash FROM morvane.cheques WHERE filial = $1",
                                 kEnvia,
                                 kColunas,
                                 &cadastro::makeChequesTable,
                                 [](data::Dataset& tb) -> FazValores {
                                     return [campos = std::make_shared<const CamposDaLinha>(tb)](
                                                const data::RowView& l, uint64_t h) {
                                         return campos->valores(l, h);
                                     };
                                 }};
    return t;
}

const TabelaEnviada& Devolucoes() {
    static const TabelaEnviada t{cadastro::devolucoes::kTableName,
                                 kArquivoDoEstadoDasDevolucoes,
                                 "SELECT linha, hash FROM morvane.devolucoes WHERE filial = $1",
                                 kEnviaDevolucoes,
                                 kColunasDaDevolucao,
                                 &cadastro::makeDevolucoesTable,
                                 [](data::Dataset& tb) -> FazValores {
                                     return [&tb](const data::RowView& l, uint64_t h) {
                                         return ValoresDaDevolucao(tb, l, h);
                                     };
                                 }};
    return t;
}

std::unique_ptr<data::Dataset> AbreParaLer(const std::string& pasta, const TabelaEnviada& tabela) {
    struct stat st {};
    if (::stat(Caminho(pasta, tabela.dbf).c_str(), &st) != 0) return nullptr;
    auto registro = tabela.fabrica();
    registro->setFilePath(pasta.back() == '/' ? pasta : pasta + "/");
    registro->setOpenMode(data::OpenMode::ReadOnly);
    registro->open();
    return registro;
}

// Every row of the register (or those asked for) compared with the file: `muda` is given each row
// whose hash differs (hash 0 for a row deleted), in row order.
void Compara(data::Dataset& registro, const EstadoDoEnvio& estado, const PedidoDeEnvio& pedido,
             const std::function<void(uint32_t, uint64_t, const data::RowView*)>& muda) {
    const uint32_t total = registro.recordCount();
    const data::TableReader& leitor = registro.reader();
    uint32_t proxima = 1; // the rows before it were met, or found deleted
    const auto ausentesAte = [&](uint32_t ate) {
        for (; proxima < ate; ++proxima)
            if (estado.hash(proxima) != 0) muda(proxima, 0, nullptr);
    };
    const auto visita = [&](const data::RowView& linha) {
        ausentesAte(linha.recNo());
        const uint64_t h = HashDaLinha(linha.bytes());
        if (h != estado.hash(linha.recNo())) muda(linha.recNo(), h, &linha);
        proxima = linha.recNo() + 1;
        return true;
    };
    if (!pedido.soAsNovas) {
        leitor.walkRows("", visita);
        ausentesAte(total + 1);
        return;
    }
    std::vector<uint32_t> linhas;
    for (const uint32_t r : pedido.tambem)
        if (r >= 1 && r <= total && r <= estado.linhas()) linhas.push_back(r);
    std::sort(linhas.begin(), linhas.end());
    linhas.erase(std::unique(linhas.begin(), linhas.end()), linhas.end());
    for (uint32_t r = estado.linhas() + 1; r <= total; ++r)
        linhas.push_back(r);
    size_t i = 0;
    // Only the rows asked for: a row among them that the walk does not hand is a deleted one.
    leitor.walkRecNos(linhas, [&](const data::RowView& linha) {
        for (; i < linhas.size() && linhas[i] < linha.recNo(); ++i)
            if (estado.hash(linhas[i]) != 0) muda(linhas[i], 0, nullptr);
        ++i;
        const uint64_t h = HashDaLinha(linha.bytes());
        if (h != estado.hash(linha.recNo())) muda(linha.recNo(), h, &linha);
        return true;
    });
    for (; i < linhas.size(); ++i)
        if (estado.hash(linhas[i]) != 0) muda(linhas[i], 0, nullptr);
}

} // namespace

uint64_t HashDaLinha(std::string_view bytes) {
    // FNV-1a, 64 bits, then mixed: a row changed is found with certainty short of 1 in 2^64.
    uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h == 0 ? 1 : h;
}

namespace {

// Sends one table of the folder; false when the folder has none.
bool EnviaTabela(const std::string& pasta, const TabelaEnviada& tabela, const std::string& central,
                 const std::string& filial, Conexao& conexao, const PedidoDeEnvio& pedido,
                 ContagemDoEnvio& resumo) {
    // A folder without the table gets no record of it either.
    if (EstadoDoEnvio::AssinaturaDaTabela(pasta, tabela.dbf).tamanho < 0) return false;
    // A send of the new rows reads the hashes of the rows it looks at, not the whole file.
    EstadoDoEnvio estado(pasta, false, !pedido.soAsNovas, tabela.estado);
    if (!estado.valePara(central, filial)) {
        // What the central holds of this office is what was acknowledged.
        const Resultado r = conexao.executa(tabela.hashes, {filial});
        std::vector<std::pair<uint32_t, uint64_t>> hashes;
        hashes.reserve(size_t(r.linhas()));
        for (int i = 0; i < r.linhas(); ++i)
            hashes.push_back({uint32_t(r.inteiro(i, 0)), uint64_t(r.inteiro(i, 1))});
        estado.recomeca(central, filial, hashes);
    }
    const EstadoDoEnvio::Assinatura antes = EstadoDoEnvio::AssinaturaDaTabela(pasta, tabela.dbf);
    if (antes.tamanho < 0) return false;
    if (!pedido.soAsNovas && antes == estado.assinatura()) return true;
    const auto registro = AbreParaLer(pasta, tabela);
    if (!registro) return false;
    const FazValores valores = tabela.valores(*registro);
    const int porLote = pedido.linhasPorLote > 0 ? pedido.linhasPorLote : estado.linhas() == 0 ? 20000 : 2000;
    Lote lote(conexao, estado, filial, tabela, resumo);
    Compara(*registro, estado, pedido, [&](uint32_t recno, uint64_t hash, const data::RowView* linha) {
        if (linha)
            lote.poe(recno, hash, valores(*linha, hash));
        else
            lote.apaga(recno);
        if (lote.tamanho() >= size_t(porLote)) lote.envia();
    });
    lote.envia();
    // Rows past the table's end (another program cut it short) are gone from the central too.
    const uint32_t total = registro->recordCount();
    if (estado.linhas() > total) {
        for (uint32_t r = total + 1; r <= estado.linhas(); ++r)
            if (estado.hash(r) != 0) lote.apaga(r);
        lote.envia();
        estado.corta(total);
    }
    // A table read whole that did not change meanwhile has nothing more to send while it stays so.
    // Only once its time has settled: a share that keeps times in whole seconds (or coarser) would
    // give a change made within the same second the same time.
    const auto agoraNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const bool assentado = antes.modificadoNs < agoraNs - int64_t(3) * 1000000000;
    const bool inteiro =
        !pedido.soAsNovas && assentado && EstadoDoEnvio::AssinaturaDaTabela(pasta, tabela.dbf) == antes;
    estado.guardaAssinatura(inteiro ? antes : EstadoDoEnvio::Assinatura{}, std::time(nullptr));
    return true;
}

} // namespace

ResumoDoEnvio EnviaAoCentral(const std::string& pasta, const ConfiguracaoCentral& configuracao,
                             Conexao& conexao, const PedidoDeEnvio& pedido) {
    ResumoDoEnvio resumo;
    const std::string& filial = configuracao.filial;
    const std::string central = IdentidadeDaCentral(conexao);
    const Resultado dono = conexao.executa("SELECT morvane.filial_da_sessao()");
    if (!dono.nulo(0, 0) && dono.texto(0, 0) != filial)
        throw ErroDaCentral("a central " + conexao.nome() + " conhece esta conexão como a filial " +
                            dono.texto(0, 0) + ", não " + filial +
                            ": confira FILIAL= na seção [CENTRAL] do MORVANE.INI");
    // One sender per office at a time, whichever machine it runs on; let go when the connection ends.
    // Another one's send takes milliseconds: waited for, up to the bound of any wait on the central.
    const auto ate = std::chrono::steady_clock::now() + std::chrono::milliseconds(EsperaDaCentralMs());
    while (conexao.executa("SELECT pg_try_advisory_lock(hashtext('morvane.envio'), hashtext($1))", {filial})
               .texto(0, 0) != "t") {
        if (std::chrono::steady_clock::now() > ate)
            throw ErroDaCentral("outra cópia do Morvane da filial " + filial +
                                " está enviando à central agora: os cheques seguem no próximo envio");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    resumo.semRegistro = !EnviaTabela(pasta, Registro(), central, filial, conexao, pedido, resumo);
    if (resumo.semRegistro) return resumo;
    // The returns are few and change in place: they are looked at whole whenever their file changed,
    // whatever was asked of the register (a look at its size and time when it did not).
    PedidoDeEnvio todas;
    todas.linhasPorLote = pedido.linhasPorLote;
    // A central prepared before the returns had a table there takes the cheques, and says what to do.
    if (EstadoDoEnvio::AssinaturaDaTabela(pasta, Devolucoes().dbf).tamanho >= 0 &&
        conexao.executa("SELECT versao FROM morvane.versao").inteiro(0, 0) < kVersaoDasDevolucoes)
        throw ErroDaCentral("a central " + conexao.nome() +
                            " não tem ainda a tabela das devoluções: rode morvane-cli central preparar "
                            "(os cheques foram enviados)");
    resumo.comDevolucoes =
        EnviaTabela(pasta, Devolucoes(), central, filial, conexao, todas, resumo.devolucoes);
    return resumo;
}

Pendencia ChequesPorEnviar(const std::string& pasta) {
    Pendencia p;
    // Rows of the table that differ from what its file says the central holds; false with no table.
    const auto conta = [&](const TabelaEnviada& tabela, int64_t& linhas) {
        const EstadoDoEnvio estado(pasta, true, true, tabela.estado);
        if (&tabela == &Registro()) {
            p.ultimoEnvio = estado.ultimoEnvio();
            p.conhecida = estado.lido();
        }
        const auto t = AbreParaLer(pasta, tabela);
        if (!t) return false;
        Compara(*t, estado, {}, [&](uint32_t, uint64_t, const data::RowView*) { ++linhas; });
        return true;
    };
    if (conta(Registro(), p.linhas)) p.comDevolucoes = conta(Devolucoes(), p.devolucoes);
    return p;
}

} // namespace morvane::central
