#include "app/ajuda/Traducao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace morvane::ajuda {

QTranslator* InstalarTraducaoDoQt() {
    auto* traducao = new QTranslator(QCoreApplication::instance());
    if (traducao->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(traducao))
        return traducao;
    delete traducao;
    return nullptr;
}

} // namespace morvane::ajuda
