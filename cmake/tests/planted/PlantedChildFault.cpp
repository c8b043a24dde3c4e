// Starts a copy of itself that commits a fault the build's sanitizer reports (a data race under the
// thread sanitizer, a read past a heap block under the address sanitizer) and ends with 0 whatever
// the copy did: only the report the copy printed into the shared standard error can fail it.
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

int g_plantedShared = 0;

namespace {

int commitFault() {
#if defined(__SANITIZE_THREAD__)
    std::thread writer([] { g_plantedShared = 1; }); // planted: unguarded against the write below
    g_plantedShared = 2;
    writer.join();
    return g_plantedShared;
#elif defined(__SANITIZE_ADDRESS__)
    volatile char* block = new char[8]();
    const int past = block[8]; // planted: one past the end
    delete[] block;
    return past;
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "child") == 0)
        return commitFault();
    const pid_t child = fork();
    if (child == 0) {
        execl(argv[0], argv[0], "child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return 0;
}
