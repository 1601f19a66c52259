/*
 * Turns the [CENTRAL] section of a folder's profile into the text libpq connects with.
 * LeConfiguracaoCentral finds and loads the file, and LeSecaoCentral picks the values out of its
 * text without judging them. A file that is absent, too large or whose size cannot be read gives
 * an empty configuration, which ProblemaDaConfiguracao then reports as a missing FILIAL.
 * TextoDeConexao does not repeat those checks, so ProblemaDaConfiguracao has to be asked first. No
 * state is kept between calls.
 */
#include "central/ConfiguracaoCentral.h"

#include "lib/MilissegundosDoAmbiente.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace morvane::central {
namespace {

std::string SemBrancos(std::string_view t) {
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && branco(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && branco(t.back()))
        t.remove_suffix(1);
    return std::string(t);
}

// Lengths must match too: the four-iterator std::equal is false when one text is only the start of
// the other. The casts matter because toupper is undefined for a negative char, which an accented
// byte can be.
bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// A profile larger than this is no profile of a few settings, and is not read (as the window does).
constexpr std::uintmax_t kTamanhoMaximo = 1024 * 1024;

// Owns the array PQconninfoParse allocates, so the early returns taken while walking it still free
// it.
struct Opcoes {
    PQconninfoOption* lista = nullptr;
    ~Opcoes() {
        if (lista) PQconninfoFree(lista);
    }
};

// Quoted for a libpq keyword/value string.
std::string Aspas(std::string_view valor) {
    // A quote or backslash in the value gets a backslash before it, so it cannot end the quoted
    // value early: a'b becomes 'a\'b'.
    std::string t = "'";
    for (const char c : valor) {
        if (c == '\'' || c == '\\') t += '\\';
        t += c;
    }
    return t + "'";
}

} // namespace

ConfiguracaoCentral LeSecaoCentral(const std::string& texto) {
    ConfiguracaoCentral c;
    bool naSecao = false, secaoVista = false;
    bool filial = false, conexao = false, servico = false;
    std::istringstream linhas(texto);
    for (std::string linha; std::getline(linhas, linha);) {
        const std::string t = SemBrancos(linha);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            // For "[CENTRAL]" the bracket is at 8 and the 7 characters after the first are taken.
            // Without a closing bracket the rest of the line is the name.
            const size_t fim = t.find(']');
            const std::string nome =
                SemBrancos(t.substr(1, fim == std::string::npos ? t.size() - 1 : fim - 1));
            // The first section of a name is the one read, as the window's reader reads it.
            naSecao = !secaoVista && IguaisSemCaixa(nome, SecaoCentral);
            secaoVista = secaoVista || naSecao;
            continue;
        }
        if (!naSecao) continue;
        // Only the first '=' splits the line, so the ones inside CONEXAO=host=... port=... stay in
        // the value.
        const size_t igual = t.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = SemBrancos(t.substr(0, igual));
        std::string valor = SemBrancos(t.substr(igual + 1));
        // The size check keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, since trimming came before.
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
            valor = valor.substr(1, valor.size() - 2);
        // The key counts as seen even when its value is empty: after a bare "FILIAL=" a later
        // "FILIAL=Centro" is ignored.
        const auto guarda = [&](bool& visto, std::string& alvo) {
            if (!visto) alvo = valor;
            visto = true;
        };
        if (IguaisSemCaixa(chave, "FILIAL"))
            guarda(filial, c.filial);
        else if (IguaisSemCaixa(chave, "CONEXAO"))
            guarda(conexao, c.conexao);
        else if (IguaisSemCaixa(chave, "SERVICO"))
            guarda(servico, c.servico);
    }
    return c;
}

ConfiguracaoCentral LeConfiguracaoCentral(const std::string& pasta) {
    namespace fs = std::filesystem;
    std::error_code erro;
    fs::path arquivo = fs::path(pasta) / "MORVANE.INI";
    if (!fs::is_regular_file(arquivo, erro)) {
        // A folder written from another system may spell the name in another case.
        arquivo.clear();
        std::vector<fs::path> nomes;
        // The error_code overloads end the loop instead of throwing when the folder cannot be
        // listed.
        for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
            if (IguaisSemCaixa(it->path().filename().string(), "MORVANE.INI")) nomes.push_back(it->path());
        // Directory order is unspecified; sorting makes the same file win each time when several
        // spellings exist.
        std::sort(nomes.begin(), nomes.end());
        if (nomes.empty()) return {};
        arquivo = nomes.front();
    }
    if (fs::file_size(arquivo, erro) > kTamanhoMaximo || erro) return {};
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    return LeSecaoCentral(texto.str());
}

std::string ProblemaDaConfiguracao(const ConfiguracaoCentral& c) {
    const std::string secao = std::string("[") + SecaoCentral + "] do MORVANE.INI";
    if (c.filial.empty()) return "falta FILIAL= na seção " + secao + " (o nome desta filial)";
    if (c.conexao.empty() && c.servico.empty())
        return "falta CONEXAO= ou SERVICO= na seção " + secao + " (como chegar à central)";
    if (!c.conexao.empty() && !c.servico.empty())
        return "a seção " + secao + " deve ter CONEXAO= ou SERVICO=, não os dois";
    // With SERVICO alone there is no connection string to parse, and the service name itself is
    // not looked up here.
    if (c.conexao.empty()) return {};
    char* erro = nullptr;
    Opcoes opcoes{PQconninfoParse(c.conexao.c_str(), &erro)};
    if (!opcoes.lista) {
        // libpq ends its message with a newline, trimmed here to keep the answer on one line. A
        // null message means it ran out of memory.
        std::string motivo = erro ? SemBrancos(erro) : "memória insuficiente";
        if (erro) PQfreemem(erro);
        return "CONEXAO= da seção " + secao + " não é uma conexão do PostgreSQL: " + motivo;
    }
    // The array ends at a null keyword. An empty password= holds no secret and passes.
    for (const PQconninfoOption* o = opcoes.lista; o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            return "CONEXAO= da seção " + secao +
                   " contém uma senha, e ela não fica ali: ponha-a no arquivo de senhas do PostgreSQL "
                   "(~/.pgpass, ou o arquivo que PGPASSFILE indica) e tire-a de CONEXAO=";
    return {};
}

std::string TextoDeConexao(const ConfiguracaoCentral& c, int esperaMs) {
    std::string texto;
    bool temEspera = false, temOpcoes = false;
    std::string opcoesDoServidor;
    if (!c.conexao.empty()) {
        char* erro = nullptr;
        Opcoes opcoes{PQconninfoParse(c.conexao.c_str(), &erro)};
        if (erro) PQfreemem(erro);
        if (opcoes.lista)
            for (const PQconninfoOption* o = opcoes.lista; o->keyword; ++o) {
                // The parser lists every keyword libpq knows; those the string did not set have a
                // null value.
                if (!o->val) continue;
                const std::string_view chave = o->keyword;
                if (chave == "connect_timeout") temEspera = true;
                // Held back rather than copied at once, because the statement timeout may have to
                // be joined to it and the result written as a single options= below.
                if (chave == "options") {
                    temOpcoes = true;
                    opcoesDoServidor = o->val;
                    continue;
                }
                texto += std::string(chave) + "=" + Aspas(o->val) + " ";
            }
    } else {
        texto = "service=" + Aspas(c.servico) + " ";
    }
    // libpq counts this timeout in whole seconds, so milliseconds are rounded up, with a floor of
    // 2: 5000 gives 5, 5001 gives 6, 300 gives 2.
    const int segundos = std::max(2, (esperaMs + 999) / 1000);
    if (!temEspera) texto += "connect_timeout=" + std::to_string(segundos) + " ";
    // Options already given are kept and the timeout added after them: "-c search_path=x" becomes
    // "-c search_path=x -c statement_timeout=5000". At least 1 ms is asked for, since 0 would
    // switch the server's limit off.
    if (!temOpcoes || opcoesDoServidor.find("statement_timeout") == std::string::npos)
        opcoesDoServidor += (opcoesDoServidor.empty() ? "" : " ") + std::string("-c statement_timeout=") +
                            std::to_string(std::max(1, esperaMs));
    texto += "options=" + Aspas(opcoesDoServidor) + " client_encoding='UTF8' application_name='morvane'";
    return texto;
}

int EsperaDaCentralMs() {
    return MilissegundosDoAmbiente("MORVANE_ESPERA_CENTRAL_MS", 5000);
}

} // namespace morvane::central
