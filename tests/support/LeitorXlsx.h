#pragma once
// Reads back a workbook the export wrote with an independent reader (openpyxl from Debian's
// python3-openpyxl), so the tests judge the file, not our own idea of it.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace morvane::testing {

struct CelulaLida {
    std::string tipo;    // "s" text, "n" number, "d" date, "f" formula
    std::string formato; // number format: "@", "General", "dd/mm/yyyy"
    std::string valor;   // dates as AAAA-MM-DD, numbers as Python writes them ("12.5")
};

struct PlanilhaLida {
    bool lida = false;
    std::string saida; // what the reader wrote, for failure messages
    std::string nomeDaFolha;
    int folhas = 0;
    std::map<std::string, CelulaLida> celulas; // by reference: "A1"
    std::map<std::string, double> larguras;    // by column letter

    bool Tem(const std::string& ref) const { return celulas.count(ref) != 0; }
    const CelulaLida& operator[](const std::string& ref) const {
        static const CelulaLida vazia;
        auto it = celulas.find(ref);
        return it == celulas.end() ? vazia : it->second;
    }
};

inline PlanilhaLida LePlanilha(const std::string& arquivo) {
    PlanilhaLida p;
    const std::string comando =
        "/usr/bin/python3 " MORVANE_SOURCE_DIR "/tests/support/le_xlsx.py '" + arquivo + "' 2>&1";
    FILE* f = popen(comando.c_str(), "r");
    if (!f) return p;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        p.saida.append(buffer, n);
    p.lida = pclose(f) == 0;
    std::istringstream linhas(p.saida);
    std::string linha;
    while (std::getline(linhas, linha)) {
        std::istringstream campos(linha);
        std::string marca, ref;
        std::getline(campos, marca, '\t');
        std::getline(campos, ref, '\t');
        if (marca == "C") {
            CelulaLida c;
            std::getline(campos, c.tipo, '\t');
            std::getline(campos, c.formato, '\t');
            std::getline(campos, c.valor);
            p.celulas[ref] = c;
        } else if (marca == "W") {
            std::string largura;
            std::getline(campos, largura);
            p.larguras[ref] = std::stod(largura);
        } else if (marca == "S") {
            std::string folhas;
            std::getline(campos, folhas);
            p.nomeDaFolha = ref;
            p.folhas = std::stoi(folhas);
        }
    }
    return p;
}

} // namespace morvane::testing
