#pragma once
// The returned cheques in the deposit schedule: a cheque that came back and is still open is not to be
// deposited, so its day loses it; each day also tells what of it came back. A cheque deposited again has
// the new day as its deposit date in the register, so the schedule finds it there by itself.
#include <vector>

#include "cadastro/Agenda.h"
#include "cadastro/Devolucoes.h"

namespace morvane::cadastro {

// Applies `devolucoes` (every return, as TodasAsDevolucoes gives them) to a schedule computed from the
// register: the open ones whose deposit date falls in the period leave their day's and the period's
// count and sum; every return of the period goes to Agenda::devolvidos. A day whose every cheque came
// back stays, with nothing to deposit, so its returns still show on it.
void AplicaDevolucoes(Agenda& agenda, const std::vector<Devolucao>& devolucoes);

// What came back of `dia` (zero cheques when nothing did).
DiaDaAgenda DevolvidosDoDia(const Agenda& agenda, std::chrono::year_month_day dia);

} // namespace morvane::cadastro
