/*
 * Keeps the process-wide login and media tables and each thread's last error, and turns device
 * results into SDK errors. Lookups copy a shared_ptr under the state mutex and release it, so
 * requests and closing run unlocked on objects that stay alive. Block reads and writes go through
 * request(), which finds the login, calls its session and records the error.
 */
#include "DhState.h"

#include "ResultErrors.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

using namespace devsim;

namespace dhnet {

namespace {
// One per thread, so a failure on a callback thread does not replace the error another thread is
// about to read.
thread_local uint32_t t_lastError = DHSDK_ERROR_NONE;
std::atomic<uint32_t> g_calls{0};

std::string convert(const char* from, const char* to, const char* text, size_t size) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four output bytes per input byte plus four: 3 ASCII letters get 16 bytes, use 3 and leave
    // outLeft at 13, so the final resize gives 3.
    std::string out(size * 4 + 4, '\0');
    char* in = const_cast<char*>(text);
    size_t inLeft = size;
    char* o = &out[0];
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1))
            break;
        // Only an invalid sequence with room left carries on: one input byte is swapped for '?'
        // and conversion resumes at the next.
        if (errno != EILSEQ || outLeft == 0)
            break; // a character cut short ends the text
        *o++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
} // namespace

State& state() {
    static State* s = new State;
    return *s;
}

void countCall() {
    ++g_calls;
}

uint32_t callCount() {
    return g_calls.load();
}

void setError(uint32_t error) {
    t_lastError = error;
}

uint32_t lastError() {
    return t_lastError;
}

uint32_t errorOf(int32_t result) {
    static constexpr ResultErrors kErrors{DHSDK_ERROR_NONE,    DHSDK_ERROR_PASSWORD, DHSDK_ERROR_REFUSED,
                                          DHSDK_ERROR_TIMEOUT, DHSDK_ERROR_CONNECT,  DHSDK_ERROR_NOT_SUPPORTED,
                                          DHSDK_ERROR_ARGUMENT};
    return static_cast<uint32_t>(kErrors.of(result));
}

// Takes the state mutex, which is not recursive, so the caller must not hold it.
int newId() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().nextId++;
}

std::shared_ptr<Login> loginOf(int login) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(login);
    return it == state().logins.end() ? nullptr : it->second;
}

std::shared_ptr<Media> mediaOf(int id) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().media.find(id);
    return it == state().media.end() ? nullptr : it->second;
}

int32_t request(int login, Op op, Writer& args, std::vector<uint8_t>* data, int timeoutMs) {
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, static_cast<int32_t>(ResultBadArgument));
    const int32_t r = l->session->request(op, args.data(), data, timeoutMs);
    setError(errorOf(r));
    return r;
}

bool readBlock(int login, int cmd, size_t size, std::vector<uint8_t>& out) {
    Writer w;
    w.i32(cmd).i32(-1).i32(static_cast<int32_t>(size));
    if (request(login, OpGetConfig, w, &out) != ResultOk)
        return false;
    // Pads a short answer with zeros and cuts a long one, so callers can rely on exactly size
    // bytes.
    out.resize(size, 0);
    return true;
}

bool writeBlock(int login, int cmd, const std::vector<uint8_t>& block) {
    Writer w;
    w.i32(cmd).i32(-1).bytes(block.data(), block.size());
    return request(login, OpSetConfig, w, nullptr) == ResultOk;
}

void closeMedia(const std::shared_ptr<Media>& m) {
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stopped = true;
        // Moving the pointer out under the lock means a second call finds null and does not close
        // the channel again.
        media = std::move(m->media);
    }
    m->wake.notify_all();
    // Runs without the channel's mutex, because handlers take it too; the file is closed only
    // afterwards.
    if (media)
        media->close();
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->file) {
        fclose(m->file);
        m->file = nullptr;
    }
}

bool stopMedia(int id) {
    std::shared_ptr<Media> m;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().media.find(id);
        if (it == state().media.end())
            return fail(DHSDK_ERROR_HANDLE, false);
        m = it->second;
        // Erasing under the lock lets just one of two concurrent stops get the channel; the other
        // fails with the handle error.
        state().media.erase(it);
    }
    closeMedia(m);
    return true;
}

std::string gbkToUtf8(const char* text, size_t size) {
    // strnlen stops at size, so a name filling its whole field without a terminator is not read
    // past its end.
    return convert("GBK", "UTF-8", text, strnlen(text, size));
}

std::string utf8ToGbk(const std::string& text) {
    return convert("UTF-8", "GBK", text.data(), text.size());
}

uint32_t toSeconds(const DhTime& t) {
    const time_t s = devsim::secondsOf(t);
    // A negative time gives 0, as the cast would turn -1 into 4294967295.
    return s < 0 ? 0 : static_cast<uint32_t>(s);
}

} // namespace dhnet

DHSDK_API uint32_t DHSDK_TestCallCount(void) {
    return dhnet::callCount();
}
