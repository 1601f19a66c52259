/*
 * Takes the open returns out of a schedule's day and period totals and lists, by deposit date,
 * what came back, settled or not; DevolvidosDoDia then looks one day up in that list. The totals
 * are reduced in place, so the returns must be applied once to a freshly computed schedule: a
 * second pass would subtract the same cheques again.
 */
#include "cadastro/DevolucoesNaAgenda.h"

#include <algorithm>
#include <map>

namespace morvane::cadastro {

using std::chrono::sys_days;

void AplicaDevolucoes(Agenda& agenda, const std::vector<Devolucao>& devolucoes) {
    // Keyed by day, so the list copied from it at the end comes out in date order.
    std::map<sys_days, DiaDaAgenda> voltaram;
    for (const Devolucao& d : devolucoes) {
        if (!d.deposito || sys_days(*d.deposito) < sys_days(agenda.de) ||
            sys_days(*d.deposito) > sys_days(agenda.ate))
            continue;
        DiaDaAgenda& dia = voltaram[sys_days(*d.deposito)];
        dia.dia = *d.deposito;
        ++dia.cheques;
        dia.centavos += d.centavos;
        // A settled return stays in the day's list of returns but takes nothing off the totals.
        if (!d.aberta()) continue;
        const auto noDia = std::find_if(agenda.dias.begin(), agenda.dias.end(), [&](const DiaDaAgenda& a) {
            return sys_days(a.dia) == sys_days(*d.deposito);
        });
        // A cheque recorded again on another day since it came back is no longer on this one.
        if (noDia == agenda.dias.end() || noDia->cheques == 0) continue;
        --noDia->cheques;
        noDia->centavos -= d.centavos;
        --agenda.cheques;
        agenda.centavos -= d.centavos;
    }
    agenda.devolvidos.clear();
    for (const auto& [dia, devolvido] : voltaram)
        agenda.devolvidos.push_back(devolvido);
}

DiaDaAgenda DevolvidosDoDia(const Agenda& agenda, std::chrono::year_month_day dia) {
    for (const DiaDaAgenda& d : agenda.devolvidos)
        if (sys_days(d.dia) == sys_days(dia)) return d;
    return {dia, 0, 0};
}

} // namespace morvane::cadastro
