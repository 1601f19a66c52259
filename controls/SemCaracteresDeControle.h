#pragma once
// What a one-line text field keeps of what is typed, pasted or dropped into it: no control
// characters (lib/TextoUtf8.h). A line break or tab between two words, as a text copied from
// several lines or cells brings, becomes one blank, so the words stay apart; every other control
// character, and a break at either end or beside a blank, is dropped. The rest stays as given,
// and the cursor stays after the same character.
#include <QValidator>

namespace morvane {

class SemCaracteresDeControle : public QValidator {
public:
    explicit SemCaracteresDeControle(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& texto, int& posicao) const override;
};

} // namespace morvane
