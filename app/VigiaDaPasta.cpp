/*
 * Runs the looks at the folder on a detached thread and brings their results back to the window's
 * thread. Requests and answers pass through one Sonda under its mutex, matched by two counters. A
 * timer drives confere, which takes finished looks, declares late ones and asks for the next;
 * verifica asks and waits for a bounded time instead. Both hand their outcome to resultado, which
 * sets the notice and emits the turns. The notice, tratada_ and respondeuEm_ are used without the
 * lock, so they belong to the window's thread alone.
 */
#include "app/VigiaDaPasta.h"

#include "lib/PastaQueNaoResponde.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// How often the window's thread takes what the looks found.
constexpr int kConferencia = 100;

} // namespace

// What the looking thread and the window's thread share. The thread never holds the lock while it
// looks, so the window's thread never waits on a look by taking it. Shared, because a look that
// never comes back keeps its thread (and this) past the window.
struct VigiaDaPasta::Sonda {
    std::mutex m;
    std::condition_variable cv;
    bool fim = false;
    // Request numbers: work is pending while pedidas is above feitas. A look takes the newest
    // number when it starts, so one look can settle several requests.
    uint64_t pedidas = 0, feitas = 0;
    std::string pasta;
    std::vector<ArquivoAberto> arquivos;
    bool olhando = false;
    Relogio::time_point inicio{};
    std::string mensagem; // of the last look done
    std::map<std::string, Atributos> atributos;
    std::set<std::string> mortas;

    void corre() {
        std::unique_lock trava(m);
        for (;;) {
            // The condition is tested before sleeping, so a request or an end signalled before the
            // thread gets here is not lost.
            cv.wait(trava, [&] { return fim || pedidas > feitas; });
            if (fim) return;
            const uint64_t numero = pedidas;
            // Copied under the lock, because setPasta and new requests may replace both while the
            // look runs unlocked.
            const std::string p = pasta;
            const std::vector<ArquivoAberto> abertos = arquivos;
            olhando = true;
            inicio = Relogio::now();
            const Relogio::time_point quando = inicio;
            trava.unlock();

            std::string achado = morvane::PastaQueNaoResponde(p);
            std::map<std::string, Atributos> vistos;
            std::set<std::string> mortasAgora;
            if (achado.empty())
                for (const ArquivoAberto& aberto : abertos) {
                    const std::string& arquivo = aberto.caminho;
                    struct stat st {};
                    if (::stat(arquivo.c_str(), &st) == 0) {
                        vistos[arquivo] = {morvane::data::stampOf(st), quando};
                        struct stat porDescritor {};
                        // The path answered, so a failing fstat means the old opening is dead.
                        // EBADF is left out: it says the number is no longer an open descriptor,
                        // as when the file was closed after the list was taken.
                        if (aberto.descritor >= 0 && ::fstat(aberto.descritor, &porDescritor) != 0 &&
                            errno != EBADF)
                            mortasAgora.insert(arquivo);
                    } else if (errno == ENOENT) {
                        // "/mnt/dados/A.DBF" gives "A.DBF"; without a slash, npos + 1 wraps to 0
                        // and the whole name is kept.
                        const std::string nome = arquivo.substr(arquivo.find_last_of('/') + 1);
                        achado = morvane::PastaNaoResponde(
                            p,
                            nome +
                                ", que estava aberto, não está mais nela: a partilha de rede foi desligada?");
                        // One missing file condemns the whole folder. Other stat errors only leave
                        // that file without attributes.
                        break;
                    }
                }

            trava.lock();
            olhando = false;
            feitas = numero;
            mensagem = std::move(achado);
            // A failed look leaves the previous attributes in place; atributosDe hides them until
            // the folder answers again.
            if (mensagem.empty()) {
                atributos = std::move(vistos);
                mortas = std::move(mortasAgora);
            }
            cv.notify_all();
        }
    }
};

VigiaDaPasta::VigiaDaPasta(QObject* parent) : QObject(parent), sonda_(std::make_shared<Sonda>()) {
    relogio_.setInterval(kConferencia);
    connect(&relogio_, &QTimer::timeout, this, &VigiaDaPasta::confere);
    // The thread holds its own reference to the Sonda and never touches the window's object. It is
    // detached because joining it could block on a hung look.
    std::thread([sonda = sonda_] { sonda->corre(); }).detach();
}

VigiaDaPasta::~VigiaDaPasta() {
    // A look held by a hung server ends when the server answers, or with the program.
    const std::lock_guard trava(sonda_->m);
    sonda_->fim = true;
    sonda_->cv.notify_all();
}

void VigiaDaPasta::setPasta(const std::string& pasta) {
    pasta_ = pasta;
    aviso_.clear();
    ultimaResposta_ = QTime::currentTime();
    {
        const std::lock_guard trava(sonda_->m);
        sonda_->pasta = pasta;
        sonda_->atributos.clear();
    }
    relogio_.start();
    // The tables are opened right after: the folder's state is known before.
    verifica();
}

void VigiaDaPasta::pede() {
    // The callback runs before the lock is taken: if it called atributosDe under the lock, the
    // mutex, which is not recursive, would deadlock.
    std::vector<ArquivoAberto> abertos = arquivos_ ? arquivos_() : std::vector<ArquivoAberto>{};
    const std::lock_guard trava(sonda_->m);
    if (sonda_->olhando || sonda_->pedidas > sonda_->feitas) return; // one on its way already
    sonda_->arquivos = std::move(abertos);
    ++sonda_->pedidas;
    sonda_->cv.notify_all();
}

void VigiaDaPasta::confere() {
    if (pasta_.empty()) return;
    std::string mensagem;
    bool nova = false, atrasada = false;
    Relogio::time_point inicio{};
    {
        const std::lock_guard trava(sonda_->m);
        // Looks already taken by verifica are skipped here, so an answer is not signalled twice.
        if (sonda_->feitas != tratada_) {
            tratada_ = sonda_->feitas;
            mensagem = sonda_->mensagem;
            nova = true;
        }
        atrasada = sonda_->olhando && Relogio::now() - sonda_->inicio >= milliseconds(kSemResposta);
        inicio = sonda_->inicio;
    }
    if (nova) {
        resultado(mensagem);
        // The signals' handlers may have changed the folder, hence the second test. The interval
        // counts from the look's start: one that took 700 ms is followed at once, one that took 20
        // ms waits for a later tick.
        if (!pasta_.empty() && Relogio::now() - inicio >= milliseconds(kIntervalo)) pede();
        return;
    }
    // Only the first late tick reports. Later ones fall through to pede, which does nothing while
    // the look is still out.
    if (atrasada && responde()) {
        const auto segundos =
            std::chrono::duration_cast<std::chrono::seconds>(Relogio::now() - inicio).count();
        resultado(morvane::PastaNaoResponde(pasta_, "o servidor da partilha de rede não responde há " +
                                                        std::to_string(segundos) + " s"));
        return;
    }
    if (Relogio::now() - inicio >= milliseconds(kIntervalo)) pede();
}

void VigiaDaPasta::resultado(const std::string& mensagem) {
    if (mensagem.empty()) {
        ultimaResposta_ = QTime::currentTime();
        respondeuEm_ = Relogio::now();
        const bool voltando = !aviso_.isEmpty();
        aviso_.clear();
        // The notice is cleared before the signal, so handlers already see responde() true; voltou
        // comes before respondeu. A new reason while stopped changes the text without another
        // parou.
        if (voltando) emit voltou();
        emit respondeu();
        return;
    }
    const bool parando = aviso_.isEmpty();
    aviso_ = QString::fromStdString(mensagem);
    aviso_[0] = aviso_[0].toUpper();
    if (parando) emit parou();
}

bool VigiaDaPasta::verifica() {
    if (pasta_.empty()) return true;
    uint64_t esperada = 0;
    {
        std::vector<ArquivoAberto> abertos = arquivos_ ? arquivos_() : std::vector<ArquivoAberto>{};
        const std::lock_guard trava(sonda_->m);
        // A look already on its way began before this question: the answer must come from a new one.
        // A look already late: the folder does not answer now, and waiting on it would hold the window.
        if (sonda_->olhando && Relogio::now() - sonda_->inicio > milliseconds(kAtrasada)) {
            esperada = 0;
        } else {
            // With look 5 under way, this asks for 6: when 5 ends, feitas is 5, the wait below
            // goes on and the thread looks again. Zero can mean "not asked" because a real number
            // is at least 1.
            esperada = sonda_->pedidas + 1;
            sonda_->arquivos = std::move(abertos);
            sonda_->pedidas = esperada;
            sonda_->cv.notify_all();
        }
    }
    if (esperada == 0) {
        if (responde()) resultado(morvane::PastaNaoResponde(pasta_, morvane::PorQueNaoResponde(ETIMEDOUT)));
        return false;
    }
    std::string mensagem;
    bool chegou = false;
    {
        std::unique_lock trava(sonda_->m);
        chegou =
            sonda_->cv.wait_for(trava, milliseconds(kEspera), [&] { return sonda_->feitas >= esperada; });
        if (chegou) {
            tratada_ = sonda_->feitas;
            mensagem = sonda_->mensagem;
        }
    }
    // tratada_ stays as it was, so when the look does come back confere takes its answer and can
    // signal the return.
    if (!chegou) mensagem = morvane::PastaNaoResponde(pasta_, morvane::PorQueNaoResponde(ETIMEDOUT));
    resultado(mensagem);
    return responde();
}

bool VigiaDaPasta::respondeAgora() const {
    if (pasta_.empty()) return true;
    if (!responde()) return false;
    const Relogio::time_point agora = Relogio::now();
    // respondeuEm_ moves only when the window's thread takes an answer, so it also grows old while
    // that thread is not running its timer.
    if (agora - respondeuEm_ > milliseconds(kRecente)) return false;
    const std::lock_guard trava(sonda_->m);
    return !(sonda_->olhando && agora - sonda_->inicio > milliseconds(kAtrasada));
}

std::optional<VigiaDaPasta::Atributos> VigiaDaPasta::atributosDe(const std::string& arquivo) const {
    if (!responde()) return std::nullopt;
    const std::lock_guard trava(sonda_->m);
    const auto it = sonda_->atributos.find(arquivo);
    if (it == sonda_->atributos.end()) return std::nullopt;
    return it->second;
}

bool VigiaDaPasta::aberturaMorta(const std::string& arquivo) const {
    const std::lock_guard trava(sonda_->m);
    return sonda_->mortas.count(arquivo) != 0;
}
