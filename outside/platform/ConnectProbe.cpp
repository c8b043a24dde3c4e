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
    std::chrono::milliseconds timeout{0}; // from the start of its connect
};

// How often connects that found no free descriptor try again.
constexpr int kDescriptorRetryMs = 100;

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
    int starvedCount = 0; // of them, waiting for a descriptor
    bool stop = false;
    std::thread thread;

    void Run();
    enum class Opened { Connecting, Answered, NoDescriptor };
    // Opens the connect of a target: under way, answered at once (answer set), or not begun because
    // the process has no descriptor to spare (which says nothing of the address).
    static Opened Open(const Target& target, Connect* connect, Answer* answer);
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
    target.timeout = std::chrono::milliseconds(std::max(0, timeoutMs));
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

int ConnectProbe::Starved() const {
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->starvedCount;
}

int ConnectProbe::DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 2048;
    return static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 4, 32, 2048));
}

ConnectProbe::Impl::Opened ConnectProbe::Impl::Open(const Target& target, Connect* connect, Answer* answer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            return Opened::NoDescriptor;
        *answer = Answer::Silent;
        return Opened::Answered;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) == 0) {
        close(fd);
        *answer = Answer::Taken;
        return Opened::Answered;
    }
    if (errno != EINPROGRESS) {
        *answer = AnswerOf(errno);
        close(fd);
        return Opened::Answered;
    }
    *connect = Connect{target.key, fd, Clock::now() + target.timeout};
    return Opened::Connecting;
}

void ConnectProbe::Impl::Run() {
    std::vector<Connect> open;
    std::vector<pollfd> polled;
    std::vector<std::pair<uint64_t, Answer>> told;
    // Targets whose connect could not begin for want of a descriptor: they wait, in order, for one.
    std::deque<Target> starved;
    for (;;) {
        std::deque<Target> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop)
                break;
            taken.swap(added);
        }
        taken.insert(taken.begin(), starved.begin(), starved.end());
        starved.clear();
        for (const Target& target : taken) {
            Connect connect;
            Answer answer;
            switch (starved.empty() ? Open(target, &connect, &answer) : Opened::NoDescriptor) {
            case Opened::Connecting:
                open.push_back(connect);
                break;
            case Opened::Answered:
                told.emplace_back(target.key, answer);
                break;
            case Opened::NoDescriptor:
                starved.push_back(target);
                break;
            }
        }

        {
            std::lock_guard<std::mutex> lock(mutex);
            starvedCount = static_cast<int>(starved.size());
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
        int waitMs = starved.empty() ? 1000 : kDescriptorRetryMs;
        if (!open.empty())
            waitMs = static_cast<int>(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(soonest - now).count() + 1, 1, waitMs));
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
