/*
 * Holds the process-wide host pointer and the default path from a facade's message to the router.
 */
#include "MainWindowHost.h"

#include "RuntimeState.h"

#include <atomic>

namespace {
MainWindowHost g_defaultHost;
std::atomic<MainWindowHost*> g_host{nullptr};
} // namespace

MainWindowHost* MainWindowHost::Get() {
    // One load serves both test and return, so a concurrent Install(nullptr) cannot yield null.
    MainWindowHost* host = g_host.load();
    return host ? host : &g_defaultHost;
}

void MainWindowHost::Install(MainWindowHost* host) {
    g_host.store(host);
}

int MainWindowHost::PostToBus(CommandMessage* message) {
    RuntimeState* state = RuntimeState::GetInstance();
    // Must precede the post, so the routed message carries its new id.
    if (message->kind == 0)
        state->RegisterRequest(message);
    state->PostToLogicMdl(*message);
    return 0;
}
