#include "ConnectProbe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    uint64_t key = 0;
    sockaddr_in address{};
    Clock::time_point deadline;
};

struct Connect {
    uint64_t key = 0;
    int fd = -1;
    Clock::time_point deadline;
};

ConnectProbe::Answer AnswerOf(int error) {
    if (error == 0)
        return ConnectProbe::Answer::Taken;
    return error == ECONNREFUSED ? ConnectProbe::Answer::Refused : ConnectProbe::Answer::Silent;
}

} // namespace

struct ConnectProbe::Impl {
    Done done;
    int wake = -1; // an eventfd: a target was added, or the probe ends
    mutable std::mutex mutex;
    std::deque<Target> added; // started, not yet taken by the thread
    int underWay = 0;
    bool stop = false;
    std::thread thread;

    void Run();
    // Opens the connect of a target; false with the answer when it is known at once.
    static bool Open(const Target& target, Connect* connect, Answer* answer);
};

ConnectProbe::ConnectProbe(Done done) : m(std::make_unique<Impl>()) {
    m->done = std::move(done);
    m->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m->thread = std::thread([impl = m.get()] { impl->Run(); });
}

ConnectProbe::~ConnectProbe() {
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stop = true;
    }
    const uint64_t one = 1;
    if (write(m->wake, &one, sizeof one) < 0) {
        // The thread also looks at the flag after each poll's time-out.
    }
    m->thread.join();
    close(m->wake);
}

bool ConnectProbe::Start(uint64_t key, const std::string& address, int port, int timeoutMs) {
    Target target;
    target.key = key;
    target.address.sin_family = AF_INET;
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &target.address.sin_addr) != 1)
        return false;
    target.address.sin_port = htons(static_cast<uint16_t>(port));
    target.deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->added.push_back(target);
        ++m->underWay;
    }
    const uint64_t one = 1;
    return write(m->wake, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

int ConnectProbe::UnderWay() const {
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->underWay;
}

int ConnectProbe::DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 2048;
    return static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 4, 32, 2048));
}

bool ConnectProbe::Impl::Open(const Target& target, Connect* connect, Answer* answer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *answer = Answer::Silent; // no descriptor: nothing can be said of the address now
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) == 0) {
        close(fd);
        *answer = Answer::Taken;
        return false;
    }
    if (errno != EINPROGRESS) {
        *answer = AnswerOf(errno);
        close(fd);
        return false;
    }
    *connect = Connect{target.key, fd, target.deadline};
    return true;
}

void ConnectProbe::Impl::Run() {
    std::vector<Connect> open;
    std::vector<pollfd> polled;
    std::vector<std::pair<uint64_t, Answer>> told;
    for (;;) {
        std::deque<Target> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop)
                break;
            taken.swap(added);
        }
        for (const Target& target : taken) {
            Connect connect;
            Answer answer;
            if (Open(target, &connect, &answer))
                open.push_back(connect);
            else
                told.emplace_back(target.key, answer);
        }

        // Every connect that has ended or run out of time is told, the rest stay open.
        const Clock::time_point now = Clock::now();
        auto soonest = Clock::time_point::max();
        std::vector<Connect> still;
        still.reserve(open.size());
        for (const Connect& connect : open) {
            if (connect.deadline <= now) {
                close(connect.fd);
                told.emplace_back(connect.key, Answer::Silent);
                continue;
            }
            soonest = std::min(soonest, connect.deadline);
            still.push_back(connect);
        }
        open.swap(still);

        if (!told.empty()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                underWay -= static_cast<int>(told.size());
            }
            for (const auto& answer : told)
                done(answer.first, answer.second);
            told.clear();
            continue; // the clock moved while they were told
        }

        polled.assign(1, pollfd{wake, POLLIN, 0});
        for (const Connect& connect : open)
            polled.push_back(pollfd{connect.fd, POLLOUT, 0});
        int waitMs = 1000;
        if (!open.empty())
            waitMs = static_cast<int>(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(soonest - now).count() + 1, 1, 1000));
        if (poll(polled.data(), polled.size(), waitMs) <= 0)
            continue;
        if (polled[0].revents) {
            uint64_t count;
            while (read(wake, &count, sizeof count) > 0) {
            }
        }
        still.clear();
        for (size_t i = 0; i < open.size(); ++i) {
            if (!polled[i + 1].revents) {
                still.push_back(open[i]);
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(open[i].fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            close(open[i].fd);
            told.emplace_back(open[i].key, AnswerOf(error));
        }
        open.swap(still);
    }
    for (const Connect& connect : open)
        close(connect.fd);
}

} // namespace platform
