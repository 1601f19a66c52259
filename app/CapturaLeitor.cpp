// The reader's serial link and the configuration file, as seen from the window.
#include "app/Captura.h"

// Saving the configuration plugs in here.
void TfCaptura::btConfigurarClick() {}

void TfCaptura::LerConfiguracao() {}
void TfCaptura::AplicarPorta() {}
bool TfCaptura::AbrirPorta() {
    return false;
}
bool TfCaptura::PortaAberta() const {
    return false;
}
void TfCaptura::FecharPorta() {}
int TfCaptura::NumeroDaPorta() const {
    return 0;
}
