#pragma once
// The serial port of the cheque reader. The window sets the line while the port is closed, opens
// it, and takes the received characters one at a time when the notice TriggerAvail says some are
// waiting. Everything runs on the thread that owns the object (the user-interface thread): the
// device is watched by that thread's event loop, so a notice can only arrive between handlers or
// inside a nested loop (a modal message box), never while other code of the window is running.
#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

class QSerialPort;

namespace morvane {

class Comm : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ComNumber READ ComNumber WRITE setComNumber)
    Q_PROPERTY(qint32 Baud READ Baud WRITE setBaud)
    Q_PROPERTY(TParity Parity READ Parity WRITE setParity)
    Q_PROPERTY(int DataBits READ DataBits WRITE setDataBits)
    Q_PROPERTY(double StopBits READ StopBits WRITE setStopBits)
    Q_PROPERTY(bool Open READ Open WRITE setOpen)

public:
    enum TParity { pNone = 0, pOdd = 1, pEven = 2, pMark = 3, pSpace = 4 };
    Q_ENUM(TParity)

    // Characters that wait untaken at most; beyond this the oldest one gives way to the newest.
    static constexpr std::size_t BufferSize = 8192;

    explicit Comm(QObject* parent = nullptr);
    ~Comm() override;

    // Line settings. Each setter only stores its value; the line takes it at the next open.
    int ComNumber() const { return comNumber_; }
    void setComNumber(int numero) { comNumber_ = numero; }
    qint32 Baud() const { return baud_; }
    void setBaud(qint32 baud) { baud_ = baud; }
    TParity Parity() const { return parity_; }
    void setParity(TParity paridade) { parity_ = paridade; }
    int DataBits() const { return dataBits_; }
    void setDataBits(int bits) { dataBits_ = bits; }
    // 1, 1.5 or 2. The line runs 1.5 stop bits whenever it has 5 data bits; with 6 to 8 data bits
    // 1.5 runs as 2, the nearest the Linux driver offers (a receiver only checks the first one).
    double StopBits() const { return stopBits_; }
    void setStopBits(double bits) { stopBits_ = bits; }

    bool Open() const;
    // true: opens the device of ComNumber with the stored line, DTR and RTS raised, no flow
    // control. Throws morvane::Error and stays closed when that fails. false: closes the device;
    // characters not yet taken are discarded and no further notice comes.
    void setOpen(bool abrir);

    // Device of each port number: /dev/ttyS<n-1> unless the map names another one.
    void setDeviceMap(const QMap<int, QString>& dispositivos) { devices_ = dispositivos; }
    QString deviceFor(int numero) const;
    // Whether the map names the device of that port number (rather than the default one).
    bool deviceMapped(int numero) const { return !devices_.value(numero).isEmpty(); }

    // Takes the oldest waiting character; throws morvane::Error("Buffer is empty") when none waits.
    char GetChar();
    // Whether a character waits, and how many.
    bool CharReady() const { return size_ != 0; }
    quint16 InBuffUsed() const { return static_cast<quint16>(size_); }
    // Every character read from the device since this port was made, and whether a notice of some
    // of them has still to run: together they tell a sender that all it sent has been handled.
    quint64 TotalRecebido() const { return totalRecebido_; }
    bool AvisoPendente() const { return avisoPendente_; }

signals:
    // At least one new character has arrived; Count characters wait now (at least 1). Characters
    // a handler leaves untaken stay and are counted again in the notice of the next arrival.
    // Handlers must not let exceptions escape (the window's standard guard catches them).
    void TriggerAvail(morvane::Comm* CP, quint16 Count);

private:
    void abrir();
    void fechar();
    void receber();
    void avisar();
    void erroDoDispositivo();

    int comNumber_ = 1;
    qint32 baud_ = 2400;
    TParity parity_ = pOdd;
    int dataBits_ = 7;
    double stopBits_ = 1;
    QMap<int, QString> devices_;

    QSerialPort* port_ = nullptr;

    // The waiting characters: a ring of BufferSize, oldest at head_.
    std::array<char, BufferSize> buffer_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool novosCaracteres_ = false; // arrived since the last notice
    bool avisoPendente_ = false;   // a notice is queued on the event loop
    quint64 totalRecebido_ = 0;
};

} // namespace morvane
