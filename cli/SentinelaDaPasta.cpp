#include "cli/SentinelaDaPasta.h"

#include "cli/SaidaSegura.h"
#include "lib/FullIo.h"
#include "lib/MilissegundosDoAmbiente.h"
#include "lib/PastaQueNaoResponde.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>
#include <unistd.h>

namespace morvane::cli {
namespace {

std::atomic<bool> podeTerGravado{false};

// Between looks at a folder that answered.
constexpr std::chrono::milliseconds kIntervaloMaximo{1000};

} // namespace

// Shared with the looks: one left waiting on a folder that does not answer outlives the sentinel
// (and is ended with the program).
struct SentinelaDaPasta::Estado {
    std::mutex mutex;
    std::condition_variable mudou;
    bool fim = false;
    unsigned respondidas = 0;
};

int LimiteDeRespostaDaPastaMs() {
    return MilissegundosDoAmbiente("MORVANE_ESPERA_PASTA_MS", 5000);
}

void SentinelaDaPasta::PodeGravar() {
    podeTerGravado.store(true);
}

std::string SentinelaDaPasta::Mensagem(const std::string& pasta, bool gravando) {
    return PastaNaoResponde(pasta, PorQueNaoResponde(ETIMEDOUT)) +
           (gravando ? "; o que já estava gravado fica, mas a última gravação pode ter ficado pela metade: "
                       "confira com morvane-cli verificar quando a pasta responder"
                     : "; nada foi gravado") +
           "; o comando termina agora, ou assim que a pasta responder, se o sistema o prender até lá";
}

SentinelaDaPasta::SentinelaDaPasta(std::string pasta)
    : pasta_(std::move(pasta)), estado_(std::make_shared<Estado>()) {
    podeTerGravado.store(false);
    vigia_ = std::thread([this] { vigia(); });
}

SentinelaDaPasta::~SentinelaDaPasta() {
    {
        const std::lock_guard trava(estado_->mutex);
        estado_->fim = true;
    }
    estado_->mudou.notify_all();
    vigia_.join();
}

void SentinelaDaPasta::olha() {
    // The folder's attributes may come from the share client's cache; its file system is asked of the
    // server. An error is an answer too: the command meets it and tells it itself.
    std::thread([estado = estado_, pasta = pasta_] {
        struct stat st {};
        struct statfs fs {};
        (void)::stat(pasta.c_str(), &st);
        (void)::statfs(pasta.c_str(), &fs);
        {
            const std::lock_guard t(estado->mutex);
            ++estado->respondidas;
        }
        estado->mudou.notify_all();
    }).detach();
}

void SentinelaDaPasta::vigia() {
    const std::chrono::milliseconds limite(LimiteDeRespostaDaPastaMs());
    const std::chrono::milliseconds intervalo = std::min(kIntervaloMaximo, limite / 4);
    std::unique_lock trava(estado_->mutex);
    while (!estado_->fim) {
        const unsigned antes = estado_->respondidas;
        try {
            olha();
        } catch (const std::system_error&) {
            return; // no thread for the look (the system's limit): the command goes on unwatched
        }
        if (!estado_->mudou.wait_for(trava, limite,
                                     [&] { return estado_->fim || estado_->respondidas != antes; }))
            break;
        estado_->mudou.wait_for(trava, intervalo, [&] { return estado_->fim; });
    }
    if (estado_->fim) return;
    // Straight to the descriptor, unbuffered: the command's own streams belong to the thread that is
    // held in the folder.
    const std::string linha = "morvane-cli: " + TextoVisivel(Mensagem(pasta_, podeTerGravado.load())) + "\n";
    writeFull(STDERR_FILENO, linha.data(), linha.size());
    // No destructor, no exit handler: each would close or flush files of the folder and wait again.
    ::_exit(2);
}

} // namespace morvane::cli
