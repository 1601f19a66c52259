#include "lib/ErroDoSistema.h"

#include <cerrno>
#include <cstring>

namespace morvane {

std::string TextoDoErroDoSistema(int erro) {
    switch (erro) {
    case ENOENT:
        return "Arquivo ou pasta inexistente";
    case EACCES:
        return "Permissão negada";
    case EPERM:
        return "Operação não permitida";
    case EISDIR:
        return "É uma pasta";
    case ENOTDIR:
        return "Não é uma pasta";
    case ENOSPC:
        return "Não há espaço livre no disco";
    case EDQUOT:
        return "Cota de disco excedida";
    case EFBIG:
        return "Arquivo grande demais";
    case EROFS:
        return "Sistema de arquivos somente para leitura";
    case EEXIST:
        return "O arquivo já existe";
    case ENAMETOOLONG:
        return "Nome de arquivo longo demais";
    case EIO:
        return "Erro de entrada e saída no disco";
    case EBUSY:
        return "Dispositivo ou recurso ocupado";
    case EMFILE:
    case ENFILE:
        return "Arquivos abertos demais";
    case ENOMEM:
        return "Memória insuficiente";
    case ELOOP:
        return "Links simbólicos demais no caminho";
    case ETXTBSY:
        return "Arquivo em uso";
    case ENOTEMPTY:
        return "A pasta não está vazia";
    case EXDEV:
        return "Os dois nomes estão em discos diferentes";
    default:
        return std::strerror(erro);
    }
}

} // namespace morvane
