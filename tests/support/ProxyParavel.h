#pragma once
// A TCP proxy on 127.0.0.1 in front of a server, for the tests of a network that hangs: it forwards
// both ways until told to stop, then keeps every connection open and takes what comes, forwarding
// nothing and answering nothing (as a link that hangs does), new connections included.
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::teste {

class ProxyParavel {
public:
    explicit ProxyParavel(int portaDoServidor) : destino_(portaDoServidor) {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        ::listen(escuta_, 16);
        laco_ = std::thread([this] { laco(); });
    }
    ~ProxyParavel() {
        fim_ = true;
        laco_.join();
        for (const Par& p : pares_)
            for (const int fd : {p.cliente, p.servidor})
                if (fd >= 0) ::close(fd);
        ::close(escuta_);
    }
    ProxyParavel(const ProxyParavel&) = delete;
    ProxyParavel& operator=(const ProxyParavel&) = delete;

    int porta() const { return porta_; }
    void paraDeEncaminhar() { parado_ = true; }

private:
    struct Par {
        int cliente, servidor;
    };

    int conectaAoServidor() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(destino_));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    void laco() {
        char buffer[65536];
        while (!fim_) {
            std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
            for (const Par& p : pares_) {
                fds.push_back({p.cliente, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            // The pairs polled; one accepted below waits for the next round.
            const size_t polled = pares_.size();
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(escuta_, nullptr, nullptr);
                if (c >= 0) pares_.push_back({c, parado_ ? -1 : conectaAoServidor()});
            }
            for (size_t i = 0; i < polled; ++i) {
                Par& p = pares_[i];
                for (int lado = 0; lado < 2; ++lado) {
                    const pollfd& f = fds[1 + 2 * i + size_t(lado)];
                    if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
                    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
                    if (n <= 0) { // one side went away: so does the other
                        for (int* fd : {&p.cliente, &p.servidor})
                            if (*fd >= 0) ::close(*fd), *fd = -1;
                        break;
                    }
                    // Stopped: what comes is taken and dropped, and nothing goes on.
                    if (parado_) continue;
                    const int para = lado == 0 ? p.servidor : p.cliente;
                    if (para >= 0) (void)::write(para, buffer, size_t(n));
                }
            }
        }
    }

    int destino_, escuta_ = -1, porta_ = 0;
    std::atomic<bool> parado_{false}, fim_{false};
    std::vector<Par> pares_;
    std::thread laco_;
};

} // namespace morvane::teste
