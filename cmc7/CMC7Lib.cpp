#include "cmc7/CMC7Lib.h"

#include "lib/Biblioteca.h"

#include <cstdint>

namespace morvane {
namespace {

// The band digits held on the stack: the field routines run once per band in the command
// line tool, and a heap string per field would dominate its time.
struct Digitos {
    char texto[TamanhoTextoCurto];
    std::size_t tamanho = 0;

    explicit Digitos(std::string_view banda) {
        for (char c : TextoCurto(banda))
            if (c >= '0' && c <= '9') texto[tamanho++] = c;
    }
    bool completo() const { return tamanho == DigitosDaBanda; }
    // Positions count from 1, as on the band's layout.
    std::string_view trecho(std::size_t posicao, std::size_t tamanhoTrecho) const {
        return std::string_view(texto + posicao - 1, tamanhoTrecho);
    }
    char em(std::size_t posicao) const { return texto[posicao - 1]; }
};

std::string Campo(std::string_view banda, std::size_t posicao, std::size_t tamanho) {
    const Digitos d(banda);
    if (!d.completo()) return std::string(CMC7Invalido);
    return std::string(d.trecho(posicao, tamanho));
}

} // namespace

int DigitoValor(char c) {
    return static_cast<int>(static_cast<std::int8_t>(c)) - 48;
}

char ValorDigito(int valor) {
    return static_cast<char>(static_cast<unsigned char>(valor + 48));
}

std::string SoNumeros(std::string_view texto) {
    const Digitos d(texto);
    return std::string(d.texto, d.tamanho);
}

// Sums and remainders below follow truncating integer division, as the original arithmetic
// did: a non-digit with a negative value can make the sum negative, and then the remainder
// is negative too and the resulting character lies outside "0".."9". Such results only arise
// when a caller feeds non-digits; every band goes through SoNumeros first.
char Modulo10(std::string_view digitos) {
    digitos = TextoCurto(digitos);
    int soma = 0;
    int peso = 2;
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        int produto = DigitoValor(*it) * peso;
        if (produto > 9) produto = produto / 10 + produto % 10;
        soma += produto;
        peso = peso == 2 ? 1 : 2;
    }
    const int r = 10 - soma % 10;
    return r == 10 ? '0' : ValorDigito(r);
}

char Modulo11(std::string_view digitos) {
    digitos = TextoCurto(digitos);
    int soma = 0;
    int peso = 2;
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        soma += DigitoValor(*it) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = 11 - soma % 11;
    return (r == 10 || r == 11) ? '0' : ValorDigito(r);
}

char Modulo11Conta(std::string_view digitos, std::string_view banco) {
    digitos = TextoCurto(digitos);
    int soma = 0;
    int peso = 9;
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        soma += DigitoValor(*it) * peso;
        peso = peso == 2 ? 9 : peso - 1;
    }
    const int r = soma % 11;
    if (r == 10) return TextoCurto(banco) == "001" ? 'X' : '0';
    return ValorDigito(r);
}

bool ValidaCMC7(std::string_view banda) {
    const Digitos d(banda);
    return d.completo() && Modulo10(d.trecho(1, 7)) == d.em(19) && Modulo10(d.trecho(9, 10)) == d.em(8) &&
           Modulo10(d.trecho(20, 10)) == d.em(30);
}

std::string CMC7Banco(std::string_view banda) {
    return Campo(banda, 1, 3);
}
std::string CMC7Agencia(std::string_view banda) {
    return Campo(banda, 4, 4);
}
std::string CMC7Compe(std::string_view banda) {
    return Campo(banda, 9, 3);
}
std::string CMC7Cheque(std::string_view banda) {
    return Campo(banda, 12, 6);
}
std::string CMC7Conta(std::string_view banda) {
    return Campo(banda, 20, 10);
}

} // namespace morvane
