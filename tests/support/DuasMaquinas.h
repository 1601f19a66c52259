#pragma once
// Two machines on one network folder whose byte locks do not reach each other (NFS mounted `nolock`,
// CIFS mounted `nobrl`, a Samba share with locking off): two mounts of the simulated share of one
// source folder mounted without shared locks (ShareLocks::Local): a lock taken through one mount is
// never seen through the other, while every byte written through one is read through the other at
// once (direct I/O).
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ComandoEmTeste.h"
#include "tests/support/SimulatedShare.h"

namespace morvane::cli::teste {

class DuasMaquinasSemTravasComuns : public ComandoEmTeste {
protected:
    static constexpr morvane::testing::LinkSettings kSemTravasComuns{.locks =
                                                                         morvane::testing::ShareLocks::Local};

    void SetUp() override {
        maquinaA = std::make_unique<morvane::testing::SimulatedShare>(pasta.path(), kSemTravasComuns);
        if (!maquinaA->mounted()) GTEST_SKIP() << maquinaA->whyNot();
        maquinaB = std::make_unique<morvane::testing::SimulatedShare>(pasta.path(), kSemTravasComuns);
        if (!maquinaB->mounted()) GTEST_SKIP() << maquinaB->whyNot();
    }

    // morvane-cli --pasta <the folder as that machine mounts it> args...
    static Resultado Em(const morvane::testing::SimulatedShare& maquina, std::vector<std::string> args,
                        const std::string& entrada = "") {
        args.insert(args.begin(), {"--pasta", maquina.path()});
        std::istringstream in(entrada);
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        return {codigo, out.str(), err.str()};
    }

    // The register as that machine opens it, in the folder or in one of its subfolders.
    static std::unique_ptr<data::Dataset> RegistroEm(const morvane::testing::SimulatedShare& maquina,
                                                     const std::string& subpasta = "") {
        auto t = cadastro::makeChequesTable();
        t->setFilePath(maquina.path() + "/" + (subpasta.empty() ? "" : subpasta + "/"));
        t->open();
        return t;
    }

    std::unique_ptr<morvane::testing::SimulatedShare> maquinaA, maquinaB;
};

} // namespace morvane::cli::teste
