// The real client in its window under a display: closing the window, Esc twice and SIGTERM all end the run
// through the quit handler, once. The window is driven as a window manager and a keyboard would drive it.
#include "render/NeedDisplay.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#ifdef CHIEFDOM_TEST_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace {

#ifdef CHIEFDOM_TEST_X11

// The window may go away between two requests; that is no test failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Searches depth first, testing a window's own title before its children, and returns 0 when
// nothing in the subtree carries exactly this name. A window that vanishes during the walk makes
// its request fail, so that branch counts as not found. This needs IgnoreXErrors to be installed
// first.
Window FindNamed(Display* d, Window w, const char* name) {
    char* n = nullptr;
    if (XFetchName(d, w, &n) && n) {
        const bool match = std::strcmp(n, name) == 0;
        // Xlib allocated the title, so it is released before the result of the comparison is acted
        // on.
        XFree(n);
        if (match) return w;
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindNamed(d, kids[i], name);
    if (kids) XFree(kids);
    return found;
}

// Sends the message a window manager sends when the user clicks the close box: it asks the client
// to close and leaves the ending to it. Format 32 makes the payload an array of longs, with the
// protocol atom in the first.
void SendClose(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    // Xlib buffers requests, and the caller only polls the process after this, so without the
    // flush the message could stay in the queue.
    XFlush(d);
}

// Addresses a press and then a release straight to the window, so it needs no keyboard focus. X
// events carry keycodes, hence the lookup from the keysym. The flush and pause after each keep the
// two apart in time.
void SendKey(Display* d, Window w, KeySym key) {
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = d;
        e.xkey.window = w;
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.time = CurrentTime;
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(d, key);
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Gives the client its own data directory and log under dir. The caller must reap the returned
// process.
pid_t SpawnClient(const std::filesystem::path& dir) {
    return chiefdom::test::SpawnQuietly({std::string(CHIEFDOM_BIN_DIR) + "/chiefdom", "--data-dir",
                                         (dir / "data").string(), "--log", (dir / "game.log").string()});
}

TEST(ClientQuit, ClosingTheWindowEscTwiceAndSigtermEachRunTheQuitHandlerOnce) {
    REQUIRE_DISPLAY();
    enum class Way { Close, EscTwice, Sigterm };
    struct Case {
        const char* what;
        Way way;
    };
    const Case cases[] = {{"the window closed", Way::Close}, {"Esc twice", Way::EscTwice}, {"SIGTERM", Way::Sigterm}};
    // Xlib's default handler ends the process on an error, so this one goes in before any window
    // is searched.
    XSetErrorHandler(IgnoreXErrors);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The process id and the case number keep runs apart: process 1234 on the SIGTERM case
        // uses chiefdom-quit-1234-2.
        const auto dir = std::filesystem::temp_directory_path() /
                         ("chiefdom-quit-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(c.way)));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        const pid_t pid = SpawnClient(dir);
        ASSERT_GT(pid, 0);

        // Playing: the window is up and the game has loaded.
        Window window = 0;
        // Polls every 50 ms for a nominal 60 s. Once the window is found it is not searched for
        // again, and only the log is awaited.
        for (int waited = 0; waited < 60000; waited += 50) {
            if (!window) window = FindNamed(display, DefaultRootWindow(display), "Chiefdom");
            if (window && chiefdom::test::ReadWholeFile(dir / "game.log").find("GameManager LoadComplete") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(window, 0u) << "no window named Chiefdom";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        switch (c.way) {
        case Way::Close: SendClose(display, window); break;
        case Way::EscTwice:
            SendKey(display, window, XK_Escape); // pauses
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // With WNOHANG, 0 means the child is still running; its pid would mean that it had
            // already ended.
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "one Esc only pauses";
            SendKey(display, window, XK_Escape); // quits
            break;
        case Way::Sigterm: kill(pid, SIGTERM); break;
        }

        int status = 0;
        pid_t done = 0;
        // Polling instead of blocking turns a hung client into a failure after about 30 s. When
        // done becomes the pid, the child is reaped and status is valid.
        for (int waited = 0; waited < 30000 && done == 0; waited += 50) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie behind.
            waitpid(pid, &status, 0);
            FAIL() << "the client did not quit";
        }
        // After SIGTERM the process must still be seen to die of that signal, whereas the two
        // window ways must end in a normal exit with code 0.
        if (c.way == Way::Sigterm) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        const std::string log = chiefdom::test::ReadWholeFile(dir / "game.log");
        // The client has ended by now, so the count is final: 0 would mean the handler was
        // skipped, 2 that it ran twice.
        EXPECT_EQ(chiefdom::test::CountOf(log, "ApplicationQuit: managers are no longer created on demand"), 1u) << log;
        std::filesystem::remove_all(dir);
    }
    XCloseDisplay(display);
}

#else

TEST(ClientQuit, ClosingTheWindowEscTwiceAndSigtermEachRunTheQuitHandlerOnce) {
    GTEST_SKIP() << "built without the X11 client library";
}

#endif

} // namespace
