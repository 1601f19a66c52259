#include "app/serial/Comm.h"

#include "lib/Errors.h"

#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <unistd.h>

namespace morvane {

namespace {

[[noreturn]] void falhar(const QString& mensagem) {
    throw Error(mensagem.toStdString());
}

// The line as the Linux driver can run it. Wrong values are refused the way the system refuses
// a bad terminal setting.
struct Linha {
    QSerialPort::DataBits dataBits;
    QSerialPort::Parity parity;
    QSerialPort::StopBits stopBits;
};

Linha linhaDe(int dataBits, Comm::TParity paridade, double stopBits, qint32 baud) {
    const QString invalido = qt_error_string(EINVAL);
    if (dataBits < 5 || dataBits > 8 || baud <= 0) falhar(invalido);
    if (stopBits != 1 && stopBits != 1.5 && stopBits != 2) falhar(invalido);
    Linha linha{static_cast<QSerialPort::DataBits>(dataBits), QSerialPort::NoParity, QSerialPort::OneStop};
    switch (paridade) {
    case Comm::pNone:
        linha.parity = QSerialPort::NoParity;
        break;
    case Comm::pOdd:
        linha.parity = QSerialPort::OddParity;
        break;
    case Comm::pEven:
        linha.parity = QSerialPort::EvenParity;
        break;
    case Comm::pMark:
        linha.parity = QSerialPort::MarkParity;
        break;
    case Comm::pSpace:
        linha.parity = QSerialPort::SpaceParity;
        break;
    default:
        falhar(invalido);
    }
    // termios knows one or two stop bits. With 5 data bits the UART runs "two" as 1.5, which is
    // what 5-bit lines always use; with more data bits 1.5 is run as 2, the nearest longer one.
    if (dataBits == 5 || stopBits != 1) linha.stopBits = QSerialPort::TwoStop;
    return linha;
}

} // namespace

Comm::Comm(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, &Comm::receber);
    connect(port_, &QSerialPort::errorOccurred, this, &Comm::erroDoDispositivo);
}

Comm::~Comm() {
    fechar();
}

bool Comm::Open() const {
    return port_->isOpen();
}

void Comm::setOpen(bool abrirPorta) {
    if (abrirPorta) {
        if (!Open()) abrir();
    } else {
        fechar();
    }
}

QString Comm::deviceFor(int numero) const {
    const QString mapeado = devices_.value(numero);
    if (!mapeado.isEmpty()) return mapeado;
    if (numero < 1) return {};
    return QStringLiteral("/dev/ttyS%1").arg(numero - 1);
}

void Comm::abrir() {
    const QString dispositivo = deviceFor(comNumber_);
    const QFileInfo info(dispositivo);
    if (dispositivo.isEmpty() || !info.exists())
        falhar(QStringLiteral("ie_BadId - Specified comport doesn't exist"));
    // Open the device itself, not a link to it, so every name of one device shares one lock.
    const QString caminho = info.canonicalFilePath();
    const Linha linha = linhaDe(dataBits_, parity_, stopBits_, baud_);

    port_->setPortName(caminho);
    port_->setBaudRate(baud_);
    port_->setDataBits(linha.dataBits);
    port_->setParity(linha.parity);
    port_->setStopBits(linha.stopBits);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    head_ = size_ = 0;
    novosCaracteres_ = false;
    if (!port_->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError erro = port_->error();
        const QString texto = port_->errorString();
        port_->clearError();
        switch (erro) {
        case QSerialPort::DeviceNotFoundError:
            falhar(QStringLiteral("ie_BadId - Specified comport doesn't exist"));
        case QSerialPort::PermissionError:
            // Refused although we may read and write it: another program holds the port (its lock
            // file, or the exclusive mode a tty is opened in).
            if (::access(QFile::encodeName(caminho).constData(), R_OK | W_OK) == 0)
                falhar(QStringLiteral("ie_Open - device already open"));
            falhar(texto);
        case QSerialPort::NoError:
            falhar(QStringLiteral("Unable to open %1").arg(dispositivo));
        default:
            // A serial device node with no port behind it answers the open with these.
            if (texto == qt_error_string(EIO) || texto == qt_error_string(ENXIO) ||
                texto == qt_error_string(ENODEV))
                falhar(QStringLiteral("ie_BadId - Specified comport doesn't exist"));
            falhar(texto);
        }
    }
    // Pseudo-terminals and some adapters have no modem lines; the reader does not need them, so
    // a refusal here is no reason to leave the port closed.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
}

void Comm::fechar() {
    if (port_->isOpen()) port_->close();
    head_ = size_ = 0;
    novosCaracteres_ = false;
}

void Comm::receber() {
    const QByteArray dados = port_->readAll();
    if (dados.isEmpty()) return;
    totalRecebido_ += static_cast<quint64>(dados.size());
    for (const char c : dados) {
        if (size_ == BufferSize) { // full: the oldest character gives way
            head_ = (head_ + 1) % BufferSize;
            --size_;
        }
        buffer_[(head_ + size_) % BufferSize] = c;
        ++size_;
    }
    novosCaracteres_ = true;
    // The notice runs from the event loop, outside the device's own signal, so a handler that
    // opens a modal box still receives (and is noticed of) the characters arriving meanwhile.
    if (!avisoPendente_) {
        avisoPendente_ = true;
        QMetaObject::invokeMethod(this, &Comm::avisar, Qt::QueuedConnection);
    }
}

void Comm::avisar() {
    avisoPendente_ = false;
    if (!novosCaracteres_ || size_ == 0 || !Open()) return;
    novosCaracteres_ = false;
    emit TriggerAvail(this, static_cast<quint16>(size_));
}

void Comm::erroDoDispositivo() {
    // The device went away (an adapter unplugged, the other end of a pseudo-terminal closed):
    // every further read fails at once, so the port closes as if the window had closed it
    // instead of spinning on those failures.
    const QSerialPort::SerialPortError erro = port_->error();
    if ((erro == QSerialPort::ResourceError || erro == QSerialPort::ReadError) && port_->isOpen()) fechar();
}

char Comm::GetChar() {
    if (size_ == 0) throw Error("Buffer is empty");
    const char c = buffer_[head_];
    head_ = (head_ + 1) % BufferSize;
    --size_;
    return c;
}

} // namespace morvane
