/*
 * The handler only stores the signal's number, which the frame loop polls and FinishQuitSignal
 * raises again at the end.
 */
#include "game/QuitSignals.h"

#include <csignal>

namespace chiefdom {

namespace {

volatile std::sig_atomic_t g_quitSignal = 0;

void OnQuitSignal(int signal) { g_quitSignal = signal; }

} // namespace

void InstallQuitSignals() {
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can restart do so instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int QuitSignal() { return g_quitSignal; }

void FinishQuitSignal() {
    const int signal = g_quitSignal;
    if (signal == 0) return;
    // With OnQuitSignal still installed, the raise would only store the number again and return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace chiefdom
