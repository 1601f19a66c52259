/*
 * Builds and upgrades the central's PostgreSQL tables, and lets a sender check which central it is
 * talking to. The SQL steps sit in an array indexed by version, and the single row of
 * morvane.versao records how many have run; Prepara runs the rest in order and may then tie a role
 * to an office. Write rights follow from that tie: the policies compare a row's filial with the
 * one morvane.filiais gives for current_user, while reading is open to each office.
 * IdentidadeDaCentral changes nothing and refuses a central Prepara has not completed. A new step
 * needs kVersaoDoEsquema raised with it, since that constant sizes the array.
 */
#include "central/Esquema.h"

#include <array>

namespace morvane::central {
namespace {

// One step per version: what takes the central from the version before to this one. Steps are
// never changed once released; a change is a new step.
constexpr std::array<const char*, kVersaoDoEsquema> kPassos{
    R"sql(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE TABLE morvane.filiais (
    filial text PRIMARY KEY,
    papel name NOT NULL UNIQUE
);
-- One row per live row of an office's register: the office and the row's number there are the key,
-- since a register may hold the same band in two rows and neither may be lost here.
CREATE TABLE morvane.cheques (
    filial text NOT NULL,
    linha integer NOT NULL,
    digitos text NOT NULL,
    cmc7 text NOT NULL,
    comp text NOT NULL,
    banco text NOT NULL,
    agencia text NOT NULL,
    c1 text NOT NULL,
    conta text NOT NULL,
    c2 text NOT NULL,
    cheque text NOT NULL,
    c3 text NOT NULL,
    valor numeric,
    deposito date,
    inclusao date,
    emitente text NOT NULL,
    busca text NOT NULL,
    hash bigint NOT NULL,
    enviado timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (filial, linha)
);
CREATE INDEX cheques_digitos ON morvane.cheques (digitos, filial);
-- The schedule sums the values of a period from the index alone.
CREATE INDEX cheques_deposito ON morvane.cheques (deposito) INCLUDE (valor, filial);
CREATE INDEX cheques_busca ON morvane.cheques USING gin (busca gin_trgm_ops);
CREATE FUNCTION morvane.filial_da_sessao() RETURNS text LANGUAGE sql STABLE
    AS $$ SELECT filial FROM morvane.filiais WHERE papel = current_user $$;
DO $$ BEGIN
    CREATE ROLE morvane_filial NOLOGIN;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
GRANT USAGE ON SCHEMA morvane TO morvane_filial;
GRANT SELECT ON morvane.versao, morvane.filiais TO morvane_filial;
GRANT SELECT, INSERT, UPDATE, DELETE ON morvane.cheques TO morvane_filial;
GRANT EXECUTE ON FUNCTION morvane.filial_da_sessao() TO morvane_filial;
ALTER TABLE morvane.cheques ENABLE ROW LEVEL SECURITY;
CREATE POLICY todas_leem ON morvane.cheques FOR SELECT USING (true);
CREATE POLICY cada_uma_a_sua ON morvane.cheques FOR ALL TO morvane_filial
    USING (filial = morvane.filial_da_sessao())
    WITH CHECK (filial = morvane.filial_da_sessao());
)sql",
    // The returned cheques of each office (its Devolucoes.dbf), sent as its cheques are: keyed by the
    // office and the row's number there, owned by the office as its cheques are.
    R"sql(
CREATE TABLE morvane.devolucoes (
    filial text NOT NULL,
    linha integer NOT NULL,
    digitos text NOT NULL,
    cmc7 text NOT NULL,
    banco text NOT NULL,
    agencia text NOT NULL,
    conta text NOT NULL,
    deposito date,
    valor numeric,
    devolucao date,
    motivo text NOT NULL,
    situacao text NOT NULL,
    resolvido date,
    obs text NOT NULL,
    hash bigint NOT NULL,
    enviado timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (filial, linha)
);
-- An account's returns at every office, when a band of it is validated; a cheque's.
CREATE INDEX devolucoes_conta ON morvane.devolucoes (banco, agencia, conta);
CREATE INDEX devolucoes_digitos ON morvane.devolucoes (digitos);
GRANT SELECT, INSERT, UPDATE, DELETE ON morvane.devolucoes TO morvane_filial;
ALTER TABLE morvane.devolucoes ENABLE ROW LEVEL SECURITY;
CREATE POLICY todas_leem ON morvane.devolucoes FOR SELECT USING (true);
CREATE POLICY cada_uma_a_sua ON morvane.devolucoes FOR ALL TO morvane_filial
    USING (filial = morvane.filial_da_sessao())
    WITH CHECK (filial = morvane.filial_da_sessao());
)sql",
};

} // namespace

Preparo Prepara(Conexao& conexao, const std::string& filial, const std::string& papel) {
    Preparo preparo;
    // Two preparations at once wait for each other: the lock goes with the transaction.
    std::string sql = R"sql(
SELECT pg_advisory_xact_lock(hashtext('morvane.preparar'));
CREATE SCHEMA IF NOT EXISTS morvane;
CREATE TABLE IF NOT EXISTS morvane.versao (
    um boolean PRIMARY KEY DEFAULT true CHECK (um),
    versao integer NOT NULL,
    central uuid NOT NULL DEFAULT gen_random_uuid()
);
INSERT INTO morvane.versao (versao) VALUES (0) ON CONFLICT DO NOTHING;
)sql";
    // This batch can be repeated: the primary key with CHECK (um) allows only the row where um is
    // true, so ON CONFLICT DO NOTHING keeps the version and uuid already there. A new central
    // starts at version 0.
    conexao.executaDefinicoes(sql);
    preparo.versaoAntes = int(conexao.executa("SELECT versao FROM morvane.versao").inteiro(0, 0));
    if (preparo.versaoAntes > kVersaoDoEsquema)
        throw ErroDaCentral("a central " + conexao.nome() + " está na versão " +
                            std::to_string(preparo.versaoAntes) +
                            " das tabelas, mais nova que a deste programa (" +
                            std::to_string(kVersaoDoEsquema) + "): atualize o Morvane");
    // The first lock ended with its transaction, so this batch must take it anew before anything
    // else. If two runs both read version 0, the second waits here, then finds 2 <> 0 and stops
    // before repeating a CREATE TABLE.
    std::string passos = "SELECT pg_advisory_xact_lock(hashtext('morvane.preparar'));\n";
    bool algum = false;
    // Taken again under the lock: another preparation may have run meanwhile.
    passos += "DO $$ BEGIN IF (SELECT versao FROM morvane.versao) <> " + std::to_string(preparo.versaoAntes) +
              " THEN RAISE EXCEPTION 'outra preparação mudou a central ao mesmo tempo: prepare de novo'; "
              "END IF; END $$;\n";
    // Step v sits at index v - 1. From version 0 both steps are appended; from 1 only kPassos[1],
    // which creates morvane.devolucoes; from 2 none, and the text built so far is dropped unsent.
    for (int v = preparo.versaoAntes + 1; v <= kVersaoDoEsquema; ++v) {
        passos += kPassos[size_t(v - 1)];
        algum = true;
    }
    if (algum) {
        // Goes in the same batch as the steps, so the recorded version and the tables change
        // together. It needs no WHERE because the table holds one row.
        passos += "UPDATE morvane.versao SET versao = " + std::to_string(kVersaoDoEsquema) + ";\n";
        conexao.executaDefinicoes(passos);
    }
    preparo.versao = kVersaoDoEsquema;
    // Comes after the steps because it needs morvane.filiais and the role morvane_filial, both
    // made by the first one. With an empty papel, filial is ignored.
    if (!papel.empty()) {
        // The role's name and the office's name are values, never part of the SQL text.
        if (conexao.executa("SELECT 1 FROM pg_roles WHERE rolname = $1", {papel}).linhas() != 1)
            throw ErroDaCentral("o papel " + papel +
                                " não existe na central: crie-o antes (CREATE ROLE ... LOGIN)");
        // Registering an office again replaces its role, and the former role then matches no
        // office in filial_da_sessao. A role already tied to another office fails on the UNIQUE
        // papel, which ON CONFLICT (filial) does not cover.
        conexao.executa("INSERT INTO morvane.filiais (filial, papel) VALUES ($1, $2) "
                        "ON CONFLICT (filial) DO UPDATE SET papel = excluded.papel",
                        {filial, papel});
        // GRANT takes no parameters: the server itself quotes the name as an identifier (format %I).
        const Resultado comando =
            conexao.executa("SELECT format('GRANT morvane_filial TO %I', $1::text)", {papel});
        // Runs the text the server built: for a role named loja-1 it is GRANT morvane_filial TO
        // "loja-1".
        conexao.executaDefinicoes(comando.texto(0, 0));
    }
    return preparo;
}

std::string IdentidadeDaCentral(Conexao& conexao) {
    // to_regclass gives NULL for a missing table, where selecting from it directly would raise an
    // SQL error instead of the message below. PostgreSQL writes a true boolean as "t".
    const bool existe =
        conexao.executa("SELECT to_regclass('morvane.versao') IS NOT NULL").texto(0, 0) == "t";
    const Resultado r =
        existe ? conexao.executa("SELECT versao, central::text FROM morvane.versao") : Resultado();
    // The row count is tested first, so no field is read from an empty result. Version 0 means the
    // versao table was made but the steps were not completed.
    if (r.linhas() == 0 || r.inteiro(0, 0) == 0)
        throw ErroDaCentral("a central " + conexao.nome() +
                            " não foi preparada: rode antes morvane-cli central preparar");
    // Older versions from 1 up pass, so a caller that uses morvane.devolucoes cannot take this
    // call as proof that the table exists.
    if (r.inteiro(0, 0) > kVersaoDoEsquema)
        throw ErroDaCentral("a central " + conexao.nome() +
                            " está numa versão mais nova das tabelas: atualize o Morvane");
    // The uuid as text has 36 characters, which fits the 40 bytes EstadoDoEnvio keeps for it;
    // valePara compares the two to tell whether the saved hashes belong to this central.
    return r.texto(0, 1);
}

} // namespace morvane::central
