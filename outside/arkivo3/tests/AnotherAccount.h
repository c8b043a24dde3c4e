#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// The account the tests connect as when they play another user of the computer (it needs root).
constexpr uid_t kNobody = 65534;

// As another account (a child process that becomes "nobody"): opens count connections to the
// loopback port, sends the text on each (nothing when empty) and waits for each to end. Returns 0
// when the program closed them all unanswered, 1 when one got an answer, 2 when one was still open
// after the wait, 3 when it could not try.
inline int ConnectAsAnotherAccount(quint16 port, int count, const QByteArray& say) {
    const pid_t child = ::fork();
    if (child < 0)
        return 3;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(3);
            if (!say.isEmpty())
                ::send(fd, say.constData(), size_t(say.size()), MSG_NOSIGNAL); // may find it closed already
            fds.push_back(fd);
        }
        for (int fd : fds) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 10000) <= 0)
                ::_exit(2);
            char answer[64];
            if (::read(fd, answer, sizeof answer) > 0)
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 3;
    return WEXITSTATUS(status);
}
