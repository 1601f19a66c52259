#pragma once
// A command on a folder whose server hangs (a hard-mounted share, a file server that stopped
// answering without going away) would wait in one read or open for minutes, silently. While a command
// works on --pasta, a thread of its own looks at the folder over and over, each look with its own
// bound: a folder that answers means the command is only slow (a long listing, a big import, a wait
// for another copy's lock, a slow input) and it goes on; a look that is not answered within the bound
// is told once on the error output, and the program ends with exit code 2 at once, without running
// anything that could touch the folder again. Where the system holds the program in the folder's call
// until it answers, the line has been said first.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace morvane::cli {

// How long a look at the folder may go unanswered: MORVANE_ESPERA_PASTA_MS, 5000 by default.
int LimiteDeRespostaDaPastaMs();

class SentinelaDaPasta {
public:
    explicit SentinelaDaPasta(std::string pasta);
    ~SentinelaDaPasta();
    SentinelaDaPasta(const SentinelaDaPasta&) = delete;
    SentinelaDaPasta& operator=(const SentinelaDaPasta&) = delete;

    // Called by a command just before it may first write into the folder (an opening that may create
    // or mend counts): from then on the line says a recording may have been cut short, not that
    // nothing was written.
    static void PodeGravar();

    // The line said when the folder does not answer, without the program's name.
    static std::string Mensagem(const std::string& pasta, bool podeTerGravado);

private:
    struct Estado;
    void vigia();
    // One look at the folder on a thread of its own, which counts in `respondidas` when it returns.
    void olha();

    std::string pasta_;
    std::shared_ptr<Estado> estado_;
    std::thread vigia_;
};

} // namespace morvane::cli
