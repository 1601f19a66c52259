#include "data/Registro.h"

#include "data/Tables.h"

namespace morvane::data {

void GravaNoRegistro(Dataset& tbCheques, const ChequeParaGravar& cheque)
{
    if (tbCheques.locate(cheques::CMC7, cheque.cmc7))
        tbCheques.edit();
    else
        tbCheques.insert();
    try {
        tbCheques.fieldByName(cheques::CMC7).setAsString(cheque.cmc7);
        tbCheques.fieldByName(cheques::COMP).setAsString(cheque.comp);
        tbCheques.fieldByName(cheques::BANCO).setAsString(cheque.banco);
        tbCheques.fieldByName(cheques::AGENCIA).setAsString(cheque.agencia);
        tbCheques.fieldByName(cheques::C1).setAsString(cheque.c1);
        tbCheques.fieldByName(cheques::CONTA).setAsString(cheque.conta);
        tbCheques.fieldByName(cheques::C2).setAsString(cheque.c2);
        tbCheques.fieldByName(cheques::CHEQUE).setAsString(cheque.cheque);
        tbCheques.fieldByName(cheques::C3).setAsString(cheque.c3);
        tbCheques.fieldByName(cheques::VALOR).setAsFloat(cheque.valor);
        tbCheques.fieldByName(cheques::DEPOSITO).setAsDate(cheque.deposito);
        tbCheques.fieldByName(cheques::INCLUSAO).setAsDate(cheque.inclusao);
        tbCheques.fieldByName(cheques::EMITENTE).setAsString(cheque.emitente);
        tbCheques.post();
    } catch (...) {
        // A half-assigned row must not be posted by the next move, nor keep its row lock.
        if (tbCheques.active())
            tbCheques.cancel();
        throw;
    }
}

} // namespace morvane::data
