#pragma once
// What the long-stream tests of the serial link share: a mebibyte of noise, a writer that paces
// it like a fast reader, and the process's resident pages, which must stay flat across it.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

// `total` random bytes; the seed makes a failing run repeatable.
inline QByteArray BytesAleatorios(qsizetype total, quint32 semente) {
    QByteArray dados(total, '\0');
    QRandomGenerator gerador(semente);
    for (qsizetype i = 0; i < total; ++i)
        dados[i] = char(gerador.bounded(256));
    return dados;
}

// Sends `dados` through `escrever` at about 1 MB/s in chunks of varying size, far above a
// reader's rate and still paced, until all is sent or `parar` is set. `escrever` returns how
// many bytes it took (less than one for none). Returns how many were sent.
inline qsizetype EnviarCompassado(const QByteArray& dados, const std::atomic<bool>& parar,
                                  const std::function<qsizetype(const char*, qsizetype)>& escrever) {
    qsizetype feito = 0;
    int passo = 0;
    while (feito < dados.size() && !parar) {
        const qsizetype tamanho = std::min<qsizetype>(256 + (passo++ % 7) * 300, dados.size() - feito);
        const qsizetype n = escrever(dados.constData() + feito, tamanho);
        if (n > 0) feito += n;
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    return feito;
}

// The pages of this process in memory now; -1 where the system does not tell.
inline long PaginasResidentes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> campos = statm.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toLong() : -1;
}

// Whether the resident pages grew by less than a mebibyte from `antes` to `depois`; the growth
// is recorded with the test's results either way.
inline ::testing::AssertionResult CresceramMenosDeUmMiB(long antes, long depois) {
    const long tamanhoPagina = ::sysconf(_SC_PAGESIZE);
    ::testing::Test::RecordProperty("ResidentGrowthKiB",
                                    std::to_string((depois - antes) * tamanhoPagina / 1024));
    const long paginasPorMiB = (1 << 20) / tamanhoPagina;
    if (depois - antes < paginasPorMiB) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "resident pages grew from " << antes << " to " << depois;
}
